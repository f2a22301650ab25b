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
class ConnectButton;
class HoverRecheck;
class MacToggle;
class PairedDeviceListCell;
class PairingBlankView;
class QLabel;
class QPushButton;
class QScrollArea;
class RowPool;
class UnderlineTextArrowButton;

// The card of one listed device on the pairing page: the device's picture and name on the left;
// on the right the multipoint switch (headsets that can pair with two devices), the paired-device
// history with its rows, and the "Add available new devices" link. The card talks to its own device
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
    void resetPairingCellMouseEvent();
    // The row under a resting pointer shows its hover buttons and every other row hides them. Runs
    // on its own after the list scrolls and after its rows are laid out or assigned again.
    void checkMouseHover();

    // Popovers: the confirmation (delete, multipoint) and the plain tip.
    QWidget* showDeletePopover(QWidget* anchor, bool isMulti, std::function<void()> confirmAction);
    QWidget* showPopover(const QString& text, QWidget* anchor);

    // --- operations on history entries ---
    bool hasRunningOperation() const { return !m_operations.empty(); }
    const std::vector<std::shared_ptr<PairingOperation>>& operations() const { return m_operations; }
    void operationEnded(PairingOperation* operation, PairingOperation::Outcome outcome);
    void startReconnection(PairedDeviceListCell* row, ConnectButton* button, const QString& address);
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
    QScrollArea* scrollView() const { return m_scrollView; }
    UnderlineTextArrowButton* addAvailableDevice() const { return m_addAvailableDevice; }
    QWidget* addAvailableDeviceTipPopover() const { return m_addAvailableDeviceTipPopover; }
    PairingBlankView* noDeviceView() const { return m_noDeviceView; }
    // The history rows made (those in view, the one below, any busy or holding the keyboard), in list order.
    std::vector<PairedDeviceListCell*> rows() const;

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
    void headsetPairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect, ConnectButton* button,
                              PairedDeviceListCell* row);
    void donglePairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect, ConnectButton* button,
                             PairedDeviceListCell* row);
    void startOperation(PairedDeviceListCell* row, ConnectButton* button, PairingOperation::Params params);
    void deleteEntry(const std::shared_ptr<HistoryPairDevice>& entry, QPushButton* button, bool dongle);
    void configureRow(PairedDeviceListCell* row, const std::shared_ptr<HistoryPairDevice>& entry);
    void keyboardAfterRemoval(int index);
    // An operation runs for entry `index`.
    bool entryBusy(int index) const;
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
    QScrollArea* m_scrollView;
    RowPool* m_tableView;
    HoverRecheck* m_hoverRecheck;
    UnderlineTextArrowButton* m_addAvailableDevice;
    QPointer<QWidget> m_addAvailableDeviceTipPopover;
    PairingBlankView* m_noDeviceView;
};
