#pragma once
#include <QPushButton>
#include <functional>

// Connects or disconnects one device: on means connected and offers "Disconnect". A click flips the
// state, optionally after the owner confirms through needForSureBlock; only click-made changes are
// reported through callback, so the owner can mirror the device's real state silently.
class ConnectButton : public QPushButton {
    Q_OBJECT
public:
    using Completion = std::function<void(bool)>;
    explicit ConnectButton(QWidget* parent = nullptr);
    ~ConnectButton() override;

    std::function<void(bool)> callback;
    bool isNeedForSure = false;
    std::function<void(Completion)> needForSureBlock;

    bool isOn() const { return m_isOn; }
    void setIsOn(bool on);
    bool isUserInteraction() const { return m_isUserInteraction; }

    void buttonClicked();

protected:
    virtual void setupViews();
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isUserInteraction = false;
    bool m_isOn = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
