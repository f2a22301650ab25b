#include "Platform/UserDefaults.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace Platform {
namespace {
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

// QSettings reads "/" in a key as a group separator; the system's keys never contain one, but a
// caller-built key might, so it is escaped rather than silently nested.
QString encodeKey(const QString& key) {
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return k;
}

// The file holds the signed-in user's record: readable by the user alone. QSettings replaces the
// file on every save, so this follows each one.
void keepPrivate(const QString& path) {
    if (QFileInfo::exists(path)) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Whether `value` is what the file holds already. Read back from the file, a plain value is its
// text ("true", "1"); a value of another kind is counted as a change, so it is written.
bool sameAsStored(const QVariant& stored, const QVariant& value) {
    if (!stored.isValid()) return false;
    if (stored.metaType() == value.metaType()) return stored == value;
    if (stored.typeId() != QMetaType::QString) return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString() == stored.toString();
    default:
        return false;
    }
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    keepPrivate(filePath);
}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(m_mutex);
    if (m_heldChanges) {
        m_holds = 0;
        save();
    }
}

QString UserDefaults::defaultFilePath() {
    return Paths::configDir() + QStringLiteral("/Tarvo Studio.conf");
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(g_standardMutex);
    if (!g_standard) g_standard = std::make_unique<UserDefaults>(defaultFilePath());
    return *g_standard;
}

void UserDefaults::resetStandard(const QString& filePath) {
    std::lock_guard lock(g_standardMutex);
    if (g_standard) g_standard->sync();
    g_standard = std::make_unique<UserDefaults>(filePath);
}

QVariant UserDefaults::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->value(encodeKey(key));
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->contains(encodeKey(key));
}

QStringList UserDefaults::allKeys() const {
    std::lock_guard lock(m_mutex);
    QStringList keys = m_settings->allKeys();
    for (QString& k : keys) k.replace(QLatin1String("%2F"), QLatin1String("/"));
    return keys;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(m_mutex);
    const QString k = encodeKey(key);
    if (sameAsStored(m_settings->value(k), value)) return;
    m_settings->setValue(k, value);
    save();
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_settings->remove(encodeKey(key));
    save();
}

void UserDefaults::holdWrites() {
    std::lock_guard lock(m_mutex);
    ++m_holds;
}

void UserDefaults::releaseWrites() {
    std::lock_guard lock(m_mutex);
    if (m_holds == 0) return;
    if (--m_holds == 0 && m_heldChanges) save();
}

void UserDefaults::save() {
    if (m_holds > 0) {
        m_heldChanges = true;
        return;
    }
    m_heldChanges = false;
    m_settings->sync();
    keepPrivate(m_settings->fileName());
}

qint64 UserDefaults::integer(const QString& key) const {
    const QVariant v = object(key);
    if (!v.isValid()) return 0;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    bool ok = false;
    const bool floating = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    if (!floating) {
        const qint64 n = v.toLongLong(&ok);
        if (ok) return n;
    }
    const double d = v.toDouble(&ok);
    // Range first: converting a double outside qint64 (1e308, inf, nan) is undefined, and such a
    // stored value means nothing here anyway.
    if (!ok || !std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 0;
    return static_cast<qint64>(d);
}

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant v = object(key);
    if (!v.isValid()) return false;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("yes")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("no")) return false;
    return integer(key) != 0;
}

QString UserDefaults::string(const QString& key) const { return object(key).toString(); }

QByteArray UserDefaults::data(const QString& key) const {
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

void UserDefaults::sync() {
    std::lock_guard lock(m_mutex);
    m_heldChanges = false;
    m_settings->sync();
    keepPrivate(m_settings->fileName());
}

QString UserDefaults::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace Platform
