#pragma once
#include "common/View/InputAwareApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <chrono>

// The window system's clock as the keys it delivers carry it: while it lives, the time of the last
// key the window system delivered, and when that was on the application's clock; read on from there
// by the monotonic clock both run on. A test stamps the keys it makes up with it.
class KeyTimes : public QObject {
public:
    KeyTimes() { qApp->installEventFilter(this); }
    ~KeyTimes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && static_cast<QKeyEvent*>(event)->timestamp() != 0) {
            stamp = static_cast<QKeyEvent*>(event)->timestamp();
            at = InputAwareApplication::steadyNow();
        }
        return false;
    }
    // The window system's time now, moved by `offsetMs`.
    quint64 now(qint64 offsetMs = 0) const {
        return stamp + quint64((InputAwareApplication::steadyNow() - at).count() + offsetMs);
    }
    quint64 stamp = 0;  // none yet: 0
    std::chrono::milliseconds at{0};
};
