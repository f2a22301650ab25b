#pragma once
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"

#include <QWidget>
#include <memory>

class Dongle;
class DialonSettingsView;
class EQModeView;
class HandCursorButton;
class Headset;
class Kivo480SettingsView;
class Parl2SettingsView;
class Parl3SettingsView;
class QLabel;
class QPushButton;
class QScrollArea;
class StateButton;

// The settings page of one device, shown as a popup over the window: the Kivo480 panel for a
// dongle; for a headset a Settings tab (its model's panel) and an EQ tab. It hands the panel its
// device and the Save button, saves and closes, asks before unsaved changes are dropped, resets
// the device after a call-state check, and closes itself when its device goes away.
class DeviceDetailViewController : public QWidget, public DeviceManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kPageWidth = 627;
    static constexpr int kPageHeight = 720;
    static constexpr int kContainerWidth = 563;
    // The space above and below a panel's rows in the scrolled settings.
    static constexpr int kPanelTop = 38;
    static constexpr int kPanelBottom = 24;

    // Exactly one of the two is set.
    DeviceDetailViewController(std::shared_ptr<Dongle> dongle, std::shared_ptr<Headset> headset, QWidget* parent = nullptr);
    ~DeviceDetailViewController() override;

    const std::shared_ptr<Dongle>& dongle() const { return m_dongle; }
    const std::shared_ptr<Headset>& headset() const { return m_headset; }
    bool isSettings() const { return m_isSettings; }

    QLabel* titleImage() const { return m_titleImage; }
    QWidget* settingsBox() const { return m_settingsBox; }
    QWidget* eqModeBox() const { return m_eqModeBox; }
    QScrollArea* scrollView() const { return m_scrollView; }
    HandCursorButton* resetButton() const { return m_resetButton; }
    StateButton* cancelButton() const { return m_cancelButton; }
    StateButton* saveButton() const { return m_saveButton; }
    QPushButton* backButton() const { return m_backButton; }
    // The panels built so far (none until first used).
    Kivo480SettingsView* kivo480SettingsViewIfBuilt() const { return m_kivo480SettingsView; }
    Parl3SettingsView* parl3SettingsViewIfBuilt() const { return m_parl3SettingsView; }
    DialonSettingsView* dialonSettingViewIfBuilt() const { return m_dialonSettingView; }
    Parl2SettingsView* parl2SettingsViewIfBuilt() const { return m_parl2SettingsView; }
    EQModeView* modeViewIfBuilt() const { return m_modeView; }

    // Closes the page (the popup's mask goes with it).
    void exist();

    // DeviceManagerDelegate
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override;
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    Kivo480SettingsView* kivo480SettingsView();
    Parl3SettingsView* parl3SettingsView();
    DialonSettingsView* dialonSettingView();
    Parl2SettingsView* parl2SettingsView();
    EQModeView* modeView();
    QWidget* container(QWidget* panel);
    void showDocument(QWidget* container);

    void setupViews();
    void placeByHeight();
    void placeResetButton();
    void updateUIOnDongle();
    void updateUIOnHeadset();
    void assignData();
    void updateBottomButons();
    void updateUIOnShowType();
    void handleBackButton();
    void handleSettingsClick();
    void handleEQModeClick();
    void handleResetButton();
    void handleCancelButton();
    void handleSaveButton();
    void resetConfirmed();
    void showInCallAlert();
    void showResetFailedAlert();
    bool isParl2BehindKivo470() const;
    // The title is a picture of the product's name: the page and the picture are read by it.
    void nameByProduct(const QString& product);
    QWidget* alertHost() const;

    QLabel* m_titleImage = nullptr;
    QWidget* m_settingsBox = nullptr;
    QLabel* m_settingsIconImageView = nullptr;
    QLabel* m_settingsLabel = nullptr;
    QWidget* m_eqModeBox = nullptr;
    QLabel* m_eqModeIconImageView = nullptr;
    QLabel* m_eqModeLabel = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QPushButton* m_backButton = nullptr;
    HandCursorButton* m_resetButton = nullptr;
    StateButton* m_cancelButton = nullptr;
    StateButton* m_saveButton = nullptr;
    Kivo480SettingsView* m_kivo480SettingsView = nullptr;
    Parl3SettingsView* m_parl3SettingsView = nullptr;
    DialonSettingsView* m_dialonSettingView = nullptr;
    Parl2SettingsView* m_parl2SettingsView = nullptr;
    EQModeView* m_modeView = nullptr;
    std::shared_ptr<Dongle> m_dongle;
    std::shared_ptr<Headset> m_headset;
    bool m_isSettings = true;
    bool m_closed = false;
};
