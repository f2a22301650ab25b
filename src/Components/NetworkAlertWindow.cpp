/*
 * Shows the alert content in a top-level window of its own and fades it through the window
 * opacity. The constructor fixes the size before placing the window, since centring reads that
 * size. Both ways of hiding end in one shared step that takes the window down, sets m_closed and
 * then calls the completion.
 */
#include "Components/NetworkAlertWindow.h"

#include "Components/AlertViewController.h"
#include "Platform/Dispatch.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

NetworkAlertWindow::NetworkAlertWindow(const QString& message, QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_content(new AlertViewController) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->configureAlert(message);
    setFixedSize(size);
    centre();
}

void NetworkAlertWindow::centre() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // An available area of 1920 x 1080 at the origin has its centre at (959, 539), so a 300 x
        // 100 window goes to (809, 489).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void NetworkAlertWindow::show(bool animated) {
    setWindowOpacity(animated ? 0.0 : 1.0);
    centre();
    QWidget::show();
    raise();
    if (!animated) return;
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NetworkAlertWindow::hide(bool animated, std::function<void()> completion) {
    auto finish = [this, completion] {
        QWidget::hide();
        close();
        m_closed = true;
        if (completion) completion();
    };
    if (!animated) {
        finish();
        return;
    }
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    // Starting from the present opacity lets a hide during the fade-in go on from there instead of
    // jumping to full.
    animation->setStartValue(windowOpacity());
    animation->setEndValue(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The window may be destroyed during the fade; then the finish step, which uses it, is skipped
    // and the completion is not called.
    QPointer<NetworkAlertWindow> self(this);
    Platform::Dispatch::main().after(std::chrono::milliseconds(kFadeMs), [self, finish] {
        if (self) finish();
    });
}
