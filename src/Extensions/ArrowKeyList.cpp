#include "Extensions/ArrowKeyList.h"

#include "Platform/Scheduler.h"

#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <utility>

namespace {
// Letters typed further apart than this start a new search.
constexpr std::chrono::milliseconds kTypingPause{1000};

// The text without case and accents, so "o" finds "Österreich" and "ü" finds "Uruguay".
QString folded(const QString& text) {
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) plain += c;
    }
    return plain.toCaseFolded();
}
}  // namespace

ArrowKeyList::ArrowKeyList(QObject* parent) : QObject(parent) {}

void ArrowKeyList::setRows(const QList<QWidget*>& rows, QWidget* current) {
    const QList<QPointer<QWidget>> before = std::exchange(m_rows, {});
    const QList<Qt::FocusPolicy> policies = std::exchange(m_policies, {});
    for (const QPointer<QWidget>& row : before) {
        if (row) row->removeEventFilter(this);
    }
    for (QWidget* row : rows) {
        // A row listed before has its own policy stored; this list may have taken it away.
        const qsizetype known = before.indexOf(row);
        m_rows << row;
        m_policies << (known >= 0 ? policies[known] : row->focusPolicy());
        row->installEventFilter(this);
    }
    m_current = nullptr;
    setCurrent(current && rows.contains(current) ? current : rows.value(0));
}

void ArrowKeyList::setCurrent(QWidget* row) {
    const qsizetype at = m_rows.indexOf(row);
    if (at < 0) return;
    m_current = row;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]) m_rows[i]->setFocusPolicy(i == at ? m_policies[i] : Qt::NoFocus);
    }
}

void ArrowKeyList::moveTo(qsizetype index) {
    if (index < 0 || index >= m_rows.size() || !m_rows[index]) return;
    setCurrent(m_rows[index]);
    m_rows[index]->setFocus(Qt::TabFocusReason);
}

qsizetype ArrowKeyList::nearestToward(qsizetype at, int key) const {
    QWidget* from = m_rows.value(at);
    if (!from) return -1;
    QWidget* top = from->window();
    auto place = [top](const QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); };
    const QRect here = place(from);
    qsizetype best = -1;
    std::pair<int, int> bestScore;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i == at || !m_rows[i] || m_rows[i]->isHidden()) continue;
        const QRect there = place(m_rows[i]);
        // How far the tile lies on that side (it must lie wholly beyond this one's edge), and how
        // far out of line with this one.
        int gap = 0;
        int offLine = 0;
        switch (key) {
        case Qt::Key_Left: gap = here.left() - there.right(); offLine = std::abs(there.center().y() - here.center().y()); break;
        case Qt::Key_Right: gap = there.left() - here.right(); offLine = std::abs(there.center().y() - here.center().y()); break;
        case Qt::Key_Up: gap = here.top() - there.bottom(); offLine = std::abs(there.center().x() - here.center().x()); break;
        default: gap = there.top() - here.bottom(); offLine = std::abs(there.center().x() - here.center().x()); break;
        }
        if (gap <= 0) continue;
        const std::pair<int, int> score{gap, offLine};
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

qsizetype ArrowKeyList::firstStartingWith(const QString& wanted, qsizetype from) const {
    const qsizetype count = m_rows.size();
    for (qsizetype step = 0; step < count; ++step) {
        const qsizetype i = (from + step) % count;
        if (m_rows[i] && folded(rowText(m_rows[i])).startsWith(wanted)) return i;
    }
    return -1;
}

bool ArrowKeyList::typeAhead(const QString& typed, qsizetype here) {
    if (!rowText || typed.isEmpty() || m_rows.isEmpty()) return false;
    const std::chrono::milliseconds now = Platform::Scheduler::instance().now();
    const bool goingOn = m_lastTyped && now - *m_lastTyped < kTypingPause && !m_typed.isEmpty();
    m_lastTyped = now;
    const QString letter = folded(typed);
    // The same letter again and again steps on from row to row; other letters typed on make the
    // beginning longer, which the current row keeps as long as it matches.
    const QString longer = goingOn ? m_typed + letter : QString();
    const bool sameLetter = goingOn && longer.count(letter) * letter.size() == longer.size();
    if (goingOn && !sameLetter) {
        if (const qsizetype at = firstStartingWith(longer, here); at >= 0) {
            m_typed = longer;
            moveTo(at);
            return true;
        }
    }
    // A new beginning, the same letter again, or one no row goes on with: the next row after the
    // current one that starts with the letter.
    if (const qsizetype at = firstStartingWith(letter, here + 1); at >= 0) {
        m_typed = sameLetter ? longer : letter;
        moveTo(at);
        return true;
    }
    m_typed.clear();
    return true;
}

bool ArrowKeyList::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<QWidget*>(watched);
    const qsizetype at = m_rows.indexOf(row);
    if (at < 0) return false;
    if (event->type() == QEvent::FocusIn) {
        // The keys scroll the row they reach into view, as every control (KeyboardUse).
        if (row != m_current) setCurrent(row);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    if (inPlane) {
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: moveTo(nearestToward(at, key->key())); return true;
        default: break;
        }
    }
    switch (key->key()) {
    case Qt::Key_Up: moveTo(at - 1); return true;
    case Qt::Key_Down: moveTo(at + 1); return true;
    case Qt::Key_Home: moveTo(0); return true;
    case Qt::Key_End: moveTo(m_rows.size() - 1); return true;
    default: break;
    }
    const QString text = key->text();
    if (text.size() == 1 && text.at(0).isLetterOrNumber()) return typeAhead(text, at);
    return false;
}
