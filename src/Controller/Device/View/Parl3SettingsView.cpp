/*
 * Shows one headset's prompt language and writes a changed choice back, using the position in one
 * fixed title list both as pop-up index and as the value exchanged. The first headset handed over
 * fills the pop-up and starts a read, whose answer sets the headset's cached title and the
 * selection together. Later choices are compared with that cached title to set the Save button,
 * and a save moves the title only once the headset has answered.
 */
#include "Controller/Device/View/Parl3SettingsView.h"

#include "Controller/Device/View/PanelSupport.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList& Parl3SettingsView::languageTitles() {
    // Built on the first call and kept, so references to it stay valid and an index means the same
    // title throughout the run.
    static const QStringList titles = SettingLists::parlon3HeadsetLanaguages();
    return titles;
}

Parl3SettingsView::Parl3SettingsView(QWidget* parent) : QWidget(parent), m_popup(nullptr) {
    setObjectName(QStringLiteral("Parl3SettingsView"));
    setFixedWidth(PanelSupport::kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(PanelSupport::sectionTitle(QStringLiteral("Prompt settings"), this));
    auto* row = new SettingsRow(QStringLiteral("Prompt language"), this);
    m_popup = PanelSupport::makePopup(row);
    m_popup->setObjectName(QStringLiteral("soundPromptLanguagePopupButton"));
    m_popup->addItems(languageTitles());
    row->setControl(m_popup);
    layout->addWidget(row);
    connect(row, &SettingsRow::clicked, m_popup, &QComboBox::showPopup);
    connect(m_popup, &QComboBox::activated, this, [this](int) { checkSaveButState(); });

    m_productRows = PanelSupport::addProductRows(this, layout, [this] { return m_headset ? std::optional<int>(11) : std::nullopt; });
    m_serialNumberBox = m_productRows.serialNumberBox;
    m_serialNumberLabel = m_productRows.serialNumberLabel;
    layout->addStretch(1);
}

void Parl3SettingsView::setHeadset(std::shared_ptr<Headset_JWNKTQ> headset) {
    m_headset = std::move(headset);
    if (m_headset) setupWithInit();
}

void Parl3SettingsView::setupWithInit() {
    // A null headset never gets here, so it does not use up the single set-up.
    if (m_initOnce) return;
    m_initOnce = true;
    m_popup->clear();
    m_popup->addItems(languageTitles());
    PanelSupport::select(m_popup, 0);
    QPointer<Parl3SettingsView> view(this);
    std::weak_ptr<Headset_JWNKTQ> weak = m_headset;
    m_headset->getDeviceLanguage([view, weak](int index) {
        // Set before the range check: an answer outside the list also counts as read, though it
        // changes neither title nor selection.
        if (view) view->m_languageRead = true;
        if (index < 0 || index >= languageTitles().size()) return;
        auto headset = weak.lock();
        if (!view || !headset) return;
        // The title is stored before the button is checked. For an answer of 2, title 2 is cached
        // and item 2 selected, so the two compare equal and Save is disabled.
        headset->language = languageTitles().at(index);
        PanelSupport::select(view->m_popup, index);
        view->checkSaveButState();
    });
    PanelSupport::lookUpSerialNumber(m_productRows, this, m_headset->bluetoothAddress(), 11);
}

void Parl3SettingsView::checkSaveButState() {
    // Without a headset there is no title to compare with, so the button is disabled.
    if (!m_headset) return PanelSupport::setSaveState(m_saveButton, false);
    PanelSupport::setSaveState(m_saveButton, m_popup->currentText() != m_headset->language);
}

void Parl3SettingsView::saveSetting() {
    if (!m_headset) return;
    const int s = m_popup->currentIndex();
    if (s < 0 || m_popup->itemText(s) == m_headset->language) return;
    std::weak_ptr<Headset_JWNKTQ> weak = m_headset;
    m_headset->setHeadsetLanaguage(s, [weak](int index) {
        auto headset = weak.lock();
        // The answered index decides, not the one sent; an answer outside the list leaves the
        // cached title as it was.
        if (headset && index >= 0 && index < languageTitles().size()) headset->language = languageTitles().at(index);
    });
}
