#pragma once
#include "support/TestUtil.h"

#include <QApplication>
#include <QHideEvent>
#include <QList>
#include <QPointer>
#include <QShowEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QWidget>
#include <QWindow>

// The window system minimising a window and bringing it back, as a window manager does it: the
// window's state turns minimised (the window may refuse), the windows on it (its sheets) go down
// with it, and everything the window shows is hidden by the window system (a spontaneous hide)
// and shown again on the way back (a spontaneous show), as "show desktop" or a window manager
// that ignores the withdrawn button does even when the window refuses. Nothing the application
// shows or ends goes through here.
class WindowMinimise {
public:
    explicit WindowMinimise(QWidget* window) : m_window(window->window()) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != m_window && top->isVisible() && onWindow(top)) m_sheets << top;
        }
    }
    ~WindowMinimise() {
        if (m_down) restore();
    }

    // Takes the window and its sheets down; true when the window itself went minimised (a window
    // with a popup or sheet up refuses and is hidden by the window system all the same).
    bool minimise() {
        m_down = true;
        for (const QPointer<QWidget>& sheet : m_sheets) {
            if (sheet && sheet->windowHandle()) sheet->windowHandle()->setWindowStates(Qt::WindowMinimized);
        }
        if (m_window->windowHandle()) m_window->windowHandle()->setWindowStates(Qt::WindowMinimized);
        TestUtil::processEvents();
        m_wentDown = m_window->isMinimized();
        if (!m_wentDown) hideShown(m_window);
        TestUtil::processEvents();
        return m_wentDown;
    }

    // Brings the window back to where it was, its sheets over it.
    void restore() {
        m_down = false;
        if (!m_window) return;
        if (m_wentDown) m_window->showNormal();
        else showShown(m_window);
        for (const QPointer<QWidget>& sheet : m_sheets) {
            if (sheet && sheet->windowHandle()) sheet->windowHandle()->setWindowStates(Qt::WindowNoState);
        }
        TestUtil::processEvents();
    }

    // The sheets that were up on the window when it went down.
    QList<QPointer<QWidget>> sheets() const { return m_sheets; }

    // Down and back at once.
    static void minimiseAndRestore(QWidget* window) {
        WindowMinimise cycle(window);
        cycle.minimise();
        cycle.restore();
    }

private:
    // A window on the window (a sheet), or on one of its sheets.
    bool onWindow(const QWidget* top) const {
        for (const QWidget* p = top->parentWidget(); p; p = p->window()->parentWidget()) {
            if (p->window() == m_window) return true;
        }
        return false;
    }
    // The window system's own hide reaches the deepest widgets first, as Qt's unmapping does.
    static void hideShown(QWidget* widget) {
        for (QObject* child : widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && !w->isWindow() && w->isVisible()) hideShown(w);
        }
        QHideEvent hide;
        QSpontaneKeyEvent::setSpontaneous(&hide);
        qApp->notify(widget, &hide);  // as the window system delivers it: sendEvent would mark it the application's
    }
    static void showShown(QWidget* widget) {
        QShowEvent show;
        QSpontaneKeyEvent::setSpontaneous(&show);
        qApp->notify(widget, &show);
        for (QObject* child : widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && !w->isWindow() && w->isVisible()) showShown(w);
        }
    }

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_sheets;
    bool m_down = false;
    bool m_wentDown = false;
};
