#pragma once
// What an assistive technology finds in the shown windows: the interactive elements of their
// accessibility trees (QAccessible) that it could not name; and what a keyboard user meets: Tab
// stops that show nothing (scroll areas) and a Tab order that jumps against the layout.
#include "AppStyle/KeyboardFocusRing.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QList>
#include <QScrollArea>
#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace AccessibilityChecks {

inline bool isInteractive(QAccessibleInterface* iface) {
    switch (iface->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default: break;
    }
    // Whatever its role, a widget the Tab key stops at is a control.
    auto* widget = qobject_cast<QWidget*>(iface->object());
    return widget && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea*>(widget);
}

// The name a screen reader speaks. A drop-down's own name on this platform is its value, so it is
// named by its accessible name or by the label that names it (the label relation).
inline QString nameOf(QAccessibleInterface* iface) {
    if (iface->role() == QAccessible::ComboBox) {
        if (auto* widget = qobject_cast<QWidget*>(iface->object()); widget && !widget->accessibleName().trimmed().isEmpty()) {
            return widget->accessibleName().trimmed();
        }
        for (const auto& relation : iface->relations(QAccessible::Label)) {
            if (relation.first && !relation.first->text(QAccessible::Name).trimmed().isEmpty()) {
                return relation.first->text(QAccessible::Name).trimmed();
            }
        }
        return {};
    }
    return iface->text(QAccessible::Name).trimmed();
}

inline QString describe(QAccessibleInterface* iface) {
    QObject* object = iface->object();
    return QStringLiteral("%1 '%2' (role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString())
        .arg(int(iface->role()));
}

inline void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80) return;
    if (iface->state().invisible) return;
    if (isInteractive(iface) && nameOf(iface).isEmpty()) unnamed << describe(iface);
    // A drop-down's own list is its value, named by the drop-down.
    if (iface->role() == QAccessible::ComboBox) return;
    for (int i = 0; i < iface->childCount(); ++i) collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// Every visible window's unnamed controls.
inline QStringList unnamedControls() {
    QStringList unnamed;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    }
    return unnamed;
}

// The window's Tab stops, in Tab order.
inline QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    int guard = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(window)) stops << w;
    }
    return stops;
}

// Tab stops of the window that are a scroll area or a scroll area's viewport: the focus would sit
// on them with nothing to show.
inline QStringList scrollAreaStops(QWidget* window) {
    QStringList found;
    for (QWidget* w : tabStops(window)) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (qobject_cast<QScrollArea*>(w) || (area && area->viewport() == w)) found << describe(QAccessible::queryAccessibleInterface(w));
    }
    return found;
}

// Steps of a Tab walk that go against the reading order of what the user sees: to a control wholly
// above the one left, or to one on the same line to its left.
inline QStringList stepsAgainstLayout(const QList<QWidget*>& walk) {
    QStringList steps;
    for (qsizetype i = 1; i < walk.size(); ++i) {
        const QWidget* from = walk[i - 1];
        const QWidget* to = walk[i];
        // A control laid over the one that holds it reads with it.
        if (from->isAncestorOf(to) || to->isAncestorOf(from)) continue;
        auto against = [](const QWidget* x, const QWidget* y) {
            const QRect a(x->mapToGlobal(QPoint(0, 0)), x->size());
            const QRect b(y->mapToGlobal(QPoint(0, 0)), y->size());
            const bool above = b.bottom() < a.top();
            const bool sameLine = b.top() <= a.bottom() && b.bottom() >= a.top();
            return above || (sameLine && b.right() < a.left());
        };
        // A step up is read in order where the two branches it joins read in order where they
        // part: from the foot of one card to the top of the card beside it.
        const QWidget* partFrom = from;
        const QWidget* partTo = to;
        while (partFrom->parentWidget() && !partFrom->parentWidget()->isAncestorOf(to)) partFrom = partFrom->parentWidget();
        while (partTo->parentWidget() && partTo->parentWidget() != partFrom->parentWidget()) partTo = partTo->parentWidget();
        if (against(from, to) && against(partFrom, partTo)) {
            const QRect a(from->mapToGlobal(QPoint(0, 0)), from->size());
            const QRect b(to->mapToGlobal(QPoint(0, 0)), to->size());
            auto where = [](const QWidget* w, QRect r) {
                return QStringLiteral("%1 '%2' \"%3\" at %4,%5")
                    .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName())
                    .arg(r.x())
                    .arg(r.y());
            };
            steps << where(from, a) + QStringLiteral(" -> ") + where(to, b);
        }
    }
    return steps;
}

// The control the keyboard is on shows it: the application's ring is round it, or it is a button
// drawing its own ring for the keys.
inline bool showsFocusRing(QWidget* control) {
    return control && (KeyboardFocusRing::ringedControl() == control || control->property("keyboardFocus").toBool());
}

}  // namespace AccessibilityChecks
