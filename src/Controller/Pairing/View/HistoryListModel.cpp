/*
 * Serves history rows whose name, status and busy mark are worked out on each request from the
 * device, the entry and the loading flag, so a refresh is enough to show a change in any of them.
 */
#include "Controller/Pairing/View/HistoryListModel.h"

#include "Components/RecordListView.h"

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole: return lookAt(index.row()).name;
    case Qt::AccessibleDescriptionRole: return lookAt(index.row()).status;
    case RecordListView::BusyRole: return lookAt(index.row()).busy;
    default: return {};
    }
}

std::shared_ptr<HistoryPairDevice> HistoryListModel::entryAt(int row) const {
    return row >= 0 && row < rowCount() ? m_entries[std::size_t(row)] : nullptr;
}

PairedDeviceListCell::Look HistoryListModel::lookAt(int row) const {
    // A device that has gone locks to null, and lookOf is then given no device.
    return PairedDeviceListCell::lookOf(m_device.lock(), entryAt(row), m_loading);
}

void HistoryListModel::setLoading(bool loading) {
    if (loading == m_loading) return;
    m_loading = loading;
    refresh();
}

// Only the difference in length is told as rows added or removed. Going from 5 entries to 3
// removes rows 3 to 4, going from 3 to 5 inserts rows 3 to 4, and an equal count does neither; the
// full assignment then replaces what the kept rows hold.
void HistoryListModel::setEntries(const HistoryPairDeviceList& entries) {
    const int before = rowCount();
    const int after = int(entries.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_entries.resize(std::size_t(after));
        endRemoveRows();
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_entries.insert(m_entries.end(), entries.begin() + before, entries.end());
        endInsertRows();
    }
    m_entries = entries;
    refresh();
}

void HistoryListModel::removeEntry(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void HistoryListModel::refresh() {
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}
