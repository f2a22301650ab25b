/*
 * Keeps a list of observers by name and hands each posted notification to those whose name
 * matches. post() copies the matching observers under m_mutex and calls them after releasing it,
 * so a handler may itself add, remove or post without a deadlock. An observer added during a post
 * is first called by the next one.
 */
#include "Platform/NotificationCenter.h"

#include "Platform/Dispatch.h"

#include <algorithm>

namespace Platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter c;
    return c;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler,
                                                          Queue queue) {
    std::lock_guard lock(m_mutex);
    const Token token = ++m_next;
    // hasContext is kept apart because a null QPointer alone cannot tell an observer that never
    // had a context from one whose context was destroyed.
    m_observers.push_back(Observer{token, name, context != nullptr, QPointer<QObject>(context), std::move(handler), queue});
    return token;
}

// An unknown token is ignored. Calls already queued for the main thread check the list again.
void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(m_mutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [token](const Observer& o) { return o.token == token; }),
                      m_observers.end());
}

void NotificationCenter::post(const QString& name, std::any object, QVariantMap userInfo) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(m_mutex);
        // Observers whose context has gone are dropped here.
        m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                         [](const Observer& o) { return o.hasContext && !o.context; }),
                          m_observers.end());
        for (const Observer& o : m_observers) {
            if (o.name == name) matching.push_back(o);
        }
    }
    const Notification note{name, std::move(object), std::move(userInfo)};
    for (const Observer& o : matching) {
        if (o.queue == Queue::Main && !Dispatch::isMainThread()) {
            Dispatch::main().async([this, o, note]() {
                if (o.hasContext && !o.context) return;
                {
                    // Removed while the call was queued: not delivered.
                    std::lock_guard lock(m_mutex);
                    // The lock is released before the handler runs, for the same reason as in
                    // post().
                    const bool still = std::any_of(m_observers.begin(), m_observers.end(),
                                                   [&](const Observer& x) { return x.token == o.token; });
                    if (!still) return;
                }
                o.handler(note);
            });
        } else {
            // An earlier handler in this loop may have destroyed the context since the copy was
            // made.
            if (o.hasContext && !o.context) continue;
            o.handler(note);
        }
    }
}

} // namespace Platform
