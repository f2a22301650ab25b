#include "common/View/MaskView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/TabOrder.h"
#include "common/View/SheetKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <vector>

namespace {

const char* const kLeftByEscape = "tarvoLeftByEscape";

bool takesText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// The masks holding the keyboard, in the order they were shown: one watcher for the application sees every focus change and sends one that lands under the
// topmost mask of its window back onto that mask.
class FocusKeeper : public QObject {
public:
    static FocusKeeper& shared() {
        static FocusKeeper* keeper = [] {
            auto* k = new FocusKeeper;
            k->setParent(qApp);
            qApp->installEventFilter(k);
            return k;
        }();
        return *keeper;
    }

    void hold(MaskView* mask) {
        drop(mask);
        m_holders.emplace_back(mask);
    }
    void drop(MaskView* mask) {
        std::erase_if(m_holders, [mask](const QPointer<MaskView>& m) { return !m || m == mask; });
    }
    MaskView* topOf(const QWidget* window) const {
        for (auto it = m_holders.rbegin(); it != m_holders.rend(); ++it) {
            if (*it && (*it)->isVisible() && (*it)->window() == window) return *it;
        }
        return nullptr;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            // The last key pressed on the topmost popup: Escape leaves it by its way out, however it
            // closes (at once, or after its fade).
            auto* widget = static_cast<QWidget*>(watched);
            if (MaskView* top = widget->isWindow() ? nullptr : topOf(widget->window()); top && (top == widget || top->isAncestorOf(widget)))
                top->setProperty(kLeftByEscape, static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape);
            return false;
        }
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) return false;
        MaskView* top = topOf(widget->window());
        if (!top || top == widget || top->isAncestorOf(widget)) return false;
        // A control under the mask never keeps the keyboard: it goes back onto the mask, and the
        // control is not told it had it. The window is still moving the keyboard: the move back is
        // made from the event loop, if the keyboard is still under the mask then.
        QMetaObject::invokeMethod(top, "takeFocusBack", Qt::QueuedConnection);
        return true;
    }

private:
    std::vector<QPointer<MaskView>> m_holders;
};
}  // namespace

MaskView::MaskView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MaskView"));
    setGeometry(frame);
    setAttribute(Qt::WA_NoMousePropagation, false);
    if (parent) parent->installEventFilter(this);
    // Where the keyboard is while the popup is being made: a popup that gives its own field the
    // keyboard as it shows has it inside the mask before the mask itself is shown.
    if (parent) {
        m_openedFrom = parent->window()->focusWidget();
        m_openedByKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
    }
}

MaskView::~MaskView() {
    if (m_holdsFocus) FocusKeeper::shared().drop(this);
}

bool MaskView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void MaskView::setDimColor(const QColor& colour) {
    m_dimColor = colour;
    update();
}

// A control on this mask, not on a mask shown over it from inside.
static bool ownedBy(const MaskView* mask, const QWidget* widget) {
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w == mask) return true;
        if (qobject_cast<const MaskView*>(w)) return false;
    }
    return false;
}

QList<QWidget*> MaskView::tabStops() const {
    QList<QWidget*> stops = TabOrder::stopsIn(this, true);
    stops.removeIf([this](QWidget* w) { return !ownedBy(this, w); });
    return TabOrder::inReadingOrder(stops);
}

// The popup shown on `mask` when it has a name to be read by.
static QWidget* namedPopup(const MaskView* mask) {
    for (QObject* child : mask->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisible() || qobject_cast<MaskView*>(w)) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface && !iface->text(QAccessible::Name).trimmed().isEmpty()) return w;
    }
    return nullptr;
}

void MaskView::takeFocusBack() {
    if (!m_holdsFocus || !isVisible() || FocusKeeper::shared().topOf(window()) != this) return;
    QWidget* focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus)) return;
    const QList<QWidget*> stops = tabStops();
    QWidget* target = nullptr;
    for (QWidget* w : stops) {
        if (takesText(w)) {
            target = w;
            break;
        }
    }
    for (QWidget* w : stops) {
        if (target) break;
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->isDefault()) target = button;
    }
    if (!target && !stops.isEmpty()) target = stops.first();
    // Nothing to stop at (a passing message): the keyboard is on the message, read by its name,
    // and the mask keeps the keys from what it covers; only a popup with no name leaves it on the mask.
    if (!target) target = namedPopup(this);
    if (!target) target = this;
    target->setFocus(m_returnByKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason);
}

bool MaskView::focusNextPrevChild(bool next) {
    if (!m_holdsFocus) {
        const bool moved = QWidget::focusNextPrevChild(next);
        // Hidden with the keyboard on it: the window passes the keyboard on from here, to where the
        // hand-back still to come may take it from.
        if (m_handBackDue) m_windowsPick = window()->focusWidget();
        return moved;
    }
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) return true;
    QWidget* focus = window()->focusWidget();
    // The stop the keyboard is on, else the one holding the control that has it.
    qsizetype at = stops.indexOf(focus);
    for (qsizetype i = 0; at < 0 && i < stops.size(); ++i) {
        if (stops[i]->isAncestorOf(focus)) at = i;
    }
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MaskView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_holdsFocus || (!enter && !escape) || modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Taken here either way: a mask under this one never acts on it.
    event->accept();
    QAbstractButton* target = nullptr;
    if (enter) {
        if (auto* focused = qobject_cast<QAbstractButton*>(window()->focusWidget()); focused && ownedBy(this, focused))
            target = focused;  // a button waiting or refusing takes it, to do nothing
        else
            target = SheetKeys::defaultButton(this);
    } else {
        target = SheetKeys::cancelButton(this);
    }
    if (target && RefusingButton::takesPresses(target)) target->click();
}

void MaskView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window coming back from the tray or a minimise shows the mask again: it still holds.
    if (event->spontaneous() || m_holdsFocus || m_allowedEventMask != 0) return;
    m_holdsFocus = true;
    FocusKeeper& keeper = FocusKeeper::shared();
    keeper.hold(this);
    QWidget* focus = window()->focusWidget();
    if (focus && focus != this && !isAncestorOf(focus)) {
        m_returnFocus = focus;
        // Told by the application-wide ring, which has seen every move since the start.
        m_returnByKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
        for (QWidget* w = focus; w; w = w->parentWidget()) {
            if (auto* under = qobject_cast<MaskView*>(w); under && under != this) {
                m_handedOverReturn = under->m_holdsFocus ? under->m_returnFocus : nullptr;
                break;
            }
        }
    } else {
        m_returnFocus = m_openedFrom && !isAncestorOf(m_openedFrom) ? m_openedFrom.data() : nullptr;
        m_returnByKeyboard = m_openedByKeyboard;
    }
    // The popup's controls show after the mask: the keyboard goes onto them once they are there.
    QMetaObject::invokeMethod(this, "takeFocusBack", Qt::QueuedConnection);
}

void MaskView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden by the window system (a minimise): it still holds, and gets the keyboard back on show.
    if (event->spontaneous() || !m_holdsFocus) return;
    noteHowLeft();
    if (!stopHolding()) return;
    // The window is still hiding the mask and its controls, and passes the keyboard on once they are
    // hidden: the keyboard goes back from the event loop, and only if it is then still where the
    // hide left it (a control the application gave it meanwhile keeps it).
    m_handBackDue = true;
    m_windowsPick = nullptr;
    QMetaObject::invokeMethod(this, [this] {
        if (!m_handBackDue) return;
        m_handBackDue = false;
        QWidget* focus = window()->focusWidget();
        const bool leftByHide = !focus || focus == this || isAncestorOf(focus) || focus == m_windowsPick;
        m_windowsPick = nullptr;
        if (leftByHide && !m_holdsFocus) handBack();
    }, Qt::QueuedConnection);
}

bool MaskView::stopHolding() {
    m_holdsFocus = false;
    FocusKeeper::shared().drop(this);
    QWidget* focus = window()->focusWidget();
    // The keyboard is elsewhere already: it stays there.
    return !focus || focus == this || isAncestorOf(focus);
}

void MaskView::noteHowLeft() {
    QWidget* focus = window()->focusWidget();
    m_leftByWayOut = property(kLeftByEscape).toBool() || (focus && ownedBy(this, focus) && SheetKeys::isCancelButton(focus));
}

bool MaskView::leftByWayOut(const QWidget* w) {
    if (!w) return false;
    if (SheetKeys::isCancelButton(w->window()->focusWidget())) return true;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<const MaskView*>(p)) return p->property(kLeftByEscape).toBool();
    }
    return false;
}

bool MaskView::holdsKeyboard(const QWidget* window) { return window && FocusKeeper::shared().topOf(window) != nullptr; }

void MaskView::releaseFocus() {
    if (!m_holdsFocus) return;
    noteHowLeft();
    m_handBackDue = false;
    if (stopHolding()) handBack();
}

void MaskView::handBack() {
    QWidget* focus = window()->focusWidget();
    QWidget* back = m_returnFocus;
    m_returnFocus = nullptr;
    // The sheet it came from has gone with its controls: back to where that sheet came from.
    if ((!back || !back->isVisible()) && m_handedOverReturn && m_handedOverReturn->isVisible()) back = m_handedOverReturn;
    m_handedOverReturn = nullptr;
    const bool wayOut = m_leftByWayOut;
    m_leftByWayOut = false;
    const Qt::FocusReason reason = m_returnByKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason;
    if (wayOut && back && back->isVisible() && back->isEnabled() && back->window() == window()) {
        // Back as the keyboard reached it, so it shows the ring it had (buttons that draw their
        // own ring draw it for the keys' reasons only).
        back->setFocus(reason);
        return;
    }
    // Closed by what it did (signed in, saved, deleted), or the control it came from is gone: the
    // keyboard lands nearest that control where a second Return starts nothing (the list, the
    // card's or page's title), else on such a place of what the window shows now, never nowhere.
    if (m_returnByKeyboard || (back && back->isVisible())) {
        // A place that starts nothing itself (the keyboard was landed there before) keeps it.
        QWidget* near = back && back->window() == window()
                            ? (back->isVisible() && TabOrder::startsNothing(back) ? back : TabOrder::landingFor(back))
                            : nullptr;
        if (!near || near == this || isAncestorOf(near)) near = TabOrder::landingIn(window());
        if (near && near != this && !isAncestorOf(near)) {
            near->setFocus(reason);
            return;
        }
    }
    if (focus) focus->clearFocus();
}

void MaskView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_dimColor);
}

bool MaskView::admits(Qt::MouseButton button) const {
    if (button == Qt::LeftButton) return m_allowedEventMask & kLeftMouseDown;
    if (button == Qt::RightButton) return m_allowedEventMask & kRightMouseDown;
    return false;
}

void MaskView::mousePressEvent(QMouseEvent* event) {
    if (admits(event->button())) event->ignore();
    else event->accept();
}

void MaskView::mouseReleaseEvent(QMouseEvent* event) {
    if (admits(event->button())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton && clicked) clicked(event->position().toPoint());
}

void MaskView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
