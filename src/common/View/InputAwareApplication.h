#pragma once
#include <QApplication>
#include <chrono>
#include <optional>

class QKeyEvent;

// The application that knows whether the code running answers the user's input: the program and
// the tests run under it. What opens by itself, not in answer to a press, is a notice (NoticeKeys).
class InputAwareApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;

    // True while the application delivers a key, a mouse press or release, a shortcut or a context
    // menu's request, and while code runs synchronously in answer to one; false in what the event
    // loop starts meanwhile (a timer, a queued call, a socket's news) and outside any event. Another
    // application cannot tell: under it every opening counts as an answer.
    static bool answeringInput();

    // When the user pressed the key of `key` (its press, a repeat or its release), on
    // std::chrono::steady_clock (ms since its epoch). A key event carries its time on the window
    // system's clock (the X server's, the compositor's, Qt's own for the keys it makes up); the
    // application learns how that clock stands to its own from the keys it delivers: the smallest
    // lag between a key's time and its delivery among the recent ones is the moment the window
    // system sent it. None without a time on the key (one the application made itself), before
    // anything was learnt, nor under another application.
    static std::optional<std::chrono::milliseconds> keyPressedAt(const QKeyEvent* key);
    // How long ago `key` was pressed (its wait to be delivered); zero when its time cannot be read.
    static std::chrono::milliseconds deliveryDelay(const QKeyEvent* key);
    // Whether `key` was pressed before `moment` (steadyNow's clock) by its own time; false when
    // its time cannot be read, the key then being judged by its delivery alone.
    static bool pressedBefore(const QKeyEvent* key, std::chrono::milliseconds moment);
    // Every key down now (a notice shows) answers nothing, its repeats and release included,
    // until it is released and pressed again.
    static void setAsideKeysDown();
    // The same for the key of `key`, a press that was let through to be refused.
    static void setAside(const QKeyEvent* key);
    // The application's own clock as keyPressedAt reads it.
    static std::chrono::milliseconds steadyNow();
    // Whether `key` repeats a key held down: marked so, or a press the window system sent with its
    // release, of one time, that Qt delivered unmarked. Keys a screen reader's bridge passed on
    // (copies with no time, not spontaneous) are read as the keys they copy, by keyPressedAt too.
    static bool isRepeat(const QKeyEvent* key);

private:
    bool deliver(QObject* receiver, QEvent* event);
};
