#pragma once
#include "Components/ListActions.h"
#include "Platform/Scheduler.h"

#include <QListView>
#include <QPointer>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <functional>
#include <optional>

class ClockAnimation;
class QLabel;
class RecordListAccessible;

// A list of records, a model's rows, each drawn by the view's delegate: only the rows in view are
// drawn, however many records there are (registered products, found devices, a pairing history,
// Autofill's products). Assistive technologies meet a list named by its heading (or its own
// accessible name) whose size is the number of records, a table of one column; each record at its
// own place, read by its own name (Qt::AccessibleTextRole, else Qt::DisplayRole) at every moment;
// its actions (pair, connect, delete, tick) the record's own, each read named with the record
// ("Delete: Laptop 004"). A record's interface follows its record as others come and go, so a
// screen reader that is behind the keys never reads one record by another's name or place.
//
// The list is one Tab stop, entered on the record the keyboard was last on (else the first): the
// arrows, Page Up and Page Down, Home and End walk the records, each scrolled into view, and Tab
// and Backtab leave the list from any record. An action's key runs it on the current record;
// where the list picks (setPicks), Return or Space does the current record's first action and a
// click the first action of the record clicked. Where the record's actions have buttons the
// delegate paints, a click does the action whose button is clicked (pressed and released on it,
// as a button is). When the record the keyboard is on goes, it lands on the record that took its
// place (after the last, on the new last), in view.
class RecordListView : public QListView {
    Q_OBJECT
public:
    // A record that is busy (its work under way) is drawn with a turning spinner (busyFrame).
    static constexpr int BusyRole = Qt::UserRole + 100;
    // A row slides in over this time.
    static constexpr int kSlideMs = 300;
    // The spinner's frames: one turn per 0.8 s.
    static constexpr int kBusyFrames = 8;
    static constexpr int kBusyFrameMs = 100;

    struct Action {
        QString id;       // what `actionTriggered` is told, the accessible action's name ("pair", "delete")
        QString name;     // as shown ("Pair", "Delete")
        QRect button = {};  // where the delegate paints its button, in the record's rectangle (empty: none)
        int key = 0;      // the key that runs it on the current record (0: none)
        QString reading = {};  // what a screen reader reads for it; empty: the name with the record's
    };
    // Where a record entered by Tab is out of view (the wheel moved the list since).
    enum class OutOfViewEntry {
        bringIntoView,  // the record the keyboard was on is scrolled into view
        firstInView,    // the first record shown whole takes the keyboard
    };

    RecordListView(int rowHeight, QWidget* parent = nullptr);
    ~RecordListView() override;
    void setModel(QAbstractItemModel* model) override;

    // What the record at `index` offers now; where the list picks, its first action is the one
    // Return, Space and a click do.
    std::function<QList<Action>(const QModelIndex&)> actionsOf;

    // Return, Space and a click on a record without buttons do its first action (a found device
    // paired, an entry connected); otherwise they start nothing and only the actions' keys run them.
    void setPicks(bool picks) { m_picks = picks; }
    bool picks() const { return m_picks; }
    void setOutOfViewEntry(OutOfViewEntry entry) { m_outOfViewEntry = entry; }
    // The list and its records drawn on `ground` (an item view otherwise paints its own light base).
    void setGround(const QColor& ground);
    // The key the keyboard does the first keyed action of the record at `index` with; 0: none.
    int firstActionKey(const QModelIndex& index) const;

    // The list reads as `heading` reads (its own accessible name when it has one).
    void setHeading(QLabel* heading);
    QString heading() const;
    int rowHeight() const { return m_rowHeight; }
    int count() const;
    // The record the keyboard is on or was last on; -1 when there are none.
    int currentRow() const;
    // The keyboard on record `row`, scrolled into view.
    void setCurrentRow(int row);
    // Where record `row` is drawn in the viewport.
    QRect rowRect(int row) const;
    // The record under the resting pointer.
    QModelIndex hoveredIndex() const { return m_hovered; }
    // Does `id` for `index` as the user would: only an action the record offers now.
    bool trigger(const QModelIndex& index, const QString& id);
    // The action whose button is at `pos` (in the viewport) on the record there; empty when none.
    QString actionAt(const QPoint& pos, QModelIndex* index = nullptr) const;
    // Where the button of action `id` of the record at `index` is drawn in the viewport; empty when
    // the record offers no such button now.
    QRect buttonRect(const QModelIndex& index, const QString& id) const;

    // Record `row` slides in from the right into its place (the others stay where they are).
    void slideIn(int row);
    // Record `row` is about to go: as it is drawn now it slides out to the left while the records
    // below it move up into its place. Called before the model removes the row. Nothing in the
    // list can be clicked while it slides.
    void slideOut(int row);
    // Where the record sliding out is drawn now, in the viewport; empty when none is.
    QRect leavingRect() const { return m_leaving.isNull() ? QRect() : QRect(m_leavingAt + QPoint(m_leavingOffset, 0), m_leaving.deviceIndependentSize().toSize()); }
    bool sliding() const;
    // How far record `index` is drawn from its place now (a slide).
    QPoint displacement(const QModelIndex& index) const;
    // The frame of the busy spinner to draw now.
    int busyFrame() const { return m_busyFrame; }

signals:
    void actionTriggered(const QModelIndex& index, const QString& id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class RecordListAccessible;
    void setHovered(const QModelIndex& index);
    void tellFocus();
    // The spinner turns while a busy record is in view: only those rows are drawn again.
    void armBusyTick();
    void busyTick();
    QModelIndexList shownIndexes() const;

    int m_rowHeight;
    QPointer<QLabel> m_heading;
    QPersistentModelIndex m_hovered;
    RecordListAccessible* m_accessible = nullptr;
    QList<QMetaObject::Connection> m_modelLinks;
    int m_busyFrame = 0;
    std::optional<Platform::Scheduler::TimerId> m_busyTimer;
    // Sliding in: the record and how far it is still to the right.
    QPersistentModelIndex m_slidingIn;
    int m_slideInOffset = 0;
    QPointer<ClockAnimation> m_slideIn;
    // Sliding out: the record's picture, where it stood and how far it has gone to the left; the
    // records from m_closingFrom on stand m_closeOffset lower.
    QPixmap m_leaving;
    QPoint m_leavingAt;
    int m_leavingOffset = 0;
    int m_closingFrom = -1;
    int m_closeOffset = 0;
    QPointer<ClockAnimation> m_slideOut;
    // A press on an action's button, run when released on the same button.
    QPersistentModelIndex m_pressed;
    QString m_pressedAction;
    RemovalLanding m_landing;
    bool m_picks = true;
    OutOfViewEntry m_outOfViewEntry = OutOfViewEntry::bringIntoView;
};
