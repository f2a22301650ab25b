/*
 * Keeps a map from address to headset type and name, mirrored as one JSON value in the user
 * defaults. Construction loads the map, lookups read only memory, and each change rewrites the
 * whole stored value through saveCache. Loading checks every entry before it replaces the map, so
 * damaged data leaves the cache empty rather than half filled.
 */
#include "DeviceCenter/Device/DeviceCache.h"

#include "Platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

// Hands out the owning pointer itself, so that resetting it makes the next shared() build a new
// cache and load again.
std::unique_ptr<DeviceCache>& DeviceCache::sharedSlot() {
    static std::unique_ptr<DeviceCache> instance;
    return instance;
}

DeviceCache& DeviceCache::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<DeviceCache>();
    return *slot;
}

DeviceCache::DeviceCache(Platform::UserDefaults& defaults) : m_defaults(&defaults) { loadCache(); }

DeviceCache::DeviceCache() { loadCache(); }

Platform::UserDefaults& DeviceCache::defaults() const {
    // Resolved on each call when no store was given, so a load and a later save follow whatever
    // standard() returns at that moment.
    return m_defaults ? *m_defaults : Platform::UserDefaults::standard();
}

void DeviceCache::addDevice(const QString& bluetoothAddress, HeadsetType headsetType, const QString& headsetName) {
    if (headsetName.isEmpty()) return;
    // Overwrites type and name together when the address is already known.
    m_cache[bluetoothAddress] = DeviceInfo{headsetType, headsetName};
    saveCache();
}

std::optional<HeadsetType> DeviceCache::getHeadsetType(const std::optional<QString>& bluetoothAddress) const {
    if (!bluetoothAddress) return std::nullopt;
    const auto it = m_cache.find(*bluetoothAddress);
    if (it == m_cache.end()) return std::nullopt;
    return it->second.headsetType;
}

std::optional<QString> DeviceCache::getHeadsetName(const QString& bluetoothAddress) const {
    const auto it = m_cache.find(bluetoothAddress);
    if (it == m_cache.end()) return std::nullopt;
    return it->second.headsetName;
}

void DeviceCache::removeDevice(const QString& bluetoothAddress) {
    m_cache.erase(bluetoothAddress);
    saveCache();
}

void DeviceCache::clearCache() {
    m_cache.clear();
    saveCache();
}

void DeviceCache::loadCache() {
    const QVariant stored = defaults().object(cacheKey);
    if (!stored.isValid() || stored.typeId() != QMetaType::QByteArray) return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;

    // All or nothing: one bad entry drops the whole stored value (it is overwritten at the next save).
    std::map<QString, DeviceInfo> decoded;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject()) return;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue type = entry.value(QStringLiteral("headsetType"));
        const QJsonValue name = entry.value(QStringLiteral("headsetName"));
        if (!type.isDouble() || !name.isString()) return;
        // Range first: converting an out-of-range double (1e308, say) to an integer is undefined.
        const double raw = type.toDouble();
        // Written as a negated range test so that NaN is refused too. The floor comparison then
        // refuses fractions: 2.5 is in range but differs from 2.
        if (!(raw >= 0 && raw <= 4) || raw != std::floor(raw)) return;
        const auto headsetType = HeadsetTypes::fromRaw(quint32(raw));
        if (!headsetType) return;
        decoded[it.key()] = DeviceInfo{*headsetType, name.toString()};
    }
    // Reached only when every entry passed; the earlier returns leave m_cache untouched.
    m_cache = std::move(decoded);
}

void DeviceCache::saveCache() {
    QJsonObject root;
    for (const auto& [address, info] : m_cache) {
        QJsonObject entry;
        // Widened to qint64 because QJsonValue has no unsigned constructor and a quint32 would be
        // ambiguous.
        entry.insert(QStringLiteral("headsetType"), qint64(static_cast<quint32>(info.headsetType)));
        entry.insert(QStringLiteral("headsetName"), info.headsetName);
        root.insert(address, entry);
    }
    // An empty map is stored as an empty object; the key itself is not removed.
    defaults().setValue(cacheKey, QJsonDocument(root).toJson(QJsonDocument::Compact));
}
