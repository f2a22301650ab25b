#pragma once
#include "Components/Languageable.h"
#include "Controller/Device/View/PanelSupport.h"

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Headset_JWNKTQ;
class MacToggle;
class QComboBox;
class QLabel;
#include <QScrollArea>
class SettingsRow;
#include "Components/StateButton.h"

// The Dialon conference headset's settings: prompt type, volume (a choice plays a test prompt) and
// language (a language pack, installed through the language-change dialog), five switches, the
// auto-sleep time, the serial number and the certification documents. Every value is read when
// the panel first gets its headset; Save writes only what differs from the headset's cached
// values, and the cache follows only what the headset accepted.
class DialonSettingsView : public QWidget, public Languageable {
    Q_OBJECT
public:
    // One prompt-language pack the backend offers for a product type.
    struct Sound {
        std::optional<QString> id;
        std::optional<qint64> productType;
        std::optional<QString> updateTime;
        QString lang;
        std::optional<QString> code;
        std::optional<qint64> sort;
        QString url;
        QString name;
        double fileLength = 0;

        // The package length to check the download against: whole units, rounded down so that a
        // complete package is never taken for a cut one; absent when the record gives no positive
        // finite length.
        std::optional<qint64> packageLength() const;

        // Strict: a missing required key or a value of the wrong JSON type fails the record.
        static std::optional<Sound> fromJson(const QJsonValue& value, QString* error = nullptr);
        // The keys in field order; absent optional fields left out.
        QJsonValue toJson() const;
    };

    // "SoundListCache_" followed by the product type.
    static QString soundListCacheKey(int productType);
    static std::optional<QList<Sound>> getSoundListCache(const QString& key);
    static void setSoundListCache(const QList<Sound>& list, const QString& key);
    // The index of the first entry whose code reads as the decimal `code`; 0 without a match.
    static int currentLanguageIndexFor(const std::optional<QList<Sound>>& list, int code);

    explicit DialonSettingsView(QWidget* parent = nullptr);

    std::shared_ptr<Headset_JWNKTQ> headset() const { return m_headset; }
    // The first non-empty hand-over reads every value; later ones only replace the reference.
    void setHeadset(std::shared_ptr<Headset_JWNKTQ> headset);
    void setScrollView(QScrollArea* view) { m_scrollView = view; }
    void setSaveButton(StateButton* button) { m_saveButton = button; }
    // Queues the writes of the changed values; false when it opened the language-change dialog
    // (the page then stays open).
    bool saveSetting();

    void languageChanged(const LanguageType& type) override;

    QComboBox* soundPromptTypePopupButton() const { return m_typePopup; }
    QComboBox* soundPromptVolumePopupButton() const { return m_volumePopup; }
    QComboBox* soundPromptLanguagePopupButton() const { return m_languagePopup; }
    QComboBox* autoSleepPopupButton() const { return m_sleepPopup; }
    MacToggle* buttonSoundsButton() const { return m_buttonSounds; }
    MacToggle* busylightButton() const { return m_busylight; }
    MacToggle* automaticallyRejectNewCallsButton() const { return m_autoReject; }
    MacToggle* muteReminderToneButton() const { return m_muteReminder; }
    MacToggle* prioritizeComputerAudioButton() const { return m_audioPriority; }
    SettingsRow* serialNumberBox() const { return m_serialNumberBox; }
    QLabel* serialNumberLabel() const { return m_serialNumberLabel; }
    const std::optional<QList<Sound>>& soundList() const { return m_soundList; }
    int currentLanguageIndex() const { return m_currentLanguageIndex; }
    // Every value the panel shows has come: each setting the headset was asked for and the list of
    // prompt languages.
    bool valuesRead() const { return m_initOnce && m_readsPending == 0 && m_soundList.has_value(); }

private:
    void setupWithInit();
    void getAllPropertys();
    void updatePerportys();
    bool checkPropertysChanage() const;
    void refreshSaveButton();
    void applyTypeRule(int type);
    void applySwitchRule(bool promptOff);
    void getSoundList(int type, std::function<void(const QList<Sound>&)> complete);
    void setSoundList(const QList<Sound>& list);
    void showChangeLanguageView(int index);
    void handleSoundPromptTypePopupButton();
    void handleSoundPromptVolumePopupButton();
    SettingsRow* addPopupRow(const QString& key, QComboBox*& popup, class QVBoxLayout* layout);
    SettingsRow* addSwitchRow(const QString& key, MacToggle*& toggle, class QVBoxLayout* layout);

    QComboBox* m_typePopup = nullptr;
    QComboBox* m_volumePopup = nullptr;
    QComboBox* m_languagePopup = nullptr;
    QComboBox* m_sleepPopup = nullptr;
    SettingsRow* m_volumeRow = nullptr;
    SettingsRow* m_languageRow = nullptr;
    MacToggle* m_buttonSounds = nullptr;
    MacToggle* m_busylight = nullptr;
    MacToggle* m_autoReject = nullptr;
    MacToggle* m_muteReminder = nullptr;
    MacToggle* m_audioPriority = nullptr;
    PanelSupport::ProductRows m_productRows;
    SettingsRow* m_serialNumberBox = nullptr;
    QLabel* m_serialNumberLabel = nullptr;
    QPointer<StateButton> m_saveButton;
    QPointer<QScrollArea> m_scrollView;
    bool m_initOnce = false;
    int m_readsPending = 0; // the headset's answers still to come
    std::shared_ptr<Headset_JWNKTQ> m_headset;
    QStringList m_voices;
    QStringList m_prompts;
    QStringList m_sleepTimeTitles;
    std::optional<QList<Sound>> m_soundList;
    QStringList m_languages;
    int m_currentLanguageCode = 0;
    int m_currentLanguageIndex = 0;
};
