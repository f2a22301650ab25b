/*
 * Builds the dark look in two independent halves that draw on the same NSColor shades. apply()
 * changes application-wide state: style, palette, font and the keyboard helpers. styleSheet()
 * changes nothing and only returns text, which takes effect where a caller sets it, as
 * TAWindowController does on itself in its constructor. A shade changed in one half does not
 * follow in the other.
 */
#include "AppDelegate/DarkAppearance.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/KeyboardUse.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void DarkAppearance::apply() {
    // create() returns null when no style of that name is available; the current style then stays
    // and the palette is still applied. QApplication owns the style once it is set.
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Window, NSColor::_2A2A2A());
    p.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    p.setColor(QPalette::Base, NSColor::_212121());
    p.setColor(QPalette::AlternateBase, NSColor::_2F2F2F());
    p.setColor(QPalette::ToolTipBase, NSColor::_393939());
    p.setColor(QPalette::ToolTipText, NSColor::_FFFFFF());
    p.setColor(QPalette::PlaceholderText, NSColor::_9A9A9A());
    p.setColor(QPalette::Text, NSColor::_FFFFFF());
    p.setColor(QPalette::Button, NSColor::_4A4A4A());
    p.setColor(QPalette::ButtonText, NSColor::_FFFFFF());
    p.setColor(QPalette::BrightText, NSColor::_FF3D3D());
    p.setColor(QPalette::Link, NSColor::_FF7A3D());
    p.setColor(QPalette::Highlight, NSColor::_FF7A3D());
    p.setColor(QPalette::HighlightedText, NSColor::_FFFFFF());
    // setColor() without a group writes the active, inactive and disabled groups alike, so these
    // three calls must come after the general ones: placed earlier, the disabled Text would be
    // overwritten with _FFFFFF. Roles not repeated here, such as Highlight, look the same when
    // disabled.
    p.setColor(QPalette::Disabled, QPalette::Text, NSColor::_666666());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, NSColor::_666666());
    p.setColor(QPalette::Disabled, QPalette::WindowText, NSColor::_666666());
    QApplication::setPalette(p);
    NSFont::useForApplication();
    // The style's own focus frames vanish under the screens' borderless style sheets.
    KeyboardFocusRing::install();
    KeyboardUse::install();
}

QString DarkAppearance::styleSheet() {
    // name() spells a colour as #rrggbb, which style sheets read; any alpha is dropped.
    const QString ground = NSColor::_2A2A2A().name();
    // Also the choosers' frame and their selected row, so a change here reaches further than the
    // scroll bars.
    const QString handle = NSColor::_4A4A4A().name();
    const QString hover = NSColor::_666666().name();
    // One arg() call fills all markers, repeated ones included, matching its arguments to the
    // marker numbers in rising order. Each number must therefore stay in use: with %3 gone from
    // the text, %4 would receive the hover shade and %5 the text colour.
    return QStringLiteral(
               // Every chooser has one look: the dark ground and thin frame of the text fields, its
               // arrow drawn on that ground (no box of its own), dimmed while it cannot be opened.
               "QComboBox { background: %1; color: %4; border: 1px solid %2; border-radius: 3px; padding: 0 6px; }"
               "QComboBox:disabled { color: %3; }"
               "QComboBox::drop-down { border: none; background: transparent; width: 20px; }"
               "QComboBox QAbstractItemView { background: %5; color: %4; border: 1px solid %2; "
               "selection-background-color: %2; selection-color: %4; outline: none; }"
               "QComboBox::down-arrow { image: url(:/images/arrow_down.svg); width: 12px; height: 12px; }"
               "QComboBox::down-arrow:disabled { image: url(:/images/arrow_down_disabled.svg); }"
               // Thin dark scroll bars on every page and list, without step buttons.
               "QScrollBar:vertical { background: %1; width: 10px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 24px; border-radius: 3px; margin: 2px; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: 24px; border-radius: 3px; margin: 2px; }"
               "QScrollBar::handle:hover { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               // The calendar's month arrows in the look of the other arrows.
               "QCalendarWidget QToolButton#qt_calendar_prevmonth { qproperty-icon: url(:/images/arrow_left.svg); }"
               "QCalendarWidget QToolButton#qt_calendar_nextmonth { qproperty-icon: url(:/images/arrow_right.svg); }")
        .arg(ground, handle, hover, NSColor::_F1F1F1().name(), NSColor::_2F2F2F().name());
}
