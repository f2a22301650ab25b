#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace Platform {

// One running application per user session. The first start takes a lock file beside the local
// socket and listens on the socket, holding the lock for as long as it runs; a later start, finding
// the lock taken, connects, asks it to come to the front and learns that it must exit. Taking the
// lock is what decides: of two starts at the same instant exactly one becomes the application. A
// lock left by a run that crashed (its process gone) is stale and taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: a socket name or an absolute path; empty: the user's runtime folder (or the
    // application's state folder when there is none).
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running application; false when another one runs (it has been
    // asked to come to the front).
    bool becomePrimary();
    const QString& name() const { return m_name; }
    // The lock file of `name`, beside its socket.
    QString lockPath() const;
    static QString defaultName();

signals:
    // A later start asked this application to come to the front.
    void activationRequested();

private:
    // Asks the running application to come to the front; false when nobody answered within `waitMs`.
    bool raiseRunning(int waitMs) const;
    void listen();

    QString m_name;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace Platform
