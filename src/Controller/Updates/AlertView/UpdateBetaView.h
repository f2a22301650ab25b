#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DeviceUpdateViewModel;
class QLabel;
class StateButton;
class TextInputView;

// The popup in which the user types a beta code for a dongle or a headset. "Confirm" asks the
// backend for the beta firmware of this device and code; a newer version is handed to `onSuccess`
// as a view model carrying the code, and the popup closes. "You are already using this version" or
// the backend's error show in the popup as an alert, and it stays open for another try. A press
// sends one request and Confirm waits for its answer (keeping the keyboard, taking no press); the
// code is sent as typed and never written to the log.
class UpdateBetaView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBetaView(QWidget* parent = nullptr);
    ~UpdateBetaView() override;

    std::optional<int> productType;
    std::optional<QString> versionName;
    std::optional<QString> bluetoothAddress;
    std::optional<QString> deviceName;
    std::function<void(std::shared_ptr<DeviceUpdateViewModel>)> onSuccess;

    void cancelAction();
    void confirmAction();

    // A request of a press is still unanswered.
    bool isRequesting() const { return m_requesting; }
    QLabel* titleLab() const { return m_titleLab; }
    QLabel* errorLabl() const { return m_errorLabl; }
    TextInputView* inputView() const { return m_inputView; }
    StateButton* cancelBth() const { return m_cancelBth; }
    StateButton* confirmBth() const { return m_confirmBth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The code field has the keyboard when the popup opens; Return confirms, Escape cancels.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showError(const std::optional<QString>& error);
    void setRequesting(bool requesting);
    QLabel* m_titleLab;
    QLabel* m_errorLabl;
    TextInputView* m_inputView;
    StateButton* m_cancelBth;
    StateButton* m_confirmBth;
    bool m_requesting = false;
};
