#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class ClockAnimation;
class QScrollArea;

// The document of a scroll area that shows a column of entries, each in a row of one height,
// however many there are: it makes row widgets only for the entries in view (and the one below),
// and gives each row the entry it stands for as the list scrolls, so its cost follows what it
// shows, not what it holds. A row keeps its entry while it has the keyboard, scrolled away or not.
//
// The keyboard walks the entries as if every row were there: Tab and Down go to the next entry's
// control, Backtab and Up to the one before, Home and End to the first and the last, each scrolled
// into view; Tab past the last entry (Backtab before the first) leaves the list. The rows' controls
// are chained once, in the order of their entries, as the rows are made or given other entries.
// As one Tab stop (setOneTabStop), the list is entered on its current entry (the one the keyboard
// was last on, else the first) and Tab leaves it at once; the arrows, Page Up and Down, Home and End
// still walk its entries.
// A row may hold several controls (keyStopsOf): Tab and Backtab go through them in their order before
// the next entry's, the arrows go to the next entry's first control. A row the owner keeps (keepEntry:
// one whose work is under way) keeps its entry however far the list scrolls.
class RowPool : public QWidget {
    Q_OBJECT
public:
    // Becomes `area`'s document.
    RowPool(QScrollArea* area, int rowHeight);

    // The owner's rows: a new row (a child of `parent`), what a row shows for entry `index`, and the
    // control of a row that Tab and the arrows go to (null: the row takes no keyboard).
    std::function<QWidget*(QWidget* parent)> makeRow;
    std::function<void(QWidget* row, int index)> fillRow;
    std::function<QWidget*(QWidget* row)> keyStopOf;
    // In place of keyStopOf, for rows of several controls: a row's controls in their Tab order.
    std::function<QList<QWidget*>(QWidget* row)> keyStopsOf;
    // Entry `index`'s row keeps its entry while it is out of view (null: only the keyboard's row).
    std::function<bool(int index)> keepEntry;

    // A row slides in or out over this time.
    static constexpr int kSlideMs = 300;

    // Shown alone, across the list at its own height, while there are no entries (a placeholder row).
    void setEmptyView(QWidget* view);
    // The list now holds `count` entries: every row in view is filled again, or with `refillShown`
    // false only the rows given another entry (entries added at the end, the others unchanged).
    void setCount(int count, bool refillShown = true);
    // The list is one Tab stop, entered on its current entry; Tab after it goes to `next` (null:
    // where the window's order goes on).
    void setOneTabStop(QWidget* next);
    // Tab after the last entry goes to `next` (the list stays one stop per control).
    void setNextStop(QWidget* next);
    // The entry the list is entered on as one Tab stop; -1 when there are none.
    int currentEntry() const { return m_current; }
    // Entry `index`'s row slides in from the right into its place (the others stay where they are).
    void slideIn(int index);
    // Entry `index` leaves: its row slides out to the left and goes (deleted) while the rows below
    // move up into its place, keeping what they show; the list holds one entry less at once.
    void slideOut(int index);
    // A row slides in or out now.
    bool sliding() const;
    int count() const { return m_count; }
    int rowHeight() const { return m_rowHeight; }
    // The rows made for entries, in the order of their entries.
    QList<QWidget*> rows() const;
    // The entry `row` (or the row holding `w`) shows; -1 when none.
    int entryOf(const QWidget* w) const;
    // The row of entry `index` when one is made for it, else null.
    QWidget* rowFor(int index) const;
    // Scrolls entry `index` into view, its row made.
    void scrollTo(int index);
    // The keyboard on entry `index`'s control, scrolled into view.
    void focusEntry(int index, Qt::FocusReason reason, bool lastStop = false);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QWidget* view = nullptr;
        int entry = -1;
    };
    // Gives the rows the entries in view; `refill`: every row is filled again.
    void place(bool refill = false);
    void chainStops();
    // As one Tab stop: only the current entry's control takes the keyboard from Tab.
    void applyStopPolicies();
    void setCurrent(int entry);
    void slideStep(double progress);
    void closeStep(double progress);
    // The controls of `row`, and those the keyboard can go to now.
    QList<QWidget*> stopsOf(QWidget* row) const;
    QList<QWidget*> reachableStopsOf(QWidget* row) const;
    void fitHeight();
    Row* rowHolding(const QWidget* w);
    // The keyboard leaves the list for the stop after it (`next`) or before it; false when there is none.
    bool leave(bool next);

    QScrollArea* m_area;
    int m_rowHeight;
    int m_count = 0;
    std::vector<Row> m_rows;
    QWidget* m_emptyView = nullptr;
    bool m_oneTabStop = false;
    QPointer<QWidget> m_nextStop;
    int m_current = -1;
    // The policy each row's control had as it was made, given back to the current one.
    Qt::FocusPolicy m_stopPolicy = Qt::TabFocus;
    int m_slidingEntry = -1;
    int m_slideOffset = 0;
    QPointer<ClockAnimation> m_slide;
    // A row sliding out: the rows from entry m_closingFrom on stand m_closeOffset lower.
    QPointer<QWidget> m_leaving;
    int m_closingFrom = -1;
    int m_closeOffset = 0;
    QPointer<ClockAnimation> m_close;
};
