#include "Platform/PrivateDBus.h"

#include <QDBusVirtualObject>
#include <QStandardPaths>

namespace {
class ScriptedObject : public QDBusVirtualObject {
public:
    ScriptedObject(PrivateDBus* bus, PrivateDBus::Answer answer) : m_bus(bus), m_answer(std::move(answer)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        m_bus->record(message);
        auto reply = m_answer ? m_answer(message) : std::nullopt;
        connection.send(reply ? *reply
                              : message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                         QStringLiteral("scripted failure")));
        return true;
    }

private:
    PrivateDBus* m_bus;
    PrivateDBus::Answer m_answer;
};
} // namespace

PrivateDBus::PrivateDBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    m_daemon = std::make_unique<QProcess>();
    m_daemon->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000) || !m_daemon->waitForReadyRead(5000)) return;
    const QString address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    static int generation = 0;
    m_connectionName = QStringLiteral("private-dbus-services-%1").arg(++generation);
    QDBusConnection services = QDBusConnection::connectToBus(address, m_connectionName);
    if (!services.isConnected()) return;
    m_thread.start();
    m_address = address;
}

PrivateDBus::~PrivateDBus() {
    if (!m_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
    for (QObject* o : m_objects) delete o;
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

void PrivateDBus::serve(const QString& service, const QString& path, Answer answer) {
    QDBusConnection services(m_connectionName);
    auto* object = new ScriptedObject(this, std::move(answer));
    object->moveToThread(&m_thread);
    services.registerVirtualObject(path, object);
    services.registerService(service);
    m_objects.push_back(object);
}

std::vector<QDBusMessage> PrivateDBus::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void PrivateDBus::record(const QDBusMessage& call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
}
