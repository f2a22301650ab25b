/*
 * Gives the update sheets their frame, their way of opening and closing, and the shared looks of
 * their labels and buttons. presentOn runs sheetWillAppear and hands the sheet to WindowSheet; the
 * show and hide events then call sheetDidAppear and sheetDidDisappear, each followed by its
 * signal. A subclass can therefore work through the hooks and leave the events alone.
 */
#include "Controller/Updates/AlertView/UpdateSheet.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/PairingBlankView.h"
#include "Extensions/TAHelper.h"
#include "common/ViewController/WindowSheet.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QHideEvent>
#include <algorithm>

UpdateSheet::UpdateSheet(QWidget* parent) : QDialog(parent) {
    // paintEvent fills only the rounded frame, so the corners outside it need a translucent window
    // to show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
}

bool UpdateSheet::presentOn(QWidget* presenter) {
    if (!presenter) presenter = TAHelper::getCurrentVC();
    if (!presenter) return false;
    // Runs before the sheet is shown, so a subclass can fill its texts first. It has already run
    // when WindowSheet::present returns false, so it must not count on the sheet coming up.
    sheetWillAppear();
    return WindowSheet::present(this, presenter);
}

void UpdateSheet::dismiss() {
    // reject() is overridden to do nothing, so the sheet is closed with done(). A sheet that is
    // not visible is left alone, and a second dismiss does not signal again.
    if (isVisible()) done(QDialog::Accepted);
}

// The window system hides the sheet with its window (a minimise) and shows it again on the way
// back: neither is the sheet's appearing or disappearing, and the sheet's work (an update's
// progress) goes on meanwhile.
void UpdateSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    sheetDidAppear();
    emit appeared();
}

void UpdateSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    sheetDidDisappear();
    emit disappeared();
}

void UpdateSheet::paintEvent(QPaintEvent*) { UpdateSheetStyle::paintFrame(this); }

namespace UpdateSheetStyle {

void label(QLabel* label, double size, const QColor& colour, bool semibold) {
    label->setFont(semibold ? NSFont::pingFangeScBold(size).value_or(NSFont::systemFont(size, QFont::DemiBold))
                            : NSFont::pingFangeScRegular(size).value_or(NSFont::systemFont(size)));
    // QLabel draws its text in the WindowText role; starting from the label's own palette keeps
    // its other colours.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// With a minimum of 16, text needing 30 at the label's width gives 30 and text needing 12 gives
// 16. Set the width before calling.
void fitHeight(QLabel* label, int minimum) {
    label->resize(label->width(), std::max(minimum, label->heightForWidth(label->width())));
}

void filledButton(QPushButton* button, const QColor& background) {
    button->setFont(NSFont::pingFangeScBold(11).value_or(NSFont::systemFont(11, QFont::DemiBold)));
    button->setCursor(Qt::PointingHandCursor);
    // darker(130) divides the brightness by 1.3, so the pressed colour follows from `background`.
    // name() carries no alpha: a translucent colour comes out opaque.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; padding: 0 8px; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(background.name(), NSColor::_F1F1F1().name(), background.darker(130).name()));
}

void setButtonTitle(QPushButton* button, const QString& title) { button->setText(title); }

void linkButton(QPushButton* button, const QString& title, double size) {
    QFont font = NSFont::systemFont(size);
    font.setUnderline(true);
    button->setFont(font);
    button->setText(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 0; }")
                              .arg(NSColor::_BABABA().name()));
}

void paintFrame(QWidget* widget) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 1-wide border is centred on the path, so the half-point inset keeps it inside the
    // widget: at width 380 the path runs from 0.5 to 379.5 and the line covers 0 to 380.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, NSColor::_2F2F2F());
    p.setPen(QPen(NSColor::_4A4A4A(), 1));
    p.drawPath(path);
}

PairingBlankView* makeSucceedView(const QString& text, QWidget* parent) {
    auto* view = new PairingBlankView(QStringLiteral("succeed"), text, static_cast<int>(PairingBlankView::ImagePosition::imageLeft), parent);
    view->detailLabel()->setFont(NSFont::pingFangeScBold(10).value_or(NSFont::systemFont(10, QFont::DemiBold)));
    QPalette palette = view->detailLabel()->palette();
    palette.setColor(QPalette::WindowText, NSColor::_BABABA());
    view->detailLabel()->setPalette(palette);
    view->setGeometry(16, 83, 217, 16);
    // Hidden explicitly, so that showing the parent does not show it too.
    view->hide();
    return view;
}

} // namespace UpdateSheetStyle
