/*
 * Feeds the scan sheet's list from a vector that only grows, so a device keeps its row number for
 * the life of the model. Changes are announced no wider than needed: one inserted row, one changed
 * row, or the whole list.
 */
#include "Controller/Pairing/View/FoundDevicesModel.h"

#include "Components/RecordListView.h"
#include "Extensions/StringLocalizable.h"

QVariant FoundDevicesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SearchListModel& device = m_devices[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return device.deviceName;
    case Qt::AccessibleDescriptionRole:
        if (device.state == PairState::paired) return localizable(QStringLiteral("Connected"));
        if (device.state == PairState::pairing) return localizable(QStringLiteral("Connecting"));
        return {};
    case RecordListView::BusyRole: return device.state == PairState::pairing;
    case StateRole: return int(device.state);
    case SheetPairingRole: return m_sheetPairing;
    default: return {};
    }
}

void FoundDevicesModel::append(const SearchListModel& device) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_devices.push_back(device);
    endInsertRows();
}

void FoundDevicesModel::setState(std::size_t index, PairState state) {
    // An index past the end or an unchanged state returns without a signal, so repeating a state
    // causes no redraw.
    if (index >= m_devices.size() || m_devices[index].state == state) return;
    m_devices[index].state = state;
    const QModelIndex at = this->index(int(index));
    emit dataChanged(at, at);
}

void FoundDevicesModel::setSheetPairing(bool pairing) {
    if (m_sheetPairing == pairing) return;
    m_sheetPairing = pairing;
    // SheetPairingRole answers the same for every row, so all rows are announced; an empty list
    // has no index to name.
    if (!m_devices.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}
