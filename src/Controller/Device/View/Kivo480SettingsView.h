#pragma once
#include "Controller/Device/View/PanelSupport.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class Dongle480;
class MacToggle;
class QLabel;
#include <QScrollArea>
class SettingsRow;
#include "Components/StateButton.h"

// The Kivo480 dongle's settings: automatic search and connect, and (only while a Dialon headset is
// connected through the dongle) integration control and ringtone in the headset; the serial number
// and the certification documents. Save writes every switch whose value the dongle reported, shown
// or not, changed or not.
class Kivo480SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit Kivo480SettingsView(QWidget* parent = nullptr);

    std::shared_ptr<Dongle480> dongle() const { return m_dongle; }
    // Reads the dongle's three switches and looks up its serial number (on every non-empty hand-over).
    void setDongle(std::shared_ptr<Dongle480> dongle);
    void setIsShowSoftphone(bool show) { m_isShowSoftphone = show; }
    bool isShowSoftphone() const { return m_isShowSoftphone; }
    void setScrollView(QScrollArea* view) { m_scrollView = view; }
    void setSaveButton(StateButton* button) { m_saveButton = button; }
    void saveSetting();

    MacToggle* automaticallySearchConnectSwitchButton() const { return m_autoSearch; }
    MacToggle* integrationControlSwitchButton() const { return m_integration; }
    MacToggle* ringtoneInHeadsetSwitchButton() const { return m_ringtone; }
    QLabel* deviceName() const { return m_deviceName; }
    SettingsRow* serialNumberBox() const { return m_serialNumberBox; }
    QLabel* serialNumber() const { return m_serialNumber; }
    SettingsRow* integrationBox() const { return m_integrationBox; }
    SettingsRow* ringtoneBox() const { return m_ringtoneBox; }
    QLabel* softphoneLab() const { return m_softphoneLab; }
    int productLabToTop() const { return m_productLabToTop; }
    // The dongle has reported each of the three switches.
    bool valuesRead() const { return m_searchState.read && m_integrationState.read && m_ringtoneState.read; }

private:
    struct Switch {
        MacToggle* control = nullptr;
        bool remembered = false;  // as read from the dongle
        bool read = false;        // the dongle has reported it
    };
    void setupWithInit();
    void updateHiddenView();
    void checkConfirmButState();
    bool changed(const Switch& s, bool visible) const;

    QLabel* m_deviceName;
    QLabel* m_softphoneLab = nullptr;
    SettingsRow* m_integrationBox = nullptr;
    SettingsRow* m_ringtoneBox = nullptr;
    PanelSupport::ProductRows m_productRows;
    SettingsRow* m_serialNumberBox = nullptr;
    QLabel* m_serialNumber = nullptr;
    MacToggle* m_autoSearch = nullptr;
    MacToggle* m_integration = nullptr;
    MacToggle* m_ringtone = nullptr;
    Switch m_searchState, m_integrationState, m_ringtoneState;
    int m_productLabToTop = -182;
    bool m_isShowSoftphone = false;
    QPointer<StateButton> m_saveButton;
    QPointer<QScrollArea> m_scrollView;
    std::shared_ptr<Dongle480> m_dongle;
};
