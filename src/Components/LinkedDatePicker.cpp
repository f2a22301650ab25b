#include "Components/LinkedDatePicker.h"

#include "AppStyle/NSFont.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QVBoxLayout>

LinkedDatePicker::LinkedDatePicker(QWidget* parent)
    : QWidget(parent), m_inputDatePicker(new QDateEdit), m_calendarDatePicker(new QCalendarWidget),
      m_date(QDateTime::currentDateTime()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inputDatePicker);
    layout->addWidget(m_calendarDatePicker);
    m_inputDatePicker->setFont(NSFont::systemFont(12));
    m_inputDatePicker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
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
    connect(m_calendarDatePicker, &QCalendarWidget::clicked, this, [this](QDate) {
        if (!m_assigning) calendarDatePickerValueChanged();
    });
}

void LinkedDatePicker::setDate(const QDateTime& date) {
    m_date = date;
    m_assigning = true;
    m_calendarDatePicker->setSelectedDate(date.date());
    m_inputDatePicker->setDate(date.date());
    m_assigning = false;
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
