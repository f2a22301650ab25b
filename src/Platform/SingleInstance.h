#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace Platform {

// One running application per user session. The first start takes a lock file beside the local
// socket and listens on the socket, holding the lock for as long as it runs; a later start, finding
// the lock taken, connects, asks it to come to the front and waits for its answer that its window is
// shown: only then does it leave quietly. A running copy that does not answer is not handed over to:
// the later start says why and does not start (it cannot take the lock). Taking the lock is what
// decides: of two starts at the same instant exactly one becomes the application. A lock left by a
// run that crashed (its process gone) is stale and taken over; a crash lets go of both first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: a socket name or an absolute path; empty: the user's runtime folder (or the
    // application's state folder when there is none).
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running application; false when another one runs: it has shown
    // its window, or (refusal() says why) it did not answer.
    bool becomePrimary();
    // Why the last becomePrimary() neither became the application nor handed over; empty otherwise.
    const QString& refusal() const { return m_refusal; }
    // Whether the window is shown once this running application has been asked to come to the front:
    // what a later start is answered. Without it the answer is that no window is shown.
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }
    // How long a later start waits for the answer (tests shorten it).
    void setAnswerWait(int ms) { m_answerWaitMs = ms; }
    const QString& name() const { return m_name; }
    // The lock file of `name`, beside its socket.
    QString lockPath() const;
    static QString defaultName();

signals:
    // A later start asked this application to come to the front.
    void activationRequested();

private:
    enum class Answer { nobody, shown, silent };
    // Asks the running application to come to the front: nobody when no connection was made within
    // `connectMs`, silent when it did not say its window is shown within the answer wait.
    Answer raiseRunning(int connectMs) const;
    void listen();
    QString refusalFor(const QString& why) const;

    QString m_name;
    QString m_refusal;
    std::function<bool()> m_shown;
    int m_answerWaitMs = 8000;
    bool m_lettingGoOnCrash = false;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace Platform
