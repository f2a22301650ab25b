#include "Controller/Device/View/Parl2SettingsView.h"

#include "Controller/Device/View/PanelSupport.h"
#include "Controller/Device/View/Parl3SettingsView.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Headset/Headset_MZK.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    connect(m_popup, &QComboBox::activated, this, [this](int) { handleSoundPromptLanguagePopupButton(); });

    m_productRows = PanelSupport::addProductRows(this, layout, [this] { return m_headset ? std::optional<int>(10) : std::nullopt; });
    m_serialNumberBox = m_productRows.serialNumberBox;
    m_serialNumberLabel = m_productRows.serialNumberLabel;
    layout->addStretch(1);
}

void Parl2SettingsView::connectedKivo480() {
    m_promptSettingsLabel->show();
    m_languageBox->show();
    m_otherLabelTopMargin = 105;
}

void Parl2SettingsView::connectedKivo470() {
    m_promptSettingsLabel->hide();
    m_languageBox->hide();
    m_otherLabelTopMargin = 0;
}

bool Parl2SettingsView::isBehindKivo470() const {
    return m_headset && std::dynamic_pointer_cast<Dongle470>(m_headset->dongle()) != nullptr;
}

void Parl2SettingsView::setHeadset(std::shared_ptr<Headset_MZK> headset) {
    m_headset = std::move(headset);
    if (m_headset) setupWithInit();
}

void Parl2SettingsView::setupWithInit() {
    PanelSupport::lookUpSerialNumber(m_productRows, this, m_headset->bluetoothAddress(), 10);
    QPointer<Parl2SettingsView> view(this);
    std::weak_ptr<Headset_MZK> weak = m_headset;
    m_headset->getDeviceLanguage([view, weak](int index) {
        const QStringList& titles = Parl3SettingsView::languageTitles();
        if (index < 0 || index >= titles.size()) return;
        // What the headset reports is what the choice is compared with, so an untouched pop-up
        // never counts as a change.
        if (auto headset = weak.lock()) headset->language = titles.at(index);
        if (!view) return;
        PanelSupport::select(view->m_popup, index);
        view->checkSaveButState();
    });
}

void Parl2SettingsView::checkSaveButState() {
    const QString cached = m_headset ? m_headset->language : QString();
    PanelSupport::setSaveState(m_saveButton, m_headset && m_popup->currentIndex() >= 0 && m_popup->currentText() != cached);
}

void Parl2SettingsView::handleSoundPromptLanguagePopupButton() {
    const int s = m_popup->currentIndex();
    if (isBehindKivo470() && s >= 0) {
        std::weak_ptr<Headset_MZK> weak = m_headset;
        QPointer<Parl2SettingsView> view(this);
        m_headset->setDeviceLanguage(s, [weak, view](int index) {
            auto headset = weak.lock();
            const QStringList& titles = Parl3SettingsView::languageTitles();
            if (headset && index >= 0 && index < titles.size()) headset->language = titles.at(index);
            if (view) view->checkSaveButState();
        });
    }
    checkSaveButState();
}

void Parl2SettingsView::saveSetting() {
    const int s = m_popup->currentIndex();
    if (!m_headset || s < 0) return;
    std::weak_ptr<Headset_MZK> weak = m_headset;
    m_headset->setDeviceLanguage(s, [weak](int index) {
        auto headset = weak.lock();
        const QStringList& titles = Parl3SettingsView::languageTitles();
        if (headset && index >= 0 && index < titles.size()) headset->language = titles.at(index);
    });
}
