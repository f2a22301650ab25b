#pragma once
#include "Controller/Pairing/View/SearchListModel.h"

#include <QAbstractListModel>
#include <vector>

// The devices a scan found, in the order found, as the scan sheet's list shows them: each read by
// its name, a paired one described as connected, the one pairing busy.
class FoundDevicesModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int StateRole = Qt::UserRole + 1;  // the device's PairState, as int
    static constexpr int SheetPairingRole = Qt::UserRole + 2;  // the sheet pairs a device now

    explicit FoundDevicesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_devices.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<SearchListModel>& devices() const { return m_devices; }
    void append(const SearchListModel& device);
    void setState(std::size_t index, PairState state);
    bool sheetPairing() const { return m_sheetPairing; }
    void setSheetPairing(bool pairing);

private:
    std::vector<SearchListModel> m_devices;
    bool m_sheetPairing = false;
};
