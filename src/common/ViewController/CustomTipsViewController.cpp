/*
 * Queues short messages and plays them one at a time through a single shared overlay. showTips
 * attaches the overlay to the host's window, appends the message and starts playback if none is
 * running; showNextMessage takes the oldest message, showTip displays it and starts a timer, and
 * the timer calls showNextMessage again. When the queue runs dry the overlay hides and detaches,
 * so the next tip can pick another window. m_isShowingMessage stays true from the start of a
 * message until its timer fires, which keeps a single timer chain running.
 */
#include "common/ViewController/CustomTipsViewController.h"

#include "AppStyle/NSFont.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/Dispatch.h"
#include "common/View/ParentCover.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {
class TipsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.9f));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};
}

CustomTipsViewController& CustomTipsViewController::shared() {
    // While attached, the overlay is a child of the host window and is deleted with it; the
    // QPointer then reads null and the next call builds a fresh instance.
    static QPointer<CustomTipsViewController> instance;
    if (!instance) instance = new CustomTipsViewController();
    return *instance;
}

CustomTipsViewController::CustomTipsViewController() : QWidget(nullptr) {
    setupTipsView();
    // Over the whole window whatever its size: the box stays centred when the window is resized.
    ParentCover::install(this);
}

void CustomTipsViewController::setupTipsView() {
    m_tipsView = new TipsBox(this);
    m_tipsView->setMaximumWidth(320);
    m_tipsView->hide();
    auto* layout = new QVBoxLayout(m_tipsView);
    layout->setContentsMargins(10, 10, 10, 10);
    m_messageLabel = new QLabel;
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setMaximumWidth(300);
    m_messageLabel->setFont(NSFont::systemFont(13));
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_messageLabel->setPalette(palette);
    // A tip says why nothing happened, or that something did: a screen reader speaks each one as it
    // shows, wherever the keyboard is.
    ViewAccessibility::setRole(m_messageLabel, QAccessible::AlertMessage);
    layout->addWidget(m_messageLabel);
}

void CustomTipsViewController::placeBox() {
    // The text is measured on one line and capped at 300, beyond which it wraps; the 20 added
    // below covers two margins of 10. A 120-wide text gives a label of 122 and a box of 142, so in
    // an 800-wide window the box starts at x = 329.
    const int textWidth = std::min(300, m_messageLabel->fontMetrics().horizontalAdvance(m_messageLabel->text()) + 2);
    const int labelHeight = m_messageLabel->heightForWidth(textWidth);
    const QSize box(textWidth + 20, std::max(0, labelHeight) + 20);
    m_tipsView->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
}

void CustomTipsViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBox();
}

void CustomTipsViewController::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CustomTipsViewController::showTips(const QString& message, QWidget* in) {
    if (!in) in = TAHelper::getCurrentVC();
    if (!in) return;
    CustomTipsViewController& tips = shared();
    // An overlay already attached stays on its first window, even when a later message names
    // another host.
    if (!tips.parentWidget()) {
        // Laid over the whole window, not only the screen that asked: sheets and their masks are
        // children of the window, and a tip must be seen above whatever is open there.
        tips.setParent(in->window());
        tips.show();
    }
    tips.raise();
    tips.m_messageQueue << message;
    if (!tips.m_isShowingMessage) tips.showNextMessage();
}

void CustomTipsViewController::showNextMessage() {
    if (!m_messageQueue.isEmpty()) {
        m_isShowingMessage = true;
        showTip(m_messageQueue.takeFirst());
        return;
    }
    m_tipsView->hide();
    hide();
    setParent(nullptr);
}

void CustomTipsViewController::showTip(const QString& message) {
    // Read before the box is shown: false for the first tip of a run, true for one that follows
    // while the box is still up.
    const bool shownBefore = m_messageLabel->isVisible();
    m_messageLabel->setText(message);
    m_messageLabel->setAccessibleName(message);
    placeBox();
    m_tipsView->show();
    ViewAccessibility::announceAlert(m_messageLabel, shownBefore);
    // The overlay can be deleted with its window before the timer fires.
    QPointer<CustomTipsViewController> self(this);
    Platform::Dispatch::main().after(std::chrono::milliseconds(kShowMs), [self] {
        if (!self) return;
        self->m_isShowingMessage = false;
        self->showNextMessage();
    });
}
