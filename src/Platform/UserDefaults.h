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
    // A change is on disk when the call returns, unless writes are held (below). Setting the value
    // already stored writes nothing, as does removing a key that is not there.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // While held, changes are kept in memory, where every read sees them, and the file is written
    // once, when the last hold is released; destroying the store writes what is still held. Start-up
    // holds writes until the window is first shown.
    void holdWrites();
    void releaseWrites();

    // Typed reads with the usual fallbacks: 0, false, empty.
    qint64 integer(const QString& key) const;
    bool boolValue(const QString& key) const;
    QString string(const QString& key) const;
    QByteArray data(const QString& key) const;

    void sync();
    QString filePath() const;

private:
    // Callers hold m_mutex.
    void save();

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    int m_holds = 0;
    bool m_heldChanges = false;
};

} // namespace Platform
