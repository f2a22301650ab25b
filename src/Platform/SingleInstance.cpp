#include "Platform/SingleInstance.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtDebug>

namespace Platform {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
// How long a later start waits for the holder of the lock to answer: it may be between taking the
// lock and listening, or between its last answer and letting the lock go.
constexpr qint64 kHandOverMs = 5000;
constexpr int kRetryMs = 50;
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(name.isEmpty() ? defaultName() : std::move(name)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock: a start that then takes the lock finds nobody listening.
    if (m_server) m_server->close();
    m_lock.reset();
}

QString SingleInstance::defaultName() {
    // A private folder of this user, never a shared temporary one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/tarvo-studio.instance");
    return Paths::stateDir() + QStringLiteral("/instance.sock");
}

QString SingleInstance::lockPath() const {
    // A bare socket name lives in the temporary folder (QLocalServer's choice): its lock beside it.
    const QString socket = QDir::isAbsolutePath(m_name) ? m_name : QDir::temp().filePath(m_name);
    return socket + QStringLiteral(".lock");
}

bool SingleInstance::raiseRunning(int waitMs) const {
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (!probe.waitForConnected(waitMs)) return false;
    probe.write(kRaise);
    probe.waitForBytesWritten(500);
    probe.disconnectFromServer();
    return true;
}

bool SingleInstance::becomePrimary() {
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run, however long: only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    while (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder takes no lock file: the socket alone decides, as well as it can.
            qWarning("Single instance: cannot create the lock file %s; checking the socket only", qPrintable(lockPath()));
            m_lock.reset();
            if (raiseRunning(500)) return false;
            listen();
            return true;
        }
        // Another start holds the lock: it is the application, or it is quitting and lets go.
        if (raiseRunning(kRetryMs)) return false;
        if (waited.elapsed() > kHandOverMs) {
            qWarning("Single instance: the running copy holding %s does not answer; not starting a second one", qPrintable(lockPath()));
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    // This start holds the lock (or there is none): a socket file left by a crashed run is stale.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Without the socket a later start cannot bring this one to the front; this one still runs.
        qWarning("Single instance: cannot listen on %s: %s", qPrintable(m_name), qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("raise")) emit activationRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace Platform
