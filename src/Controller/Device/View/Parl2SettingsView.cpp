/*
 * Holds the prompt-language choice and the serial-number rows for one headset. A hand-over through
 * setHeadset starts two lookups, and the language answer arrives later and only moves the pop-up's
 * selection. A user's choice then takes one of two ways: behind a Dongle470 it is sent to the
 * headset at once, otherwise it only updates the Save button and waits for saveSetting. Both ways
 * end in writeLanguage, whose answer updates the title that later choices are compared with.
 */
#include "Controller/Device/View/Parl2SettingsView.h"

#include "Controller/Device/View/PanelSupport.h"
#include "Controller/Device/View/Parl3SettingsView.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Headset/Headset_MZK.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Parl2SettingsView::Parl2SettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Parl2SettingsView"));
    setFixedWidth(PanelSupport::kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_promptSettingsLabel = PanelSupport::sectionTitle(QStringLiteral("Prompt settings"), this);
    layout->addWidget(m_promptSettingsLabel);
    m_languageBox = new SettingsRow(QStringLiteral("Prompt language"), this);
    m_popup = PanelSupport::makePopup(m_languageBox);
    m_popup->setObjectName(QStringLiteral("soundPromptLanguagePopupButton"));
    m_popup->addItems(Parl3SettingsView::languageTitles());
    m_languageBox->setControl(m_popup);
    layout->addWidget(m_languageBox);
    connect(m_languageBox, &SettingsRow::clicked, m_popup, &QComboBox::showPopup);
    // The activated signal comes from the user's choice and not from a selection made in code, so
    // showing the language just read never triggers a write.
    connect(m_popup, &QComboBox::activated, this, [this](int) { handleSoundPromptLanguagePopupButton(); });

    // The headset is looked at when the function is called, so the answer follows later
    // hand-overs.
    m_productRows = PanelSupport::addProductRows(this, layout, [this] { return m_headset ? std::optional<int>(10) : std::nullopt; });
    m_serialNumberBox = m_productRows.serialNumberBox;
    m_serialNumberLabel = m_productRows.serialNumberLabel;
    layout->addStretch(1);
}

void Parl2SettingsView::connectedKivo480() {
    m_promptSettingsLabel->show();
    m_languageBox->show();
    // Belongs with the two visible widgets above: 105 while they are shown, 0 while they are
    // hidden.
    m_otherLabelTopMargin = 105;
}

void Parl2SettingsView::connectedKivo470() {
    m_promptSettingsLabel->hide();
    m_languageBox->hide();
    m_otherLabelTopMargin = 0;
}

bool Parl2SettingsView::isBehindKivo470() const {
    // A headset without a dongle casts to null and counts as not behind this one.
    return m_headset && std::dynamic_pointer_cast<Dongle470>(m_headset->dongle()) != nullptr;
}

void Parl2SettingsView::setHeadset(std::shared_ptr<Headset_MZK> headset) {
    m_headset = std::move(headset);
    if (m_headset) setupWithInit();
}

void Parl2SettingsView::setupWithInit() {
    PanelSupport::lookUpSerialNumber(m_productRows, this, m_headset->bluetoothAddress(), 10);
    QPointer<Parl2SettingsView> view(this);
    // The read only selects the headset's language in the pop-up: the headset's cached language
    // stays what this panel last wrote, and the Save button keeps its state.
    ++m_readsPending;
    m_headset->getDeviceLanguage([view](int index) {
        if (view) view->m_readsPending = std::max(0, view->m_readsPending - 1);
        // The pending count above drops even for an index outside the list. With two reads under
        // way it goes from 2 to 1, and valuesRead stays false until the second answer.
        if (!view || index < 0 || index >= Parl3SettingsView::languageTitles().size()) return;
        PanelSupport::select(view->m_popup, index);
    });
}

void Parl2SettingsView::checkSaveButState() {
    // Compared with the last title written to the headset (empty when none was), "English" without
    // a headset.
    const QString cached = m_headset ? m_headset->language : Parl3SettingsView::languageTitles().value(0);
    PanelSupport::setSaveState(m_saveButton, m_popup->currentText() != cached);
}

void Parl2SettingsView::handleSoundPromptLanguagePopupButton() {
    const int s = m_popup->currentIndex();
    if (isBehindKivo470()) {
        // Written at once; there is no Save button to follow.
        if (s >= 0) writeLanguage(s);
        return;
    }
    if (m_saveButton) checkSaveButState();
}

void Parl2SettingsView::saveSetting() {
    const int s = m_popup->currentIndex();
    // An index of -1 means nothing is selected, so there is nothing to send.
    if (!m_headset || s < 0) return;
    writeLanguage(s);
}

void Parl2SettingsView::writeLanguage(int index) {
    // Needs a headset, which both callers have checked. The weak pointer keeps a waiting answer
    // from prolonging the headset's life.
    std::weak_ptr<Headset_MZK> weak = m_headset;
    // The headset's answer names the language it took; its title becomes the cached language.
    m_headset->setDeviceLanguage(index, [weak](int answered) {
        auto headset = weak.lock();
        const QStringList& titles = Parl3SettingsView::languageTitles();
        if (headset && answered >= 0 && answered < titles.size()) headset->language = titles.at(answered);
    });
}
