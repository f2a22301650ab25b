#include "Extensions/TabOrder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QTextBrowser>
#include <QWidget>
#include <algorithm>

namespace TabOrder {

namespace {
const char* const kNeverHandedTo = "tarvoNeverHandedTo";
const char* const kLanding = "tarvoKeyboardLanding";

// A control of `container` Tab stops at (with `shownOnly`, only while shown and enabled).
bool stopsAt(const QWidget* w, const QWidget* container, const QWidget* top, bool shownOnly) {
    if (!container->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) return false;
    return !shownOnly || (w->isEnabled() && w->isVisibleTo(top));
}
}  // namespace

QList<QWidget*> stopsIn(const QWidget* container, bool shownOnly) {
    QList<QWidget*> stops;
    if (!container) return stops;
    QWidget* top = container->window();
    int guard = 0;
    for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if (stopsAt(w, container, top, shownOnly)) stops << w;
    }
    return stops;
}

void chain(const QList<QWidget*>& stops) {
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

namespace {
// Sibling a reads before sibling b: wholly above it, or beside it and to its left.
bool readsBefore(const QWidget* a, const QWidget* b) {
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    if (ra.bottom() < rb.top()) return true;
    if (rb.bottom() < ra.top()) return false;
    if (ra.left() != rb.left()) return ra.left() < rb.left();
    return ra.top() < rb.top();
}

QList<const QWidget*> pathOf(const QWidget* w) {
    QList<const QWidget*> path;
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) path.prepend(w);
    return path;
}
}  // namespace

QList<QWidget*> inReadingOrder(QList<QWidget*> stops) {
    // Compared where their branches part: the two sibling branches by where they lie in their
    // parent. Places in a scrolled part move together, so scrolling never changes the order.
    std::stable_sort(stops.begin(), stops.end(), [](const QWidget* a, const QWidget* b) {
        const QList<const QWidget*> pa = pathOf(a);
        const QList<const QWidget*> pb = pathOf(b);
        qsizetype i = 0;
        while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
        if (i == pa.size()) return i < pb.size();  // a holds b
        if (i == pb.size()) return false;
        return readsBefore(pa[i], pb[i]);
    });
    return stops;
}

bool startsNothing(const QWidget* w) {
    if (!w) return false;
    if (isLanding(w)) return true;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return false;
    // A field: Return in it sends its form.
    if (const auto* line = qobject_cast<const QLineEdit*>(w); line && !line->isReadOnly()) return false;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w); plain && !plain->isReadOnly()) return false;
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) {
        if (!text->isReadOnly()) return false;
        if (qobject_cast<const QTextBrowser*>(w) && (text->textInteractionFlags() & Qt::LinksAccessibleByKeyboard)) return false;
    }
    if (const auto* label = qobject_cast<const QLabel*>(w); label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
        return false;
    // A switch, a check box or one of several modes, whatever its class: Space and Return change it.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))) {
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::CheckBox || role == QAccessible::RadioButton || iface->state().checkable) return false;
        // A list whose records have an action Return runs (a found device's Pair, an entry's Connect).
        QAccessibleInterface* record = qobject_cast<const QAbstractItemView*>(w) && iface->childCount() > 0 ? iface->child(0) : nullptr;
        if (QAccessibleActionInterface* actions = record ? record->actionInterface() : nullptr) {
            for (const QString& name : actions->actionNames()) {
                if (actions->keyBindingsForAction(name).contains(QStringLiteral("Return"))) return false;
            }
        }
    }
    // What the pointer presses (a tile, a row) acts on the keys too.
    return !(w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

namespace {
// Inside a popup's mask shown over `holder` (not the holder's own).
bool onInnerMask(const QWidget* w, const QWidget* holder) {
    for (const QWidget* p = w->parentWidget(); p && p != holder; p = p->parentWidget()) {
        if (p->inherits("MaskView") || p->isWindow()) return true;
    }
    return false;
}

// A part of a control a press acts on (the text of a tile, of a badge that opens something).
bool inPressable(const QWidget* w, const QWidget* holder) {
    for (const QWidget* p = w->parentWidget(); p && p != holder; p = p->parentWidget()) {
        if (!startsNothing(p)) return true;
    }
    return false;
}

// The title of `holder`: its topmost shown plain text (the leftmost at that height), not inside
// `gone`.
QWidget* titleOf(const QWidget* holder, const QWidget* gone = nullptr) {
    const QWidget* top = holder->window();
    QLabel* best = nullptr;
    QPoint bestAt;
    for (QLabel* label : holder->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(top) || !label->isEnabled() || label->text().trimmed().isEmpty() || !startsNothing(label) ||
            onInnerMask(label, holder) || inPressable(label, holder) || (gone && gone->isAncestorOf(label)))
            continue;
        const QPoint at = label->mapTo(top, QPoint(0, 0));
        if (!best || at.y() < bestAt.y() || (at.y() == bestAt.y() && at.x() < bestAt.x())) {
            best = label;
            bestAt = at;
        }
    }
    return best;
}

QWidget* landed(QWidget* w) {
    if (w && !(w->focusPolicy() & Qt::TabFocus)) w->setProperty(kLanding, true);
    return w;
}
}  // namespace

QWidget* landingFor(const QWidget* gone) {
    if (!gone || gone->isWindow()) return nullptr;
    const QWidget* top = gone->window();
    for (const QWidget* holder = gone->parentWidget(); holder; holder = holder->parentWidget()) {
        if (holder == top || holder->isVisibleTo(top)) {
            QList<QWidget*> after;
            QList<QWidget*> before;
            bool past = false;
            int guard = 0;
            for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
                if (w == gone || gone->isAncestorOf(w)) {
                    past = true;
                    continue;
                }
                if (stopsAt(w, holder, top, true) && isHandedTo(w) && startsNothing(w) && !onInnerMask(w, holder)) (past ? after : before) << w;
            }
            if (!after.isEmpty()) return after.first();
            if (!before.isEmpty()) return before.last();
            if (QWidget* title = titleOf(holder, gone)) return landed(title);
        }
        if (holder == top || holder->inherits("MaskView")) break;
    }
    return nullptr;
}

QWidget* landingIn(const QWidget* holder) {
    if (!holder) return nullptr;
    for (QWidget* stop : inReadingOrder(stopsIn(holder, true))) {
        if (isHandedTo(stop) && startsNothing(stop) && !onInnerMask(stop, holder)) return stop;
    }
    return landed(titleOf(holder));
}

bool isLanding(const QWidget* w) { return w && w->property(kLanding).toBool(); }

void setNeverHandedTo(QWidget* control) {
    if (control) control->setProperty(kNeverHandedTo, true);
}

bool isHandedTo(const QWidget* control) { return control && !control->property(kNeverHandedTo).toBool(); }

}  // namespace TabOrder
