#pragma once
#include "Platform/Scheduler.h"

#include <QListView>
#include <QPointer>
#include <QPersistentModelIndex>
#include <functional>
#include <optional>

class ClockAnimation;
class QLabel;
class RecordListAccessible;

// A list of records, a model's rows, each drawn by the view's delegate: only the rows in view are
// drawn, however many records there are. Assistive technologies meet a list named by its heading
// whose size is the number of records; each record at its own place, read by its own name, its
// actions (pair, connect, delete) the record's own, named with it. A record's interface follows
// its record as others come and go, so a screen reader that is behind the keys never reads one
// record by another's name or place.
//
// The list is one Tab stop, entered on the record the keyboard was last on (else the first): the
// arrows, Page Up and Page Down, Home and End walk the records, each scrolled into view, and Tab
// and Backtab leave the list from any record. Return or Space does the current record's first
// action, Delete its action "delete"; a click does the first action of the record clicked.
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
        QString id;    // what `actionTriggered` is told ("pair", "connect", "delete")
        QString name;  // as shown ("Pair", "Connect")
    };

    RecordListView(int rowHeight, QWidget* parent = nullptr);
    ~RecordListView() override;
    void setModel(QAbstractItemModel* model) override;

    // What the record at `index` offers now, its first action the one Return, Space and a click do.
    std::function<QList<Action>(const QModelIndex&)> actionsOf;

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

    // Record `row` slides in from the right into its place (the others stay where they are).
    void slideIn(int row);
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
};
