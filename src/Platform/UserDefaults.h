#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>

class QSettings;

namespace Platform {

// The user's stored settings: one INI file (`~/.config/Tarvo/Tarvo Studio.conf`). Keys are used
// exactly as the system names them ("TARVO_quit", "global.region", ...). Safe from any thread.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

    // The process-wide store. Tests point it at a temporary file with `resetStandard`.
    static UserDefaults& standard();
    static void resetStandard(const QString& filePath);
    static QString defaultFilePath();

    QVariant object(const QString& key) const;
    bool contains(const QString& key) const;
    // Every stored key, as callers wrote it.
    QStringList allKeys() const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Typed reads with the usual fallbacks: 0, false, empty.
    qint64 integer(const QString& key) const;
    bool boolValue(const QString& key) const;
    QString string(const QString& key) const;
    QByteArray data(const QString& key) const;

    void sync();
    QString filePath() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace Platform
