/*
 * Builds a dongle's settings panel and works out when Save may be pressed. setDongle starts three
 * reads, and each reply fills a Switch record with the value the dongle gave. checkConfirmButState
 * compares those records with what the toggles show, and saveSetting sends the toggles' present
 * values. Moving a toggle therefore changes nothing on the dongle until Save is called.
 */
#include "Controller/Device/View/Kivo480SettingsView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/MacToggle.h"
#include "Controller/Device/View/PanelSupport.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

Kivo480SettingsView::Kivo480SettingsView(QWidget* parent) : QWidget(parent), m_deviceName(new QLabel(this)) {
    setObjectName(QStringLiteral("Kivo480SettingsView"));
    setFixedWidth(PanelSupport::kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_deviceName->setObjectName(QStringLiteral("deviceName"));
    m_deviceName->setFont(NSFont::pingFangeScMedium(16).value_or(NSFont::systemFont(16, QFont::Medium)));
    QPalette palette = m_deviceName->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_deviceName->setPalette(palette);
    layout->addWidget(m_deviceName);

    layout->addWidget(PanelSupport::sectionTitle(QStringLiteral("Connection"), this));
    auto* searchRow = new SettingsRow(QStringLiteral("Automatically search and connect"), this);
    m_autoSearch = PanelSupport::makeSwitch(searchRow);
    m_autoSearch->setObjectName(QStringLiteral("automaticallySearchConnectSwitchButton"));
    searchRow->setControl(m_autoSearch);
    layout->addWidget(searchRow);

    m_softphoneLab = PanelSupport::sectionTitle(QStringLiteral("Softphone"), this);
    layout->addWidget(m_softphoneLab);
    m_integrationBox = new SettingsRow(QStringLiteral("Integration control"), this);
    m_integration = PanelSupport::makeSwitch(m_integrationBox);
    m_integration->setObjectName(QStringLiteral("integrationControlSwitchButton"));
    m_integrationBox->setControl(m_integration);
    layout->addWidget(m_integrationBox);
    m_ringtoneBox = new SettingsRow(QStringLiteral("Ringtone in the headset"), this);
    m_ringtone = PanelSupport::makeSwitch(m_ringtoneBox);
    m_ringtone->setObjectName(QStringLiteral("ringtoneInHeadsetSwitchButton"));
    m_ringtoneBox->setControl(m_ringtone);
    layout->addWidget(m_ringtoneBox);

    // The product type is asked for through a function because no dongle is set while the panel is
    // being built; without one the function gives nullopt.
    m_productRows = PanelSupport::addProductRows(this, layout, [this] {
        return m_dongle ? DongleUpdate::getProductType(*m_dongle) : std::nullopt;
    });
    m_serialNumberBox = m_productRows.serialNumberBox;
    m_serialNumber = m_productRows.serialNumberLabel;
    layout->addStretch(1);

    // The read replies use Switch::control without a null test, so the records are tied to their
    // toggles here, before setDongle can start a read.
    m_searchState.control = m_autoSearch;
    m_integrationState.control = m_integration;
    m_ringtoneState.control = m_ringtone;
    for (MacToggle* toggle : {m_autoSearch, m_integration, m_ringtone}) {
        // The new value is ignored because the Save state depends on all three switches together.
        toggle->callback = [this](bool) { checkConfirmButState(); };
    }
    updateHiddenView();
}

// An empty pointer is stored without any read, and the rows keep what they last showed.
void Kivo480SettingsView::setDongle(std::shared_ptr<Dongle480> dongle) {
    m_dongle = std::move(dongle);
    if (m_dongle) setupWithInit();
}

// Needs a non-null m_dongle, which setDongle checks before calling.
void Kivo480SettingsView::setupWithInit() {
    m_deviceName->setText(m_dongle->product());
    QPointer<Kivo480SettingsView> view(this);
    // Makes one reply handler per switch. The pointer to member picks the record inside the panel,
    // and it is resolved only after the guard has shown that the panel still exists, so the
    // replies may come in any order and at any time.
    auto reader = [view](Switch Kivo480SettingsView::*member) {
        return [view, member](bool on) {
            if (!view) return;
            Switch& s = view.data()->*member;
            s.control->setIsOn(on);
            s.remembered = on;
            s.read = true;
            // Checked last, when the toggle and the remembered value agree, so a fresh reading
            // does not itself count as a change.
            view->checkConfirmButState();
        };
    };
    m_dongle->getAutoSearchConnectStatus(reader(&Kivo480SettingsView::m_searchState));
    m_dongle->getRemoteControlStatus(reader(&Kivo480SettingsView::m_integrationState));
    m_dongle->getRingtoneStatus(reader(&Kivo480SettingsView::m_ringtoneState));
    updateHiddenView();

    const auto address = m_dongle->bluetoothAddress();
    const auto type = DongleUpdate::getProductType(*m_dongle);
    // The serial number is looked up by address and product type together; if either is missing no
    // request is sent.
    if (!address || !type) return;
    // The reply may show or hide the serial number row and so alter the panel's height; the scroll
    // area is then taken back to the top.
    PanelSupport::lookUpSerialNumber(m_productRows, this, *address, *type, [view](bool) {
        if (view && view->m_scrollView) view->m_scrollView->verticalScrollBar()->setValue(0);
    });
}

void Kivo480SettingsView::updateHiddenView() {
    m_softphoneLab->setVisible(m_isShowSoftphone);
    m_integrationBox->setVisible(m_isShowSoftphone);
    m_ringtoneBox->setVisible(m_isShowSoftphone);
    m_productLabToTop = m_isShowSoftphone ? 32 : -182;
}

bool Kivo480SettingsView::changed(const Switch& s, bool visible) const {
    // With on read from the dongle, switching off gives false != true, a change; switching on
    // again makes them equal and the change is gone. A switch not yet read never counts, since its
    // remembered value is just the default.
    return visible && s.read && s.control->isOn() != s.remembered;
}

void Kivo480SettingsView::checkConfirmButState() {
    // The search row is not part of the softphone section, hence the constant true. A difference
    // in a hidden switch does not enable Save.
    PanelSupport::setSaveState(m_saveButton, changed(m_searchState, true) || changed(m_integrationState, m_isShowSoftphone) ||
                                                 changed(m_ringtoneState, m_isShowSoftphone));
}

// Save writes all three switches, shown or not and changed or not, each with what it shows now; a
// switch whose value the dongle never reported is left out: writing the switch's default would change
// a setting on the dongle that nobody chose.
void Kivo480SettingsView::saveSetting() {
    if (!m_dongle) return;
    if (m_searchState.read) {
        // The reply handler captures nothing, so it does not matter whether the panel still exists
        // when the dongle answers.
        m_dongle->setAutoSearchConnect(m_autoSearch->isOn(), [](bool ok) { qDebug() << QStringLiteral("qvm.自动搜索并连接设备:") << ok; });
    }
    if (m_integrationState.read) {
        m_dongle->setRemoteControl(m_integration->isOn(), [](bool ok) { qDebug() << QStringLiteral("qvm.设置集中控制:") << ok; });
    }
    if (m_ringtoneState.read) {
        m_dongle->setRingtone(m_ringtone->isOn(), [](bool ok) { qDebug() << QStringLiteral("qvm.设置耳机内铃声:") << ok; });
    }
}
