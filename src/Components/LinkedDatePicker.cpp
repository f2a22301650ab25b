#include "Components/LinkedDatePicker.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/LocalizedKey.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

LinkedDatePicker::LinkedDatePicker(QWidget* parent)
    : QWidget(parent), m_inputDatePicker(new QDateEdit), m_calendarDatePicker(new QCalendarWidget),
      m_date(QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("LinkedDatePicker"));
    // One panel: the text entry at the top of the calendar, on the picker's own ground.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(m_inputDatePicker);
    layout->addWidget(m_calendarDatePicker);
    m_inputDatePicker->setFont(NSFont::systemFont(12));
    // The pattern the birthday field shows; the date steps with the arrow keys and the wheel.
    m_inputDatePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_inputDatePicker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The latest allowed date is fixed now and does not move while the view lives.
    const QDate today = QDate::currentDate();
    m_inputDatePicker->setMaximumDate(today);
    m_calendarDatePicker->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendarDatePicker->setMaximumDate(today);
    m_calendarDatePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setDate(m_date);
    connect(m_inputDatePicker, &QDateEdit::dateChanged, this, [this](QDate) {
        if (!m_assigning) inputDatePickerValueChanged();
    });
    // In the calendar the arrow keys and Page Up/Down only move the selection, which the text entry
    // follows; a click on a day, or Return on the selected one, picks it (also the day already
    // selected, which changes no selection).
    connect(m_calendarDatePicker, &QCalendarWidget::selectionChanged, this, [this] {
        if (!m_assigning) moveTo(m_calendarDatePicker->selectedDate());
    });
    // The month bar's arrows show only a sign: a screen reader reads what they turn to.
    if (auto* previous = m_calendarDatePicker->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
        LocalizedKey::setAccessibleNameLocalizedKey(previous, QStringLiteral("Previous month"));
    }
    if (auto* next = m_calendarDatePicker->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
        LocalizedKey::setAccessibleNameLocalizedKey(next, QStringLiteral("Next month"));
    }
    connect(m_calendarDatePicker, &QCalendarWidget::clicked, this, [this] { calendarDatePickerValueChanged(); });
    connect(m_calendarDatePicker, &QCalendarWidget::activated, this, [this] { calendarDatePickerValueChanged(); });
    applyDarkLook();
}

void LinkedDatePicker::applyDarkLook() {
    // Both pickers follow the application's dark pages rather than the desktop's light defaults.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, NSColor::_2F2F2F());
    dark.setColor(QPalette::Base, NSColor::_2A2A2A());
    dark.setColor(QPalette::AlternateBase, NSColor::_2F2F2F());
    dark.setColor(QPalette::Button, NSColor::_4A4A4A());
    dark.setColor(QPalette::WindowText, NSColor::_F1F1F1());
    dark.setColor(QPalette::Text, NSColor::_F1F1F1());
    dark.setColor(QPalette::ButtonText, NSColor::_F1F1F1());
    dark.setColor(QPalette::Highlight, NSColor::_FF7A3D());
    dark.setColor(QPalette::HighlightedText, NSColor::_FFFFFF());
    dark.setColor(QPalette::PlaceholderText, NSColor::_666666());
    dark.setColor(QPalette::Disabled, QPalette::Text, NSColor::_666666());
    dark.setColor(QPalette::Disabled, QPalette::WindowText, NSColor::_666666());
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, NSColor::_666666());
    for (QWidget* picker : std::initializer_list<QWidget*>{m_inputDatePicker, m_calendarDatePicker}) picker->setPalette(dark);
    setAttribute(Qt::WA_StyledBackground);
    // A shade lighter than the sheets it opens over.
    setStyleSheet(QStringLiteral("LinkedDatePicker { background: %1; border: 1px solid %2; border-radius: 4px; }")
                      .arg(NSColor::_393939().name(), NSColor::_4A4A4A().name()));
    m_inputDatePicker->setStyleSheet(QStringLiteral("QDateEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                                                    "padding: 2px 6px; selection-background-color: %4; }")
                                         .arg(NSColor::_2A2A2A().name(), NSColor::_F1F1F1().name(), NSColor::_4A4A4A().name(),
                                              NSColor::_FF7A3D().name()));
    // The month bar and its buttons, and the days: weekends stay readable on the dark ground and
    // days after the latest allowed one are dimmed.
    m_calendarDatePicker->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent; border: none; padding: 2px 6px; }"
                       "QCalendarWidget QToolButton:hover { background: %3; border-radius: 3px; }"
                       "QCalendarWidget QMenu { background: %1; color: %2; }"
                       "QCalendarWidget QSpinBox { background: %4; color: %2; selection-background-color: %5; }"
                       "QCalendarWidget QAbstractItemView:enabled { background: %4; color: %2; selection-background-color: %5; "
                       "selection-color: #FFFFFF; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %6; }")
            .arg(NSColor::_2F2F2F().name(), NSColor::_F1F1F1().name(), NSColor::_4A4A4A().name(), NSColor::_2A2A2A().name(),
                 NSColor::_FF7A3D().name(), NSColor::_666666().name()));
    QTextCharFormat weekend;
    weekend.setForeground(NSColor::_BABABA());
    m_calendarDatePicker->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendarDatePicker->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(NSColor::_BABABA());
    header.setBackground(NSColor::_2F2F2F());
    m_calendarDatePicker->setHeaderTextFormat(header);
    // The days after the latest allowed one cannot be picked and look so: the calendar shows at
    // most six weeks and cannot turn past the month of that day.
    QTextCharFormat later;
    later.setForeground(NSColor::_666666());
    const QDate latest = m_calendarDatePicker->maximumDate();
    for (QDate day = latest.addDays(1); day <= latest.addDays(42); day = day.addDays(1)) m_calendarDatePicker->setDateTextFormat(day, later);
}

void LinkedDatePicker::setDate(const QDateTime& date) {
    m_date = date;
    m_assigning = true;
    m_calendarDatePicker->setSelectedDate(date.date());
    m_inputDatePicker->setDate(date.date());
    m_assigning = false;
}

void LinkedDatePicker::moveTo(const QDate& day) {
    if (!day.isValid()) return;
    setDate(QDateTime(day, m_date.time()));
}

void LinkedDatePicker::inputDatePickerValueChanged() {
    const QDateTime picked(m_inputDatePicker->date(), m_date.time());
    setDate(picked);
    if (dateChanged) dateChanged(m_date, false);
}

void LinkedDatePicker::calendarDatePickerValueChanged() {
    const QDateTime picked(m_calendarDatePicker->selectedDate(), m_date.time());
    setDate(picked);
    if (dateChanged) dateChanged(m_date, true);
}

void LinkedDatePicker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
