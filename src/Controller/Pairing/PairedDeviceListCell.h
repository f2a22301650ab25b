#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

class RecordListView;

// One entry of a pairing card's history as its row shows it: the entry's name and state, the
// Connect/Disconnect button, the delete button and a busy spinner, drawn from the entry by the
// history list's delegate. The row decides which buttons the entry gets (lookOf) and when a switch
// needs confirming (switchQuestion); the card carries out what the buttons ask.
//
// The buttons show while the pointer is over the row or the keys have brought the keyboard to it
// (with its ring), not while the card is busy.
//
// The busy-row registry remembers the one entry whose operation runs (by `onlyKey`), so the spinner
// survives reloads. Main thread only.
class PairedDeviceListCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    // What the row of one entry shows.
    struct Look {
        QString name;    // the entry's name, or "Unknown device"
        QString status;  // "Connected", "Not Connected", or while it is busy "Connecting"/"Disconnecting"
        bool busy = false;
        bool switchShown = false;
        bool switchOn = false;  // connected: the switch offers "Disconnect"
        bool switchEnabled = false;
        bool deleteShown = false;
    };
    // The row of `entry` in the history of `device`, the card busy or not.
    static Look lookOf(const std::shared_ptr<DeviceProtocol>& device, const std::shared_ptr<HistoryPairDevice>& entry, bool cardLoading);
    // The question a switch of `entry` asks first ("Switching this device will disconnect from %@"),
    // when connecting it takes another device off.
    static std::optional<QString> switchQuestion(const std::shared_ptr<DeviceProtocol>& device, const std::shared_ptr<HistoryPairDevice>& entry);
    // The entry's address followed by its owner's identity (a dongle's serial, a headset's address).
    static QString onlyKey(const std::shared_ptr<DeviceProtocol>& device, const std::shared_ptr<HistoryPairDevice>& entry);

    // Where the row's parts are drawn, in a row rectangle; the switch as wide as its title.
    static QRect switchRect(const QRect& row, const QString& title);
    static QRect deleteRect(const QRect& row);
    static QRect spinnerRect(const QRect& row);

    // --- the busy-row registry ---
    static QHash<QString, bool>& loadingConfig();
    // The direction of the last switch action: true for a connect.
    static bool& isConnectOperate();
    static void updateLoadingState(const std::optional<QString>& key, bool isLoading);
    static bool getLoadingState(const std::optional<QString>& key);
    static void removeLoadingState();

    explicit PairedDeviceListCell(RecordListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row of `index` shows its buttons: under the pointer, or the keyboard on it by the keys.
    bool showsButtons(const QModelIndex& index) const;

private:
    RecordListView* m_view;
};
