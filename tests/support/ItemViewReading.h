#pragma once
// A list read as a screen reader reads it over AT-SPI: the element with the keyboard (the focused
// widget's interface, or the item its list says has the focus), its name, its place among its
// list's children and the list's size and name; what the application tells (focus moves, name
// changes) heard as the accessibility bus would hear it, each focus read at the moment it is heard;
// and every name read once remembered, as libatspi's cache keeps it, so a name that changed
// without being announced is found: the cache would still read the old one.
#include "Extensions/ViewAccessibility.h"
#include "support/AccessibilityChecks.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace ItemViewReading {

// One element as read.
struct Reading {
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    // Its place among its parent's children, from 0, and their number; the parent's name.
    int place = -1;
    int size = 0;
    QString listName;
    // Its actions as read ("Delete: Parlon3, R480B2609317").
    QStringList actions;
    bool valid() const { return role != QAccessible::NoRole; }
};

inline QStringList actionsOf(QAccessibleInterface* iface) {
    QStringList out;
    if (QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr) {
        for (const QString& name : actions->actionNames()) out << actions->localizedActionName(name);
    }
    return out;
}

inline Reading read(QAccessibleInterface* iface) {
    Reading r;
    if (!iface || !iface->isValid()) return r;
    r.name = iface->text(QAccessible::Name);
    r.role = iface->role();
    r.actions = actionsOf(iface);
    if (QAccessibleInterface* parent = iface->parent()) {
        r.place = parent->indexOfChild(iface);
        r.size = parent->childCount();
        r.listName = parent->text(QAccessible::Name);
    }
    return r;
}

// The element with the keyboard: the focused widget, or, for a list, its item with the focus.
inline QAccessibleInterface* focusedElement() {
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* iface = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!iface) return nullptr;
    if (QAccessibleInterface* item = iface->focusChild(); item && item != iface) return item;
    return iface;
}

inline Reading focused() { return read(focusedElement()); }

// How many records the list of `view` says it holds: its table's rows where it is a table, else
// its children.
inline int sizeOf(QWidget* view) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    if (!iface) return -1;
    if (QAccessibleTableInterface* table = iface->tableInterface()) return table->rowCount();
    return iface->childCount();
}

// Listens as the accessibility bus does while it lives (as a screen reader on the desktop turns
// Qt's telling on).
class Listener {
public:
    Listener() {
        m_listening = AccessibilityChecks::setListening(true);
        current() = this;
        ViewAccessibility::setListener(&Listener::hear);
    }
    ~Listener() {
        ViewAccessibility::setListener(nullptr);
        if (current() == this) current() = nullptr;
        AccessibilityChecks::setListening(false);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool isListening() const { return m_listening; }
    // The focus moves heard so far, each read as it was heard.
    const QList<Reading>& focusHeard() const { return m_focus; }
    void clearFocusHeard() { m_focus.clear(); }
    // The element with the keyboard read now, its name remembered as a screen reader's cache would.
    Reading focusedNow() {
        QAccessibleInterface* iface = focusedElement();
        remember(iface);
        return read(iface);
    }
    // Every element read so far whose name is another now, though no change of it was heard: a
    // screen reader would go on reading the old one.
    QStringList unannouncedNameChanges() {
        QStringList found;
        for (auto at = m_names.begin(); at != m_names.end(); ++at) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(at.key());
            if (!iface || !iface->isValid()) continue;
            const QString now = iface->text(QAccessible::Name);
            if (now == at.value()) continue;
            if (!m_announced.contains(at.key()))
                found << QStringLiteral("\"%1\" now reads \"%2\" untold").arg(at.value(), now);
            at.value() = now;
        }
        m_announced.clear();
        return found;
    }

private:
    static Listener*& current() {
        static Listener* listener = nullptr;
        return listener;
    }
    static void hear(QAccessibleEvent* event) {
        if (Listener* listener = current()) listener->record(event);
    }
    void remember(QAccessibleInterface* iface) {
        if (!iface || !iface->isValid()) return;
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        if (!m_names.contains(id)) m_names.insert(id, iface->text(QAccessible::Name));
    }
    void record(QAccessibleEvent* event) {
        if (event->type() == QAccessible::ObjectDestroyed) return;
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!iface || !iface->isValid()) return;
        if (event->type() == QAccessible::NameChanged) {
            m_announced.insert(QAccessible::uniqueId(iface));
            return;
        }
        if (event->type() != QAccessible::Focus) return;
        // The bus names the list; a reader asks it for the item it holds the keyboard on.
        if (QAccessibleInterface* item = iface->focusChild(); item && item != iface && event->child() < 0) iface = item;
        remember(iface);
        m_focus << read(iface);
    }
    bool m_listening = false;
    QList<Reading> m_focus;
    QHash<QAccessible::Id, QString> m_names;
    QSet<QAccessible::Id> m_announced;
};

}  // namespace ItemViewReading
