#pragma once
// What an assistive technology finds in the shown windows: the interactive elements of their
// accessibility trees (QAccessible) that it could not name.
#include <QAbstractScrollArea>
#include <QAccessible>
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

}  // namespace AccessibilityChecks
