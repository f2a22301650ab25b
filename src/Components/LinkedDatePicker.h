#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>

class QDateEdit;
class QCalendarWidget;
class QTableView;

// Two pickers that always show the same date: a text-entry picker and a calendar. Whichever the user
// changes, the other follows. The owner hears once of each date typed or stepped in the text entry
// (false) and of each day picked in the calendar with a click or Return (true); moving through the
// calendar with the keys picks nothing. Dates cannot lie in the future.
//
// While it is shown it keeps the keyboard: Tab and Backtab go round its date line, the previous- and
// next-month buttons, the month and year and the day grid only. Return in the year field shows that
// year and the calendar stays open; a month or year shown keeps the selected day number, so the
// date line and Return in the grid follow what is shown. Escape closes it. Only the control that
// has the keyboard reads as focused: the day grid's days are read while the grid has it.
class LinkedDatePicker : public QWidget {
    Q_OBJECT
public:
    explicit LinkedDatePicker(QWidget* parent = nullptr);

    QDateEdit* inputDatePicker() const { return m_inputDatePicker; }
    QCalendarWidget* calendarDatePicker() const { return m_calendarDatePicker; }
    QDateTime date() const { return m_date; }
    // Shows the date in both pickers; does not call dateChanged.
    void setDate(const QDateTime& date);
    std::function<void(const QDateTime&, bool)> dateChanged;

    void inputDatePickerValueChanged();
    void calendarDatePickerValueChanged();

protected:
    // Return and Escape that neither picker took close it: the date it shows is already given.
    // Return on one of the calendar's buttons presses it instead.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyDarkLook();
    // The calendar's selection moved: both pickers show the day, the owner is not told.
    void moveTo(const QDate& day);
    // The calendar turned to another month: the same day number in it is selected.
    void followPage(int year, int month);
    void setUpKeyboard();
    QTableView* dayGrid() const;
    // The day grid is named by the month it shows.
    void nameDayGrid();
    QDateEdit* m_inputDatePicker;
    QCalendarWidget* m_calendarDatePicker;
    QDateTime m_date;
    bool m_assigning = false;
};
