#pragma once
#include "Components/ThinLineBorderView.h"
#include "Controller/Pairing/PairingOperation.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActivityIndicator;
class HistoryListModel;
class HoverRecheck;
class MacToggle;
class PairingBlankView;
class QLabel;
class QPushButton;
class RecordListView;
class UnderlineTextArrowButton;

// The card of one listed device on the pairing page: the device's picture and name on the left;
// on the right the multipoint switch (headsets that can pair with two devices), the paired-device
// history as a list of its entries, and the "Add available new devices" link. An entry's Connect or
// Disconnect and its delete are the list's actions for it, by a click on the button its row draws,
// by the keyboard or by a screen reader. The card talks to its own device
// and asks the page for everything else through its callbacks.
class NewPairingDeviceCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCreatedHeight = 264;
    // A multipoint change that gets no reply within this time ends with a message.
    static constexpr double kMultipointReplySeconds = 10.0;

    explicit NewPairingDeviceCell(QWidget* parent = nullptr);
    ~NewPairingDeviceCell() override;

    std::function<void()> reloadBlock;
    std::function<void()> showMultiPointAlertCallback;
    std::function<void()> showAddNewDeviceAlertCallback;
    std::function<void()> showConnectErrorAlertCallback;
    std::function<void()> showCallingDisableCallback;
    std::function<void(bool)> isLoadingCallback;

    std::shared_ptr<DeviceProtocol> deviceModel() const { return m_deviceModel.lock(); }
    void setDeviceModel(const std::shared_ptr<DeviceProtocol>& device);
    void updateWithModel(const std::shared_ptr<DeviceProtocol>& device);

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    void showLoading(bool loading);

    const HistoryPairDeviceList& historyDevices() const { return m_historyDevices; }
    void setHistoryDevices(const HistoryPairDeviceList& list);

    bool titleProgressing() const { return m_titleProgressing; }
    void setTitleProgressing(bool progressing);

    void updateUI();
    void updateUIForLoading();
    void refreshHeadsetStatusByMult();
    void updateHistoryList(bool force);
    void fetchHistoryList(std::function<void(const HistoryPairDeviceList&)> completion);
    void reloadHistoryTable();
    void removeFromHistoryDevice(const std::shared_ptr<HistoryPairDevice>& entry);
    // A deleted entry's row slides out now.
    bool rowsSliding() const;
    // The row under a resting pointer shows its hover buttons and every other row hides them. Runs
    // on its own after the card's parts move under a resting pointer.
    void checkMouseHover();

    // Popovers: the confirmation (delete, multipoint) and the plain tip; `at` narrows the anchor to a
    // part it draws.
    QWidget* showDeletePopover(QWidget* anchor, bool isMulti, std::function<void()> confirmAction, const QRect& at = {},
                               const QString& subject = {});
    QWidget* showPopover(const QString& text, QWidget* anchor);

    // --- operations on history entries ---
    bool hasRunningOperation() const { return !m_operations.empty(); }
    const std::vector<std::shared_ptr<PairingOperation>>& operations() const { return m_operations; }
    void operationEnded(PairingOperation* operation, PairingOperation::Outcome outcome);
    void startReconnection(const QString& address);
    // The entry at `address` is busy no more (its operation ended before it began).
    void entryIdle(const QString& address);
    void showConnectError();
    void showCallingDisable();

    // --- views ---
    QLabel* devicePic() const { return m_devicePic; }
    QLabel* deviceNameImage() const { return m_deviceNameImage; }
    QString deviceNameImageName() const { return m_deviceNameImageName; }
    QWidget* switchTitleView() const { return m_switchTitleView; }
    QPushButton* titleButton() const { return m_titleButton; }
    MacToggle* titleSwitch() const { return m_titleSwitch; }
    ActivityIndicator* titleIndicator() const { return m_titleIndicator; }
    QWidget* pairedDeviceListBgView() const { return m_pairedDeviceListBgView; }
    QLabel* deviceListTitle() const { return m_deviceListTitle; }
    // The history: a list of its entries, as many as the device remembers.
    RecordListView* tableView() const { return m_tableView; }
    HistoryListModel* historyModel() const { return m_historyModel; }
    UnderlineTextArrowButton* addAvailableDevice() const { return m_addAvailableDevice; }
    QWidget* addAvailableDeviceTipPopover() const { return m_addAvailableDeviceTipPopover; }
    PairingBlankView* noDeviceView() const { return m_noDeviceView; }

    void handleAddNewDeviceButton();
    void showMultiPointAlert();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initSubviews();
    void layoutParts();
    void addAvailableButtonBindMouseEvent();
    void multipointSwitchChanged(bool on);
    void endTitleProgress(const std::shared_ptr<DeviceProtocol>& device);
    // The history list's action `id` ("connect", "disconnect", "delete") for the entry at `index`.
    void runAction(const QModelIndex& index, const QString& id);
    // The switch of `entry` turned to `on`: the entry is busy and its connect or disconnect starts.
    void switchEntry(const std::shared_ptr<HistoryPairDevice>& entry, bool on);
    void headsetPairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect);
    void donglePairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect);
    void startOperation(PairingOperation::Params params);
    // Asks first, anchored at `at` (the delete button the list draws).
    void deleteEntry(const std::shared_ptr<HistoryPairDevice>& entry, const QRect& at, bool dongle, const QString& name);
    bool ownerIsDongle() const;
    bool multipointRowShown() const;

    std::weak_ptr<DeviceProtocol> m_deviceModel;
    bool m_hasDevice = false;
    bool m_isLoading = true;
    bool m_titleProgressing = false;
    bool m_multipointRowHidden = false;
    HistoryPairDeviceList m_historyDevices;
    std::vector<std::shared_ptr<PairingOperation>> m_operations;
    std::optional<Platform::Scheduler::TimerId> m_titleTimer;
    quint64 m_titleRequest = 0;
    QString m_deviceNameImageName;
    int m_nameImageHeight = 14;

    ThinLineBorderView* m_deviceView;
    QWidget* m_deviceTitleBg;
    QLabel* m_devicePic;
    QLabel* m_deviceNameImage;
    ThinLineBorderView* m_switchTitleView;
    QPushButton* m_titleButton;
    MacToggle* m_titleSwitch;
    ActivityIndicator* m_titleIndicator;
    ThinLineBorderView* m_pairedDeviceListBgView;
    QLabel* m_deviceListTitle;
    QWidget* m_deviceListSeparator;
    RecordListView* m_tableView;
    HistoryListModel* m_historyModel;
    HoverRecheck* m_hoverRecheck;
    UnderlineTextArrowButton* m_addAvailableDevice;
    QPointer<QWidget> m_addAvailableDeviceTipPopover;
    PairingBlankView* m_noDeviceView;
};
