#pragma once
#include "Stability/Logger.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

// The log lines (their message part) written while it lives, only those holding `holding` when
// that is given. Lines may come from any thread.
class LoggedLines {
public:
    explicit LoggedLines(QString holding = {}) {
        Logger::share().setStoreClosure([state = m_state, holding](const LogEntity& e) {
            if (!holding.isEmpty() && !e.content.contains(holding)) return;
            std::lock_guard lock(state->mutex);
            state->lines.append(e.content);
        });
    }
    ~LoggedLines() { Logger::share().setStoreClosure({}); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    QStringList lines() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->lines;
    }
    qsizetype size() const { return lines().size(); }
    QString joined() const { return lines().join(QLatin1Char('\n')); }
    void clear() {
        std::lock_guard lock(m_state->mutex);
        m_state->lines.clear();
    }

private:
    struct State {
        std::mutex mutex;
        QStringList lines;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
