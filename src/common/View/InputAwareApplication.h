#pragma once
#include <QApplication>
#include <chrono>
#include <optional>

class QInputEvent;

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

    // When the user pressed the key or button of `event`, on std::chrono::steady_clock (ms since its
    // epoch). An input event carries its time on the window system's clock (the X server's, the
    // compositor's, Qt's own for the events it makes up); the application learns how that clock
    // stands to its own from the input it delivers: the smallest lag between an event's time and
    // its delivery among the recent ones is the moment the window system sent it. None without a
    // time on the event (one the application made itself) or before anything was learnt, nor under
    // another application.
    static std::optional<std::chrono::milliseconds> pressedAt(const QInputEvent* event);
    // The application's own clock as pressedAt reads it.
    static std::chrono::milliseconds steadyNow();
};
