#pragma once
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

// A table of rows of a fixed height stacked from the top (a pairing card's history, the found
// devices of the scan sheet). Each row sits in a place of its own, as high as the row is shown, that
// holds the row at its full height: a place that opens or shuts cuts its row off rather than
// squeezing it, and a row that slides moves sideways inside it. A row's place is left out of what
// assistive technologies are shown: the rows read as the table's own.
class RowTable : public QWidget {
    Q_OBJECT
public:
    // A row slides in or out over this time.
    static constexpr std::chrono::milliseconds kAnimationTime{300};

    explicit RowTable(QWidget* parent = nullptr);

    // The owner's data source: the view of the row that is inserted at `row` (made by the owner,
    // already showing its entry).
    std::function<QWidget*(int row)> viewForRow;
    // The owner's reload: every row shown again from the owner's list.
    std::function<void()> reloadData;

    // The rows shown, a row sliding out not counted, top to bottom.
    int numberOfRows() const;
    QWidget* rowView(int row) const;
    // Adds `view` as the last row at once.
    void appendRow(QWidget* view);
    // Takes `view`'s row away at once (it is deleted once the event being handled is over, as it may
    // be what sent it).
    void removeRow(QWidget* view);
    // The place holding `view`: it moves and changes its height as rows come and go.
    static QWidget* placeOf(const QWidget* view);
    // A row slides in or out now.
    bool rowsSliding() const;

    // The table's one animated change, over 0.3 s on the application's clock: with `removeIndex`
    // the row there slides out to the left while its place shuts and the rows below move up into
    // it, then it goes (`insertIndex` is then not used); otherwise, with `insertIndex`, the owner's
    // view for that row slides in from the right, moving left into place, while its place opens
    // and the rows below move down; with neither, the owner reloads the table. An index that
    // names no row (one past the last for an insertion) changes nothing and is logged.
    void updateViewWithAnimation(std::optional<int> removeIndex, std::optional<int> insertIndex);

private:
    class Place;
    QList<Place*> places() const;
    void insertPlace(int row, Place* place);

    QVBoxLayout* m_layout;
};
