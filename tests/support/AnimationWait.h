#pragma once
#include "support/TestUtil.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QWidget>

namespace TestUtil {

// True while a slide or fade of a fixed length runs in any of the application's windows (they run in
// real time, whatever the fake clock does).
inline bool animating() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (const QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>()) {
            if (a->state() == QAbstractAnimation::Running && a->loopCount() > 0) return true;
        }
    }
    return false;
}

// Waits until the windows' slides and fades have ended, and the work they queued has run.
inline bool waitForAnimations(int timeoutMs = kPatienceMs) {
    processEvents();
    const bool ended = waitUntil([] { return !animating(); }, timeoutMs);
    processEvents();
    return ended;
}

} // namespace TestUtil
