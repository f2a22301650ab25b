#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A private D-Bus daemon for one test, with scripted desktop services on it (notifications, the
// screen saver, logind's inhibitor). The services answer on a thread of their own, so the code
// under test may call them blocking from the main thread. `answer` runs on that thread; a call it
// answers with none gets an error reply. `available()` is false where dbus-daemon is missing.
class PrivateDBus {
public:
    using Answer = std::function<std::optional<QDBusMessage>(const QDBusMessage& call)>;

    PrivateDBus();
    ~PrivateDBus();

    bool available() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    // The daemon's process, for tests that make the whole bus stop answering (SIGSTOP) and resume.
    qint64 daemonProcessId() const { return m_daemon ? m_daemon->processId() : 0; }

    void serve(const QString& service, const QString& path, Answer answer);
    // The calls received so far, in order.
    std::vector<QDBusMessage> calls() const;
    void record(const QDBusMessage& call);

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_connectionName;
    QThread m_thread;
    std::vector<QObject*> m_objects;
    mutable std::mutex m_mutex;
    std::vector<QDBusMessage> m_calls;
};
