#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <any>
#include <functional>
#include <mutex>
#include <vector>

namespace Platform {

struct Notification {
    QString name;       // as the system sends it, e.g. "RegionDidChangeNotification"
    std::any object;    // the sender's object, when it passes one
    QVariantMap userInfo;
};

// App-wide broadcast of named notifications. `post` calls every matching observer synchronously on
// the poster's thread, except observers that asked for the main queue: those run on the main thread
// (in place when the poster is already there, queued otherwise).
class NotificationCenter {
public:
    using Token = quint64;
    using Handler = std::function<void(const Notification&)>;
    enum class Queue { Posting, Main };

    static NotificationCenter& defaultCenter();

    // `context`, when given, ends the observation when it is destroyed (screens pass themselves).
    Token addObserver(const QString& name, QObject* context, Handler handler, Queue queue = Queue::Posting);
    void removeObserver(Token token);
    void post(const QString& name, std::any object = {}, QVariantMap userInfo = {});

private:
    struct Observer {
        Token token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        Handler handler;
        Queue queue;
    };
    std::mutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_next = 0;
};

} // namespace Platform
