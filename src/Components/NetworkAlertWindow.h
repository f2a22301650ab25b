#pragma once
#include <QWidget>
#include <functional>

class AlertViewController;

// A borderless floating window with a one-line message, centred on the screen, fading in and out
// over 0.2 s. A window of its own, unlike every other dialog of the toolkit.
class NetworkAlertWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;
    explicit NetworkAlertWindow(const QString& message, QSize size = QSize(300, 100));

    void show(bool animated);
    // Takes the window off screen and closes it; then calls `completion` (at once when not animated).
    void hide(bool animated, std::function<void()> completion = {});
    AlertViewController* content() const { return m_content; }
    bool isClosed() const { return m_closed; }

private:
    void centre();
    AlertViewController* m_content;
    bool m_closed = false;
};
