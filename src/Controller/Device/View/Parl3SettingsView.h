#pragma once
#include "Controller/Device/View/PanelSupport.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class Headset_JWNKTQ;
class QComboBox;
class QLabel;
class SettingsRow;
#include "Components/StateButton.h"

// The Parlon3 headset's settings: its voice-prompt language (written on Save when changed), its
// serial number and the certification documents. The set-up runs once per panel, so a choice not
// yet saved survives a switch of tabs.
class Parl3SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit Parl3SettingsView(QWidget* parent = nullptr);

    // The prompt languages, in wire order: the item index is the value the headset speaks.
    static const QStringList& languageTitles();

    std::shared_ptr<Headset_JWNKTQ> headset() const { return m_headset; }
    void setHeadset(std::shared_ptr<Headset_JWNKTQ> headset);
    void setSaveButton(StateButton* button) { m_saveButton = button; }
    void saveSetting();

    QComboBox* soundPromptLanguagePopupButton() const { return m_popup; }
    SettingsRow* serialNumberBox() const { return m_serialNumberBox; }
    QLabel* serialNumberLabel() const { return m_serialNumberLabel; }
    // The headset has answered the read of its language.
    bool valuesRead() const { return m_languageRead; }

private:
    void setupWithInit();
    void checkSaveButState();

    QComboBox* m_popup;
    PanelSupport::ProductRows m_productRows;
    SettingsRow* m_serialNumberBox = nullptr;
    QLabel* m_serialNumberLabel = nullptr;
    QPointer<StateButton> m_saveButton;
    bool m_initOnce = false;
    bool m_languageRead = false;
    std::shared_ptr<Headset_JWNKTQ> m_headset;
};
