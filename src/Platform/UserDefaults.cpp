#include "Platform/UserDefaults.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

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
} // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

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
    m_settings->setValue(encodeKey(key), value);
    m_settings->sync();
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_settings->remove(encodeKey(key));
    m_settings->sync();
}

qint64 UserDefaults::integer(const QString& key) const {
    const QVariant v = object(key);
    if (!v.isValid()) return 0;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    const double d = v.toDouble(&ok);
    return ok ? static_cast<qint64>(d) : 0;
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
    m_settings->sync();
}

QString UserDefaults::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace Platform
