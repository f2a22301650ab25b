#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ActivityIndicator;
class ConnectButton;
class QLabel;
class QPushButton;

// One row of a pairing card's history: the entry's name and state, Connect/Disconnect, delete and a
// busy spinner. The row decides which buttons the entry gets and when a switch needs confirming; the
// card carries out what the buttons ask through the four actions.
//
// The buttons show while the pointer is over the row or the keyboard is on one of them.
//
// The busy-row registry remembers the one row whose operation runs (by `onlyKey`), so the spinner
// survives row reuse and reloads. Main thread only.
class PairedDeviceListCell : public QWidget {
    Q_OBJECT
public:
    using PairingAction = std::function<void(const std::shared_ptr<HistoryPairDevice>&, bool, ConnectButton*)>;
    using DeleteAction = std::function<void(const std::shared_ptr<HistoryPairDevice>&, QPushButton*)>;
    static constexpr int kHeight = 48;

    explicit PairedDeviceListCell(QWidget* parent = nullptr);

    // --- the busy-row registry ---
    static QHash<QString, bool>& loadingConfig();
    // The direction of the last switch action: true for a connect.
    static bool& isConnectOperate();
    static void updateLoadingState(const std::optional<QString>& key, bool isLoading);
    static bool getLoadingState(const std::optional<QString>& key);
    static void removeLoadingState();

    void setDeviceModel(const std::shared_ptr<DeviceProtocol>& device) { m_deviceModel = device; }
    std::shared_ptr<DeviceProtocol> deviceModel() const { return m_deviceModel.lock(); }
    std::shared_ptr<HistoryPairDevice> historyPairModel() const { return m_historyPairModel; }
    void assignDevice(const std::shared_ptr<HistoryPairDevice>& entry);

    bool isProgressing() const { return m_isProgressing; }
    void setIsProgressing(bool progressing);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // The entry's address followed by its owner's identity (a dongle's serial, a headset's address).
    QString onlyKey() const;

    PairingAction donglePairingAction;
    PairingAction headsetPairingAction;
    DeleteAction headsetDeleteAction;
    DeleteAction dongleDeleteAction;

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    ConnectButton* switchBtn() const { return m_switchBtn; }
    QPushButton* deleteBtn() const { return m_deleteBtn; }
    ActivityIndicator* progressIndicator() const { return m_progressIndicator; }
    // The hover buttons' opacity: 1 while the pointer is over the row, else 0.
    double buttonAlpha() const { return m_buttonAlpha; }

    void mouseEntered();
    void mouseExited();
    void resetPairedMouseEvent();
    void refreshSwitchBtnByConnectStatus();
    void handleDeleteButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateUIForLoading();
    void setButtonAlpha(double alpha);
    // The keyboard is on one of the row's buttons.
    bool keyboardInRow() const;
    void layoutParts();
    void giveKeyboardBack();
    bool ownerIsDongle() const;

    std::weak_ptr<DeviceProtocol> m_deviceModel;
    std::shared_ptr<HistoryPairDevice> m_historyPairModel;
    bool m_isProgressing = false;
    bool m_isLoading = true;
    double m_buttonAlpha = 0.0;
    QLabel* m_titleLabel;
    QLabel* m_statusLabel;
    ConnectButton* m_switchBtn;
    QPushButton* m_deleteBtn;
    ActivityIndicator* m_progressIndicator;
};
