/*
 * Shows a battery's charge as a number, a picture and a coloured bar, fed by either a percentage
 * or a voltage. Both level setters choose the picture and finish in showBar, while
 * setIsCharging(true) hides number and bar and swaps the picture. The last call decides what is
 * seen: a level set during charging brings the level display back.
 */
#include "Components/BatteryLevelView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/Typography.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

const QColor& BatteryLevelView::green() {
    static const QColor c = NSColor::hex(QStringLiteral("#66c16c"));
    return c;
}

const QColor& BatteryLevelView::red() {
    static const QColor c = NSColor::hex(QStringLiteral("#d44a43"));
    return c;
}

BatteryLevelView::BatteryLevelView(QWidget* parent)
    : QWidget(parent), m_titleLabel(new QLabel(this)), m_batteryFrameImg(new QLabel(this)), m_batteryLevelView(new QWidget(this)) {
    initSubviews();
}

void BatteryLevelView::initSubviews() {
    resize(60, 24);
    m_titleLabel->setFont(NSFont::systemFont(12));
    m_titleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::hex(QStringLiteral("A0A0A0")));
    m_titleLabel->setPalette(palette);
    // A plain child widget fills itself with its palette's Window colour only when this is set;
    // setBarColor relies on it.
    m_batteryLevelView->setAutoFillBackground(true);
    m_batteryLevelView->hide();
    m_batteryLevelView->raise();  // on top of the picture
    // The percentage says the level; the battery's picture and its bar only draw it.
    ViewAccessibility::setDecorative(m_batteryFrameImg);
    ViewAccessibility::setDecorative(m_batteryLevelView);
    // Lays the children out now, since Qt holds back a hidden widget's resize event until it is
    // shown. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
}

void BatteryLevelView::resizeEvent(QResizeEvent*) {
    m_titleLabel->setGeometry(0, (height() - m_titleLabel->sizeHint().height()) / 2, 36, m_titleLabel->sizeHint().height());
    m_batteryFrameImg->setGeometry(width() - 24, (height() - 24) / 2, 24, 24);
    m_batteryLevelView->setGeometry(39, 9, static_cast<int>(std::round(m_barWidth)), 6);
}

void BatteryLevelView::setPicture(const QString& name) {
    m_imageName = name;
    m_batteryFrameImg->setPixmap(ImageAssets::image(name, QSize(24, 24)));
}

void BatteryLevelView::setBarColor(const QColor& colour) {
    m_barColor = colour;
    QPalette palette = m_batteryLevelView->palette();
    palette.setColor(QPalette::Window, colour);
    m_batteryLevelView->setPalette(palette);
}

void BatteryLevelView::showBar(double width, const QString& title) {
    // Kept because resizeEvent lays the bar out again from it; the bar is also placed below, as a
    // new level causes no resize of this view.
    m_barWidth = width;
    m_batteryLevelView->show();
    m_titleLabel->show();
    m_batteryLevelView->setGeometry(39, 9, static_cast<int>(std::round(width)), 6);
    m_titleLabel->setText(title);
}

void BatteryLevelView::setLevel(double percent) {
    m_level = percent;
    // A level not yet read (negative) or not a number shows as empty; any other level is shown as it
    // is given, its bar growing with it.
    const double shown = std::isfinite(percent) ? std::max(percent, 0.0) : 0.0;
    if (shown <= 0) {
        setPicture(QStringLiteral("icon_empty_battery"));
    } else if (shown <= 20) {
        setPicture(QStringLiteral("icon_low_battery"));
        setBarColor(red());
    } else {
        setPicture(QStringLiteral("icon_full_battery"));
        setBarColor(green());
    }
    // The full bar is 16 long, so 50 percent gives 8. The number is cut, not rounded: 99.9 reads
    // as 99, and 0.5 reads as 0 with the low picture and a bar of 0.08, laid out as no pixels.
    showBar(shown * 16.0 / 100.0, withSign(QString::number(static_cast<int>(std::trunc(shown))), QLatin1Char('%')));
}

void BatteryLevelView::setLevelWithParl2(double volts) {
    m_levelWithParl2 = volts;
    struct Step { double above; const char* picture; bool green; int percent; double width; };
    static const Step steps[] = {{4.08, "icon_full_battery", true, 100, 16},
                                 {3.9, "icon_full_battery", true, 80, 12.8},
                                 {3.785, "icon_full_battery", true, 60, 9.6},
                                 {3.5, "icon_full_battery", true, 40, 6.4},
                                 {3.0, "icon_low_battery", false, 20, 3.2}};
    // The first threshold exceeded wins, so the table must run from high to low. The comparison is
    // strict: 4.08 gives 80 percent and 4.09 gives 100, while 3.0 or less, or not a number, falls
    // through to empty.
    for (const Step& step : steps) {
        if (volts > step.above) {
            setPicture(QLatin1String(step.picture));
            setBarColor(step.green ? green() : red());
            showBar(step.width, withSign(QString::number(step.percent), QLatin1Char('%')));
            return;
        }
    }
    setPicture(QStringLiteral("icon_empty_battery"));
    setBarColor(red());
    showBar(0, withSign(QStringLiteral("0"), QLatin1Char('%')));
}

void BatteryLevelView::setIsCharging(bool charging) {
    m_isCharging = charging;
    // Clearing the flag leaves the charging picture in place; the next level set brings back the
    // number and bar.
    if (!charging) return;
    m_batteryLevelView->hide();
    m_titleLabel->hide();
    setPicture(QStringLiteral("charging"));
}
