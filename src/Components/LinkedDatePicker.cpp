#include "Components/LinkedDatePicker.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/TabOrder.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const char* const kDateLine = "linkedDateLine";
const char* const kDayGrid = "linkedDayGrid";

// The date line reads as the text field it looks like: its value and its text are the date shown
// ("2026-12-15"); read as a spin button its value would be a number, which a date has none of.
class DateLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DateLineAccessible(QDateEdit* line) : QAccessibleWidget(line, QAccessible::EditableText) {}
    QDateEdit* line() const { return static_cast<QDateEdit*>(widget()); }
    QLineEdit* edit() const { return line()->findChild<QLineEdit*>(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return line()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !line()->isReadOnly();
        s.readOnly = line()->isReadOnly();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Its text, caret and selection are those of the field inside it.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        QLineEdit* e = edit();
        if (index != 0 || !e || !e->hasSelectedText()) return;
        *start = e->selectionStart();
        *end = *start + int(e->selectedText().size());
    }
    int selectionCount() const override { return edit() && edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        if (QLineEdit* e = edit()) e->deselect();
    }
    void setSelection(int, int start, int end) override {
        if (QLineEdit* e = edit()) e->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit() ? edit()->cursorPosition() : 0; }
    void setCursorPosition(int position) override {
        if (QLineEdit* e = edit()) e->setCursorPosition(position);
    }
    QString text(int start, int end) const override { return line()->text().mid(start, end - start); }
    int characterCount() const override { return int(line()->text().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// The day grid while the keyboard is elsewhere (on the date line or the month bar): read as the
// month it shows, without its days, as none of them is where the keyboard is (Qt reads the grid's
// current day as focused whether the grid has the keyboard or not). Qt's own notice that the
// current day moved (a month picked from the month menu moves it) names a day of the grid: asked
// for while the grid rests, that day is the control that has the keyboard, so only that control is
// ever announced as focused. With the keyboard the grid is Qt's table again, its days and all.
class RestingDayGridAccessible : public QAccessibleWidget {
public:
    explicit RestingDayGridAccessible(QWidget* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int index) const override {
        QWidget* keyboard = QApplication::focusWidget();
        return index >= 0 && keyboard && keyboard != widget() ? QAccessible::queryAccessibleInterface(keyboard) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* pickerAccessible(const QString&, QObject* object) {
    if (auto* line = qobject_cast<QDateEdit*>(object); line && line->property(kDateLine).toBool()) return new DateLineAccessible(line);
    auto* grid = qobject_cast<QTableView*>(object);
    if (grid && grid->property(kDayGrid).toBool() && !grid->hasFocus()) return new RestingDayGridAccessible(grid);
    return nullptr;
}

// The grid is read anew as it takes or gives up the keyboard.
void forgetAccessible(QWidget* grid) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(grid)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
} // namespace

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
    connect(m_calendarDatePicker, &QCalendarWidget::clicked, this, [this] { calendarDatePickerValueChanged(); });
    connect(m_calendarDatePicker, &QCalendarWidget::activated, this, [this] { calendarDatePickerValueChanged(); });
    connect(m_calendarDatePicker, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        if (!m_assigning) followPage(year, month);
        nameDayGrid();
    });
    applyDarkLook();
    setUpKeyboard();
}

void LinkedDatePicker::setUpKeyboard() {
    // The month bar's buttons are Tab stops like the day grid; Tab leaves the grid rather than
    // walking its days (the arrows do that).
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton", "qt_calendar_nextmonth"}) {
        if (auto* button = m_calendarDatePicker->findChild<QToolButton*>(QLatin1String(name))) button->setFocusPolicy(Qt::StrongFocus);
    }
    if (auto* days = m_calendarDatePicker->findChild<QTableView*>()) {
        days->setTabKeyNavigation(false);
        days->setProperty(kDayGrid, true);
        days->installEventFilter(this);
    }
    if (auto* year = m_calendarDatePicker->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"))) year->installEventFilter(this);
    static const bool pickerFactory = [] {
        QAccessible::installFactory(pickerAccessible);
        return true;
    }();
    (void)pickerFactory;
    m_inputDatePicker->setProperty(kDateLine, true);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(m_inputDatePicker); made && !dynamic_cast<DateLineAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    if (QTableView* days = dayGrid()) forgetAccessible(days);
    // The buttons that show only an arrow, the year field, the date line and the calendar are named
    // for screen readers by what they are, whatever date the owner chooses with them; the day grid
    // is named by the month it shows.
    const struct {
        QWidget* control;
        const char* key;
    } names[] = {
        {m_calendarDatePicker->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")), "Previous month"},
        {m_calendarDatePicker->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")), "Next month"},
        {m_inputDatePicker, "Date"},
        {m_calendarDatePicker, "Calendar"},
        {m_calendarDatePicker->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")), "Year"},
    };
    for (const auto& n : names) {
        if (n.control) LocalizedKey::setAccessibleNameLocalizedKey(n.control, QString::fromLatin1(n.key));
    }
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
    nameDayGrid();
}

QTableView* LinkedDatePicker::dayGrid() const { return m_calendarDatePicker->findChild<QTableView*>(); }

void LinkedDatePicker::nameDayGrid() {
    QTableView* days = dayGrid();
    if (!days) return;
    // Named by the month and year it shows, in the picker's language: "December 2026".
    const QLocale locale = m_calendarDatePicker->locale();
    const QString month = locale.standaloneMonthName(m_calendarDatePicker->monthShown());
    days->setAccessibleName(month + QLatin1Char(' ') + QString::number(m_calendarDatePicker->yearShown()));
}

void LinkedDatePicker::moveTo(const QDate& day) {
    if (!day.isValid()) return;
    setDate(QDateTime(day, m_date.time()));
}

void LinkedDatePicker::followPage(int year, int month) {
    const QDate selected = m_calendarDatePicker->selectedDate();
    if (!selected.isValid() || (selected.year() == year && selected.month() == month)) return;
    const QDate first(year, month, 1);
    if (!first.isValid()) return;
    QDate day(year, month, std::min(selected.day(), first.daysInMonth()));
    day = std::clamp(day, m_calendarDatePicker->minimumDate(), m_calendarDatePicker->maximumDate());
    moveTo(day);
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
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && plain) {
        // The month bar's button the keyboard is on is pressed, as Space does; the month opens its list.
        if (auto* button = qobject_cast<QToolButton*>(focusWidget()); button && isAncestorOf(button)) {
            event->accept();
            if (button->menu()) button->showMenu();
            else button->click();
            return;
        }
    }
    if ((key == Qt::Key_Escape || enter) && plain) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LinkedDatePicker::focusNextPrevChild(bool next) {
    if (!isVisible()) return QWidget::focusNextPrevChild(next);
    // Round the picker's own controls only, while it stands over the sheet.
    const QList<QWidget*> stops = TabOrder::inReadingOrder(TabOrder::stopsIn(this, true));
    if (stops.isEmpty()) return QWidget::focusNextPrevChild(next);
    QWidget* focus = focusWidget();
    qsizetype at = stops.indexOf(focus);
    for (qsizetype i = 0; at < 0 && focus && i < stops.size(); ++i) {
        if (stops[i]->isAncestorOf(focus) || focus->isAncestorOf(stops[i])) at = i;
    }
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LinkedDatePicker::eventFilter(QObject* watched, QEvent* event) {
    // Before the grid's own handling (and Qt's focus notice that follows it): the grid is read as
    // it now is, with the keyboard or without.
    if (watched == dayGrid() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) forgetAccessible(dayGrid());
    // Return in the year field shows that year, as leaving the field does; the calendar stays open
    // with the keyboard on the year.
    auto* year = qobject_cast<QSpinBox*>(watched);
    if (year && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            year->interpretText();
            auto* button = m_calendarDatePicker->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
            // The calendar ends the year's editing when the field gives up the keyboard.
            if (button) {
                button->show();
                button->setFocus(Qt::TabFocusReason);
            }
            if (year->isVisible()) emit year->editingFinished();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
