#pragma once
#include <QApplication>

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
};
