#pragma once
// A pairing card's history as the user and a screen reader meet it: each entry an item of the
// card's list, read by its name, described by its state, its Connect or Disconnect and its Delete
// the item's actions ("Delete: Phone A"); pressed with the pointer on the buttons its row draws.
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/View/HistoryListModel.h"
#include "Components/RecordListView.h"
#include "support/ItemViewReading.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTest>

class HistoryRow {
public:
    HistoryRow() = default;
    HistoryRow(RecordListView* list, const QModelIndex& index) : m_list(list), m_index(index) {}

    explicit operator bool() const { return m_list && m_index.isValid(); }
    RecordListView* list() const { return m_list; }
    QModelIndex index() const { return m_index; }
    int place() const { return m_index.isValid() ? m_index.row() : -1; }

    // The entry's item as a screen reader finds it in its list.
    QAccessibleInterface* item() const {
        QAccessibleInterface* list = m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
        return list && m_index.isValid() ? list->child(m_index.row()) : nullptr;
    }
    QString name() const { return text(QAccessible::Name); }
    // "Connected", "Not Connected"; "Connecting" or "Disconnecting" while its operation runs.
    QString status() const { return text(QAccessible::Description); }
    // Its actions as read, each named with the entry ("Connect: Phone A").
    QStringList actions() const { return ItemViewReading::actionsOf(item()); }
    // It offers `action` ("Connect", "Disconnect", "Delete"), named with it.
    bool offers(const QString& action) const { return actions().contains(action + QStringLiteral(": ") + name()); }
    bool busy() const {
        QAccessibleInterface* i = item();
        return i && i->state().busy;
    }
    // What the row draws (a switch it draws disabled is no action of the item).
    PairedDeviceListCell::Look look() const {
        auto* model = m_list ? qobject_cast<HistoryListModel*>(m_list->model()) : nullptr;
        return model && m_index.isValid() ? model->lookAt(m_index.row()) : PairedDeviceListCell::Look{};
    }
    // The row draws its buttons now: the pointer or the keyboard is on it.
    bool showsButtons() const {
        auto* cell = m_list ? qobject_cast<PairedDeviceListCell*>(m_list->itemDelegate()) : nullptr;
        return cell && m_index.isValid() && cell->showsButtons(m_index);
    }
    // Where the row draws the button of `id` ("connect", "disconnect", "delete") in the list's
    // viewport; empty when it offers none.
    QRect button(const QString& id) const { return m_list ? m_list->buttonRect(m_index, id) : QRect(); }
    // The pointer comes to rest on the row, scrolled into view first.
    void hover() const {
        if (!*this) return;
        m_list->scrollTo(m_index);
        TestUtil::processEvents();
        QTest::mouseMove(m_list->viewport(), m_list->visualRect(m_index).center());
        TestUtil::processEvents();
    }
    // A click on the row's button `id`, the pointer having come to rest on the row (so its buttons
    // show); false when the row offers no such button.
    bool press(const QString& id) const {
        if (!*this) return false;
        hover();
        const QRect at = button(id);
        if (at.isEmpty() || !m_list->viewport()->rect().contains(at)) return false;
        QTest::mouseMove(m_list->viewport(), at.center());
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        TestUtil::processEvents();
        return true;
    }

private:
    QString text(QAccessible::Text t) const {
        QAccessibleInterface* i = item();
        return i ? i->text(t) : QString();
    }
    QPointer<RecordListView> m_list;
    QPersistentModelIndex m_index;
};

namespace HistoryRows {

// The row of the entry at `address` in `card`'s history; an empty row when none lists it.
inline HistoryRow of(NewPairingDeviceCell* card, const QString& address) {
    auto* model = card ? card->historyModel() : nullptr;
    if (!model) return {};
    for (int i = 0; i < model->rowCount(); ++i) {
        const auto entry = model->entryAt(i);
        if (entry && entry->bluetoothAddress == address) return HistoryRow(card->tableView(), model->index(i));
    }
    return {};
}
// The row at `place` in `card`'s history.
inline HistoryRow at(NewPairingDeviceCell* card, int place) {
    auto* model = card ? card->historyModel() : nullptr;
    if (!model || place < 0 || place >= model->rowCount()) return {};
    return HistoryRow(card->tableView(), model->index(place));
}
// How many entries `card`'s history says it holds, as a screen reader reads its size.
inline int count(NewPairingDeviceCell* card) {
    return card ? ItemViewReading::sizeOf(card->tableView()) : 0;
}
// Every row of `card`'s history, in its order.
inline std::vector<HistoryRow> all(NewPairingDeviceCell* card) {
    std::vector<HistoryRow> rows;
    for (int i = 0; card && i < card->historyModel()->rowCount(); ++i) rows.push_back(at(card, i));
    return rows;
}

} // namespace HistoryRows
