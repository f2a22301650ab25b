#pragma once
#include <QObject>
#include <functional>

class QWidget;

// The window system tells widgets that the pointer entered or left them only when the pointer moves.
// When the widgets move under a resting pointer instead (a list scrolls, a card above closes, rows
// are laid out again), their hover has to be checked again: after any move, resize, show or hide of
// a watched widget, `check` runs once, on the next pass of the event loop, when the layout has
// settled. Main thread only.
class HoverRecheck : public QObject {
    Q_OBJECT
public:
    HoverRecheck(QObject* parent, std::function<void()> check);

    void watch(QWidget* widget);
    // Asks for one check; the requests made before it runs are answered by the same check.
    void request();

    // Shows `inWindow`'s window the pointer where it rests, as if it had just moved there: the window
    // sends leave to the widgets that slid away from under it and enter to those that slid under it,
    // and keeps its own account (`QWidget::underMouse()`) right. Nothing while the window is hidden,
    // the pointer is outside it, a button is held (the pointer belongs to the press) or a popup has
    // taken the pointer.
    static void replayPointer(const QWidget* inWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_check;
    bool m_pending = false;
};
