#pragma once
#include "Controller/Device/View/PanelSupport.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class Headset_MZK;
class QComboBox;
class QLabel;
class SettingsRow;
#include "Components/StateButton.h"

// The Parlon2 headset's settings. Behind a Kivo480 it offers the voice-prompt language, written on
// Save (whether or not it changed); behind a Kivo470 the language row is hidden and a choice is
// written at once. Every hand-over of the headset reads its language again and shows it; the Save
// button compares the choice with the language last written from here.
class Parl2SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit Parl2SettingsView(QWidget* parent = nullptr);

    void connectedKivo480();
    void connectedKivo470();
    int otherLabelTopMargin() const { return m_otherLabelTopMargin; }

    std::shared_ptr<Headset_MZK> headset() const { return m_headset; }
    void setHeadset(std::shared_ptr<Headset_MZK> headset);
    void setSaveButton(StateButton* button) { m_saveButton = button; }
    void saveSetting();

    QComboBox* soundPromptLanguagePopupButton() const { return m_popup; }
    SettingsRow* soundPromptLanguageBox() const { return m_languageBox; }
    QLabel* promptSettingsLabel() const { return m_promptSettingsLabel; }
    SettingsRow* serialNumberBox() const { return m_serialNumberBox; }
    QLabel* serialNumberLabel() const { return m_serialNumberLabel; }
    // The headset has answered every read of its language asked so far.
    bool valuesRead() const { return m_headset && m_readsPending == 0; }

private:
    void setupWithInit();
    void handleSoundPromptLanguagePopupButton();
    void checkSaveButState();
    void writeLanguage(int index);
    bool isBehindKivo470() const;

    QLabel* m_promptSettingsLabel = nullptr;
    SettingsRow* m_languageBox = nullptr;
    QComboBox* m_popup = nullptr;
    PanelSupport::ProductRows m_productRows;
    SettingsRow* m_serialNumberBox = nullptr;
    QLabel* m_serialNumberLabel = nullptr;
    int m_otherLabelTopMargin = 105;
    int m_readsPending = 0;
    QPointer<StateButton> m_saveButton;
    std::shared_ptr<Headset_MZK> m_headset;
};
