/*
 * Stacks row views from the top in a vertical layout that ends in a stretch, each view wrapped in
 * a Place that can open or shut around it. The layout is the only record of the rows: a row number
 * is a position among the places not sliding out, worked out afresh on each call, and can differ
 * from the layout index. An animated removal therefore lowers the row count at once, while its
 * place stays in the layout until the slide ends.
 */
#include "Components/RowTable.h"

#include "Components/ClockAnimation.h"
#include "Components/RowPlace.h"
#include "Extensions/ViewAccessibility.h"
#include "Stability/Logger.h"

#include <QPointer>
#include <QVBoxLayout>

class RowTable::Place : public RowPlace {
public:
    // The view's minimum height is read as the place is made, so the owner has to set it before
    // handing the view over.
    explicit Place(QWidget* view, QWidget* parent) : RowPlace(view, view->minimumHeight(), parent) { ViewAccessibility::setPassThrough(this); }
    bool leaving() const { return m_leaving; }
    bool sliding() const { return m_slide && m_slide->isRunning(); }

    // Slides the row in from the right while the place opens, or out to the left while it shuts;
    // a place that has shut goes with its row.
    void slide(bool in) {
        // An earlier slide is ended first, so that two animations never drive one place; m_leaving
        // changes only after that.
        if (m_slide) {
            m_slide->finish();
            delete m_slide.data();
        }
        m_leaving = !in;
        // At progress 0.25 a row coming in is shown by 0.25 and one going out by 0.75.
        const auto step = [this, in](double progress) { setShown(in ? progress : 1.0 - progress, in ? 1 : -1); };
        const auto finished = [this] {
            if (!m_leaving) return;
            hide();
            deleteLater();
        };
        m_slide = new ClockAnimation(kAnimationTime, QEasingCurve(QEasingCurve::InOutQuad), step, finished, this);
        m_slide->start();
    }

private:
    bool m_leaving = false;
    QPointer<ClockAnimation> m_slide;
};

RowTable::RowTable(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

QList<RowTable::Place*> RowTable::places() const {
    QList<Place*> out;
    for (int i = 0; i < m_layout->count(); ++i) {
        // The stretch has no widget, so the cast gives null and it is skipped.
        auto* place = dynamic_cast<Place*>(m_layout->itemAt(i)->widget());
        if (place && !place->leaving()) out << place;
    }
    return out;
}

int RowTable::numberOfRows() const { return int(places().size()); }

QWidget* RowTable::rowView(int row) const {
    const QList<Place*> shown = places();
    return row >= 0 && row < shown.size() ? shown[row]->view() : nullptr;
}

QWidget* RowTable::placeOf(const QWidget* view) { return view ? dynamic_cast<Place*>(view->parentWidget()) : nullptr; }

// With A, B sliding out, and C, row 1 is C at layout index 2, so an insertion at 1 lands between B
// and C.
void RowTable::insertPlace(int row, Place* place) {
    const QList<Place*> shown = places();
    // Above the row now at that index, else below every row shown (one still sliding out
    // included), above the stretch.
    const int at = row < shown.size() ? m_layout->indexOf(shown[row]) : m_layout->count() - 1;
    m_layout->insertWidget(at, place);
}

void RowTable::appendRow(QWidget* view) { insertPlace(numberOfRows(), new Place(view, this)); }

void RowTable::removeRow(QWidget* view) {
    auto* gone = dynamic_cast<Place*>(placeOf(view));
    // placeOf also finds places of other tables; those are left alone.
    if (!gone || gone->parentWidget() != this) return;
    m_layout->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
}

bool RowTable::rowsSliding() const {
    for (int i = 0; i < m_layout->count(); ++i) {
        auto* place = dynamic_cast<Place*>(m_layout->itemAt(i)->widget());
        // Places sliding out count here, unlike in places(); one that has shut is hidden and no
        // longer counts, even before its deletion.
        if (place && place->sliding() && !place->isHidden()) return true;
    }
    return false;
}

void RowTable::updateViewWithAnimation(std::optional<int> removeIndex, std::optional<int> insertIndex) {
    const int rows = numberOfRows();
    if (removeIndex) {
        if (*removeIndex < 0 || *removeIndex >= rows) {
            Logger::error(QStringLiteral("row table: no row %1 to remove of %2").arg(*removeIndex).arg(rows));
            return;
        }
        places()[*removeIndex]->slide(false);
        return;
    }
    if (insertIndex) {
        // Inserting at the row count is allowed and appends: with 3 rows, 3 is valid here but not
        // for a removal.
        if (*insertIndex < 0 || *insertIndex > rows) {
            Logger::error(QStringLiteral("row table: no row %1 to insert at of %2").arg(*insertIndex).arg(rows));
            return;
        }
        QWidget* view = viewForRow ? viewForRow(*insertIndex) : nullptr;
        if (!view) {
            Logger::error(QStringLiteral("row table: no view for row %1").arg(*insertIndex));
            return;
        }
        auto* place = new Place(view, this);
        insertPlace(*insertIndex, place);
        // The place takes the table's width now, so the row starts just beyond the right edge.
        m_layout->activate();
        place->slide(true);
        return;
    }
    if (reloadData) reloadData();
}
