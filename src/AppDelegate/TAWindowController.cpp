#include "AppDelegate/TAWindowController.h"

#include "AppDelegate/DarkAppearance.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/TabOrder.h"
#include "Platform/Dispatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>

namespace {
QPointer<TAWindowController> g_window;
}

TAWindowController::TAWindowController(QWidget* parent) : QMainWindow(parent) {
    g_window = this;
    setObjectName(QStringLiteral("TAWindowController"));
    setWindowTitle(QStringLiteral("Tarvo Studio"));
    setMinimumSize(900, 620);
    resize(960, 640);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, NSColor::_2A2A2A());
    setPalette(pal);
    setAutoFillBackground(true);
    setStyleSheet(DarkAppearance::styleSheet());
    m_launch = new LaunchViewController(this);
    setCentralWidget(m_launch);
    if (!UserStore::appIsFirstLaunch()) m_launch->installEventFilter(this);
}

bool TAWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_launch && event->type() == QEvent::Paint) {
        m_launch->removeEventFilter(this);
        // Once the logo is on screen, the main window is built behind it, so switching to it after
        // the logo step only has to show it.
        Platform::Dispatch::main().async([self = QPointer(this)] {
            if (!self || self->m_main || self->m_prepared) return;
            self->m_prepared = new MainViewController(self);
            self->m_prepared->hide();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

TAWindowController::~TAWindowController() {
    if (g_window == this) g_window = nullptr;
}

LaunchViewController* TAWindowController::launchViewController() const { return m_launch.data(); }

MainViewController* TAWindowController::mainViewController() const { return m_main.data(); }

TAWindowController* TAWindowController::shared() { return g_window; }

QWidget* TAWindowController::currentWindow() { return g_window.data(); }

void TAWindowController::switchController(PageScene scene) {
    if (scene != PageScene::main) return;
    // Every window of the application: there is one.
    if (g_window) g_window->showMain();
}

void TAWindowController::showMain() {
    if (m_main) return;
    m_scene = PageScene::main;
    if (m_launch) m_launch->removeEventFilter(this);
    m_main = m_prepared ? m_prepared.data() : new MainViewController(this);
    m_prepared = nullptr;
    // The keyboard that was on the launch screen (its region Confirm pressed with it) goes on to the
    // main window's first control instead of being lost with the launch screen.
    QWidget* typing = focusWidget();
    const bool keyboardOnLaunch = m_launch && typing && m_launch->isAncestorOf(typing) && KeyboardFocusRing::lastMoveByKeyboard();
    // The launch screen may be the caller: it goes once its own call has returned.
    if (m_launch) {
        QWidget* old = takeCentralWidget();
        if (old) {
            // Its logo frames are shown nowhere else: their pictures go with it, once its children
            // (destroyed after its destruction is announced) are gone too.
            connect(old, &QObject::destroyed, this, [] { ImageAssets::releaseUnused(); }, Qt::QueuedConnection);
            old->deleteLater();
        }
    }
    setCentralWidget(m_main);
    m_main->show();
    m_main->viewDidAppear();
    if (keyboardOnLaunch) {
        if (QWidget* first = TabOrder::inReadingOrder(TabOrder::stopsIn(m_main, true)).value(0)) first->setFocus(Qt::TabFocusReason);
        return;
    }
    // Else the sidebar's current row has it, as the first control of the window shown.
    keyboardToFirstControl(m_main, [main = m_main] { return main ? static_cast<QWidget*>(main->cell(main->menuIndex)) : nullptr; });
}

void TAWindowController::keyboardToFirstControl(QWidget* holder, std::function<QWidget*()> first) {
    if (!holder || !first) return;
    Platform::Dispatch::main().async([holder = QPointer(holder), first = std::move(first)] {
        if (!holder || !holder->isVisibleTo(holder->window())) return;
        QWidget* focus = holder->window()->focusWidget();
        if (focus && holder->isAncestorOf(focus)) return;
        QWidget* control = first();
        if (!control || !control->isVisibleTo(holder->window()) || !control->isEnabled()) return;
        // As a click would place it: the control has the keyboard, and the ring waits for a key
        // (the arrows, Tab) to show where it is.
        control->setFocus(Qt::MouseFocusReason);
    });
}

void TAWindowController::closeEvent(QCloseEvent* event) {
    if (m_main && !m_main->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TAWindowController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Told from the event loop: whoever hears it may make, move or focus widgets, which the window
    // must not have done to it while it is still showing them.
    QMetaObject::invokeMethod(this, [this] { emit shown(); }, Qt::QueuedConnection);
}
