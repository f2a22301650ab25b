#pragma once
#include "DeviceCenter/Command/Command.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

// One standing listener command per purpose, shared by every subscriber. Subscribing returns a
// token; removing the last subscriber lets the owner take the command out of the queue, so repeated
// calls do not pile up listeners. Main thread.
template <class... Args>
class ListenerHub {
public:
    using Callback = std::function<void(Args...)>;

    static quint64 nextToken() {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }

    quint64 add(Callback callback) {
        const quint64 token = nextToken();
        m_callbacks.emplace(token, std::move(callback));
        return token;
    }
    // True when `token` was one of this hub's.
    bool remove(quint64 token) { return m_callbacks.erase(token) > 0; }
    bool empty() const { return m_callbacks.empty(); }
    void clear() { m_callbacks.clear(); }

    void notify(Args... args) const {
        // A subscriber may unsubscribe while being told; work on a copy.
        const auto callbacks = m_callbacks;
        for (const auto& [token, callback] : callbacks) {
            if (callback) callback(args...);
        }
    }

    std::shared_ptr<Command> command;

private:
    std::map<quint64, Callback> m_callbacks;
};
