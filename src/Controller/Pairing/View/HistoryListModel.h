#pragma once
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"

#include <QAbstractListModel>
#include <memory>

// A pairing card's history as its list shows it: one row per entry, in the history's order, each
// read by the entry's name and described by its state; a busy entry (its operation under way) is
// drawn with a spinner. What a row shows follows the card's device and busy state.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HistoryListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    const HistoryPairDeviceList& entries() const { return m_entries; }
    std::shared_ptr<HistoryPairDevice> entryAt(int row) const;
    PairedDeviceListCell::Look lookAt(int row) const;
    bool loading() const { return m_loading; }

    void setDevice(const std::shared_ptr<DeviceProtocol>& device) { m_device = device; }
    void setLoading(bool loading);
    // The list now holds `entries`: a row keeps its place and takes the entry now there (a name
    // that changes with it is told as changing); rows are added or taken away at the end.
    void setEntries(const HistoryPairDeviceList& entries);
    // The entry at `row` goes; the rows below move up.
    void removeEntry(int row);
    // Every row is drawn again from its entry (its owner's state or the busy marks changed).
    void refresh();

private:
    std::weak_ptr<DeviceProtocol> m_device;
    HistoryPairDeviceList m_entries;
    bool m_loading = true;
};
