#pragma once
#include <QtGlobal>

// Keeps the display and the machine awake while a firmware update runs. The update engine calls
// `preventSleep()` when an update starts and `allowSleep()` when it stops; main thread. Both return
// at once: the desktop services are asked on a queue of their own, in call order.
//
// At most one inhibition is held: a second `preventSleep()` keeps the one already held instead of
// taking (and losing track of) another; after one the desktop refused, it asks again. The log says
// each time whether the display is kept awake ("已阻止睡眠: …") or not ("无法阻止睡眠"). What is
// held is released by `allowSleep()`, at the application's shutdown, and by the system when the
// process ends on any other path.
class SleepManager {
public:
    static void preventSleep();
    static void allowSleep();
    // Identifies the held inhibition; 0 while none is held (as far as the queue has got).
    static quint32 assertionID();
    // Waits until the requests made so far have reached the desktop services (quit, tests).
    static void waitForPendingWork();
};
