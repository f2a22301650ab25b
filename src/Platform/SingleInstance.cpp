#include "Platform/SingleInstance.h"

#include "Platform/Paths.h"
#include "Stability/PrintedOutput.h"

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
const QByteArray kShown = QByteArrayLiteral("shown\n");
const QByteArray kNotShown = QByteArrayLiteral("not-shown\n");
// How long a later start waits for the holder of the lock to answer: it may be between taking the
// lock and listening, or between its last answer and letting the lock go.
constexpr qint64 kHandOverMs = 5000;
constexpr int kRetryMs = 50;
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(name.isEmpty() ? defaultName() : std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (m_lettingGoOnCrash) PrintedOutput::letGoFirstOnCrash(-1, {}, {});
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

SingleInstance::Answer SingleInstance::raiseRunning(int connectMs) const {
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (!probe.waitForConnected(connectMs)) return Answer::nobody;
    probe.write(kRaise);
    // Connected is not answered: a copy that hangs (its window frozen, its disk stalled) still has
    // its socket accept. Only its word that the window is shown counts.
    QElapsedTimer waited;
    waited.start();
    QByteArray answer;
    while (!answer.contains('\n')) {
        const qint64 left = m_answerWaitMs - waited.elapsed();
        if (left <= 0 || probe.state() != QLocalSocket::ConnectedState) break;
        if (probe.waitForReadyRead(int(left))) answer += probe.readAll();
    }
    probe.disconnectFromServer();
    return answer.startsWith(kShown) ? Answer::shown : Answer::silent;
}

QString SingleInstance::refusalFor(const QString& why) const {
    qint64 pid = 0;
    QString host;
    QString application;
    QString who = QStringLiteral("Tarvo Studio");
    if (m_lock && m_lock->getLockInfo(&pid, &host, &application) && pid > 0) who += QStringLiteral(" (process %1)").arg(pid);
    return QStringLiteral("%1 is already running but %2; not starting a second copy").arg(who, why);
}

bool SingleInstance::becomePrimary() {
    m_refusal.clear();
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run, however long: only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    const QString silent = QStringLiteral("did not show its window within %1 seconds").arg(m_answerWaitMs / 1000.0);
    QElapsedTimer waited;
    waited.start();
    while (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder takes no lock file: the socket alone decides, as well as it can.
            qWarning("Single instance: cannot create the lock file %s; checking the socket only", qPrintable(lockPath()));
            m_lock.reset();
            switch (raiseRunning(500)) {
            case Answer::shown: return false;
            case Answer::silent: m_refusal = refusalFor(silent); return false;
            case Answer::nobody: break;
            }
            listen();
            return true;
        }
        // Another start holds the lock: it is the application, or it is quitting and lets go.
        switch (raiseRunning(kRetryMs)) {
        case Answer::shown: return false;
        case Answer::silent: m_refusal = refusalFor(silent); return false;
        case Answer::nobody: break;
        }
        if (waited.elapsed() > kHandOverMs) {
            m_refusal = refusalFor(QStringLiteral("does not take connections on %1").arg(m_name));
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
    // A crash lets go of the socket and the lock before anything else, so that a later start finds
    // nobody instead of a process that is ending.
    PrintedOutput::letGoFirstOnCrash(int(m_server->socketDescriptor()), m_server->fullServerName(), m_lock ? lockPath() : QString());
    m_lettingGoOnCrash = true;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains("raise")) return;
                emit activationRequested();
                socket->write(m_shown && m_shown() ? kShown : kNotShown);
                socket->flush();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace Platform
