#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "Platform/Scheduler.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class ActivityIndicator;
class QLabel;
class StateButton;

// The sheet that helps pair a second phone or computer with a multipoint headset: it puts the
// headset into pairing mode, watches it until a second device is connected (the Parlon3 and Parlon2
// by polling their history every 10 s, the Dialon by its own link reports), gives up after 180 s,
// and takes a Parlon3 or Dialon out of pairing mode whenever it closes. A sheet waiting for the
// headset to leave pairing mode still goes at the 180 s limit or when the headset is removed; once
// dismissed it leaves no timer or listener behind.
class ConnectSecondDeviceAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr double kGiveUpSeconds = 180.0;
    static constexpr double kPollSeconds = 10.0;

    explicit ConnectSecondDeviceAlert(QWidget* parent = nullptr);
    ~ConnectSecondDeviceAlert() override;

    std::function<void()> pairResultBlock;

    std::shared_ptr<DeviceProtocol> deviceModel() const { return m_deviceModel.lock(); }
    // Stores the headset and puts it into pairing mode; the 180 s start now.
    void setDeviceModel(const std::shared_ptr<DeviceProtocol>& device);

    void enterPairingMode();
    void timeCycleFetchHistoryPairedList();
    void leavePairingMode(std::function<void(bool)> completion);
    // Ends the sheet; may run any number of times (a second run dismisses at once).
    void close();
    void dimissView();
    void cancle();

    int exitCount() const { return m_exitCount; }
    bool hasPendingTimers() const { return m_pollTimer || m_giveUpTimer; }
    bool isListening() const { return m_listenLinkToken != 0; }

    QLabel* titleLab() const { return m_titleLab; }
    QLabel* tip1Lab() const { return m_tip1Lab; }
    QLabel* tip2Lab() const { return m_tip2Lab; }
    QLabel* descLab() const { return m_descLab; }
    StateButton* cancleBtn() const { return m_cancleBtn; }
    ActivityIndicator* progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The poll of the history and the Dialon's link listener.
    void stopWatchingForSecondDevice();
    // Those, the 180 s limit and the headset-removal listener.
    void releaseWatchers();
    void scheduleTick();

    std::weak_ptr<DeviceProtocol> m_deviceModel;
    int m_exitCount = 0;
    bool m_dismissed = false;
    bool m_leaveSent = false;
    quint64 m_listenLinkToken = 0;
    quint64 m_destroyToken = 0;
    std::optional<Platform::Scheduler::TimerId> m_pollTimer;
    std::optional<Platform::Scheduler::TimerId> m_giveUpTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_titleLab;
    QLabel* m_tip1Lab;
    QLabel* m_tip2Lab;
    QLabel* m_descLab;
    StateButton* m_cancleBtn;
    ActivityIndicator* m_progress;
};
