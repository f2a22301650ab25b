/*
 * Builds the settings panel and moves values between its controls, the fields cached on the shared
 * headset object, and the headset itself. The first headset handed over starts the pack-list
 * request and the device reads, and an answer that arrives while panel and headset still live is
 * stored and then redrawn through updatePerportys. A user's choice changes no cached field;
 * saveSetting compares controls with cache, sends the differences, and lets the replies update the
 * cache. Language works differently: its current index is derived from the reported code and the
 * pack list, which arrive separately, and a change goes through a dialog.
 */
#include "Controller/Device/View/DialonSettingsView.h"

#include "Components/MacToggle.h"
#include "Controller/Device/View/DialonChangeLanguageView.h"
#include "Controller/Device/View/PanelSupport.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Network/APIRetListStruct.h"
#include "Network/NetworkManager.h"
#include "Network/Route.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/ViewController/CustomTipsViewController.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- the prompt-sound list

namespace {
// Adds the "must be present" rule to decodeOptionalField: a failed decode keeps the error that
// call set, while a field that decodes to nothing gets its own missing-key message. The output is
// written only on success.
bool requiredText(const QJsonObject& o, const QString& key, QString& out, QString* error) {
    std::optional<QString> value;
    if (!decodeOptionalField(o, key, value, error)) return false;
    if (!value) {
        JsonCodingDetail::setError(error, QStringLiteral("Key \"%1\" is missing.").arg(key));
        return false;
    }
    out = *value;
    return true;
}
}  // namespace

std::optional<DialonSettingsView::Sound> DialonSettingsView::Sound::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    Sound s;
    // Read through an optional because the member is a plain double whose default of 0 could not
    // be told apart from an absent key.
    std::optional<double> length;
    // The chain stops at the first field that fails, so the error describes that field and the
    // half-filled record is dropped. A record with only lang, url, name and fileLength passes,
    // with its other fields left empty; take away url and it fails with the message that "url" is
    // missing.
    if (!decodeOptionalField(o, QStringLiteral("id"), s.id, error) ||
        !decodeOptionalField(o, QStringLiteral("productType"), s.productType, error) ||
        !decodeOptionalField(o, QStringLiteral("updateTime"), s.updateTime, error) ||
        !requiredText(o, QStringLiteral("lang"), s.lang, error) ||
        !decodeOptionalField(o, QStringLiteral("code"), s.code, error) ||
        !decodeOptionalField(o, QStringLiteral("sort"), s.sort, error) ||
        !requiredText(o, QStringLiteral("url"), s.url, error) || !requiredText(o, QStringLiteral("name"), s.name, error) ||
        !decodeOptionalField(o, QStringLiteral("fileLength"), length, error)) {
        return std::nullopt;
    }
    if (!length) {
        JsonCodingDetail::setError(error, QStringLiteral("Key \"fileLength\" is missing."));
        return std::nullopt;
    }
    s.fileLength = *length;
    return s;
}

std::optional<qint64> DialonSettingsView::Sound::packageLength() const {
    // Beyond 2^53 a double no longer holds whole numbers; no package comes near that.
    constexpr double kLargestWhole = 9007199254740992.0;
    // The range test has to come before the cast, since converting NaN, infinity or an
    // out-of-range double to an integer is undefined. For example, 1234.9 gives 1234, while 0.5
    // and -3 give no length.
    if (!std::isfinite(fileLength) || fileLength < 1.0 || fileLength > kLargestWhole) return std::nullopt;
    return static_cast<qint64>(std::floor(fileLength));
}

// Writes the form that fromJson reads back. The four required keys are written even when empty or
// zero, because a cached record without one of them would fail to decode.
QJsonValue DialonSettingsView::Sound::toJson() const {
    QJsonObject o;
    if (id) o.insert(QStringLiteral("id"), *id);
    if (productType) o.insert(QStringLiteral("productType"), *productType);
    if (updateTime) o.insert(QStringLiteral("updateTime"), *updateTime);
    o.insert(QStringLiteral("lang"), lang);
    if (code) o.insert(QStringLiteral("code"), *code);
    if (sort) o.insert(QStringLiteral("sort"), *sort);
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("fileLength"), fileLength);
    return o;
}

QString DialonSettingsView::soundListCacheKey(int productType) {
    return QStringLiteral("SoundListCache_") + QString::number(productType);
}

// Gives nothing when the key was never stored, when the bytes are not valid JSON, or when the top
// level is not an array. Decode errors are not reported, so the caller sees an unreadable cache
// just as it sees a missing one.
std::optional<QList<DialonSettingsView::Sound>> DialonSettingsView::getSoundListCache(const QString& key) {
    const QVariant stored = Platform::UserDefaults::standard().object(key);
    if (!stored.isValid()) return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return JsonCoding<QList<Sound>>::decode(doc.array(), nullptr);
}

void DialonSettingsView::setSoundListCache(const QList<Sound>& list, const QString& key) {
    QJsonArray array;
    for (const Sound& s : list) array.append(s.toJson());
    Platform::UserDefaults::standard().setValue(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Finds the popup row for the code the headset reported. With codes "0", "x" and "+7", the code 7
// gives index 2: "x" is skipped by the pattern and "+7" parses as 7. Since 0 also stands for "no
// list" and "no match", the result alone does not prove that the first pack is the current one.
int DialonSettingsView::currentLanguageIndexFor(const std::optional<QList<Sound>>& list, int code) {
    if (!list) return 0;
    // The whole text is the number: "$" alone would also accept a trailing line feed ("1\n").
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    for (int i = 0; i < list->size(); ++i) {
        const auto& text = list->at(i).code;
        // The pattern is needed besides toLongLong, which ignores surrounding whitespace and would
        // take " 1" as 1.
        if (!text || !decimal.match(*text).hasMatch()) continue;
        bool ok = false;
        const qlonglong value = text->toLongLong(&ok, 10);
        // A run of digits too long for 64 bits matches the pattern but leaves ok false, so the
        // entry is passed over instead of being compared as 0.
        if (ok && value == code) return i;
    }
    return 0;
}

// ---------------------------------------------------------------- the panel

DialonSettingsView::DialonSettingsView(QWidget* parent)
    : QWidget(parent), m_voices(SettingLists::voices()), m_prompts(SettingLists::prompts()),
      m_sleepTimeTitles(SettingLists::sleepTimeTitles()) {
    setObjectName(QStringLiteral("DialonSettingsView"));
    setFixedWidth(PanelSupport::kPanelWidth);
    addLanguageChangeHandler(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    layout->addWidget(PanelSupport::sectionTitle(QStringLiteral("Prompt settings"), this));
    SettingsRow* typeRow = addPopupRow(QStringLiteral("Prompt type"), m_typePopup, layout);
    m_volumeRow = addPopupRow(QStringLiteral("Prompt volume"), m_volumePopup, layout);
    m_languageRow = addPopupRow(QStringLiteral("Prompt language"), m_languagePopup, layout);
    typeRow->setObjectName(QStringLiteral("soundPromptTypeButton"));
    m_typePopup->setObjectName(QStringLiteral("soundPromptTypePopupButton"));
    m_volumePopup->setObjectName(QStringLiteral("soundPromptVolumePopupButton"));
    m_languagePopup->setObjectName(QStringLiteral("soundPromptLanguagePopupButton"));

    layout->addWidget(PanelSupport::sectionTitle(QStringLiteral("Call settings"), this));
    addSwitchRow(QStringLiteral("Button sounds"), m_buttonSounds, layout);
    addSwitchRow(QStringLiteral("Busylight"), m_busylight, layout);
    addSwitchRow(QStringLiteral("Automatically reject new calls"), m_autoReject, layout);
    addSwitchRow(QStringLiteral("Mute reminder tone"), m_muteReminder, layout);
    addSwitchRow(QStringLiteral("Prioritize computer audio"), m_audioPriority, layout);
    m_buttonSounds->setObjectName(QStringLiteral("buttonSoundsButton"));
    m_busylight->setObjectName(QStringLiteral("busylightButton"));
    m_autoReject->setObjectName(QStringLiteral("automaticallyRejectNewCallsButton"));
    m_muteReminder->setObjectName(QStringLiteral("muteReminderToneButton"));
    m_audioPriority->setObjectName(QStringLiteral("prioritizeComputerAudioButton"));

    layout->addWidget(PanelSupport::sectionTitle(QStringLiteral("Power"), this));
    addPopupRow(QStringLiteral("Auto sleep"), m_sleepPopup, layout);
    m_sleepPopup->setObjectName(QStringLiteral("autoSleepPopupButton"));

    // The product number is supplied through a callback, so it is looked up when asked for: the
    // rows are built before a headset is set, and until then the answer is empty.
    m_productRows = PanelSupport::addProductRows(this, layout, [this] { return m_headset ? std::optional<int>(5) : std::nullopt; });
    m_serialNumberBox = m_productRows.serialNumberBox;
    m_serialNumberLabel = m_productRows.serialNumberLabel;
    layout->addStretch(1);

    // The fixed lists are filled before anything is selected, because a combo box has no row to
    // select while it is empty. The selections below are only starting values until
    // updatePerportys applies the cached ones.
    m_typePopup->addItems(m_voices);
    m_volumePopup->addItems(m_prompts);
    m_sleepPopup->addItems(m_sleepTimeTitles);
    PanelSupport::select(m_typePopup, 0);
    PanelSupport::select(m_volumePopup, 0);
    PanelSupport::select(m_sleepPopup, 4);

    // The activated signal fires only when the user picks an entry, not when code changes the
    // index. That lets updatePerportys and setSoundList move the selection without playing a test
    // prompt or running the type handler. It also fires when the same entry is picked again, so a
    // volume can be replayed.
    connect(m_typePopup, &QComboBox::activated, this, [this](int) { handleSoundPromptTypePopupButton(); });
    connect(m_volumePopup, &QComboBox::activated, this, [this](int) { handleSoundPromptVolumePopupButton(); });
    connect(m_languagePopup, &QComboBox::activated, this, [this](int) { refreshSaveButton(); });
    connect(m_sleepPopup, &QComboBox::activated, this, [this](int) { refreshSaveButton(); });
    for (MacToggle* toggle : {m_buttonSounds, m_busylight, m_autoReject, m_muteReminder, m_audioPriority}) {
        toggle->callback = [this](bool) { refreshSaveButton(); };
    }
}

// Creates the popup inside its row and hands it back through the reference parameter, so the
// member pointer is set by this call and must not be used before it. A click on the row opens the
// list as well.
SettingsRow* DialonSettingsView::addPopupRow(const QString& key, QComboBox*& popup, QVBoxLayout* layout) {
    auto* row = new SettingsRow(key, this);
    popup = PanelSupport::makePopup(row);
    row->setControl(popup);
    layout->addWidget(row);
    connect(row, &SettingsRow::clicked, popup, &QComboBox::showPopup);
    return row;
}

SettingsRow* DialonSettingsView::addSwitchRow(const QString& key, MacToggle*& toggle, QVBoxLayout* layout) {
    auto* row = new SettingsRow(key, this);
    toggle = PanelSupport::makeSwitch(row);
    row->setControl(toggle);
    layout->addWidget(row);
    return row;
}

void DialonSettingsView::setHeadset(std::shared_ptr<Headset_JWNKTQ> headset) {
    m_headset = std::move(headset);
    // The member is assigned first because setupWithInit and getAllPropertys use m_headset without
    // testing it. An empty pointer skips the setup and leaves the one-time flag unset for a later
    // headset.
    if (m_headset) setupWithInit();
}

void DialonSettingsView::setupWithInit() {
    if (m_initOnce) return;
    m_initOnce = true;
    QPointer<DialonSettingsView> view(this);
    // This callback can run twice: at once with the cached list, before the device reads are even
    // sent, and again with the network answer. Each run rebuilds the popup and then works out the
    // selected language again from the latest known code.
    getSoundList(5, [view](const QList<Sound>& list) {
        if (!view) return;
        view->setSoundList(list);
        view->updatePerportys();
    });
    getAllPropertys();
    PanelSupport::lookUpSerialNumber(m_productRows, this, m_headset->bluetoothAddress(), 5, [view](bool) {
        if (view && view->m_scrollView) view->m_scrollView->verticalScrollBar()->setValue(0);
    });
}

// Keeps three lists in step: row i of the popup, m_languages[i] and m_soundList[i] describe the
// same pack, and the save and dialog code rely on that. Row 0 is only provisional; the caller
// follows with updatePerportys to select the real language.
void DialonSettingsView::setSoundList(const QList<Sound>& list) {
    m_soundList = list;
    m_languages.clear();
    for (const Sound& s : list) m_languages << s.lang;
    m_languagePopup->clear();
    m_languagePopup->addItems(m_languages);
    PanelSupport::select(m_languagePopup, 0);
}

void DialonSettingsView::getSoundList(int type, std::function<void(const QList<Sound>&)> complete) {
    const QString key = soundListCacheKey(type);
    // A cached list is delivered synchronously, before this function returns, and the request
    // still goes out to refresh it. With no usable cache, the callback has to wait for the
    // network.
    if (const auto cached = getSoundListCache(key); cached && complete) complete(*cached);
    QPointer<DialonSettingsView> view(this);
    Network().route<APIRetListStruct<Sound>>(
        Route::promptToneList(type), [view, key, complete](const APIRetListStruct<Sound>& envelope) {
            if (view) setSoundListCache(envelope.result, key);
            // The callback runs even if the panel has closed, so it must check for itself that its
            // target still exists; only the cache write is guarded here.
            if (complete) complete(envelope.result);
        });
}

void DialonSettingsView::getAllPropertys() {
    QPointer<DialonSettingsView> view(this);
    // Held weakly so that waiting replies do not keep a headset alive after its owners have let go
    // of it.
    std::weak_ptr<Headset_JWNKTQ> weak = m_headset;
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // Each answer is written through the module-wide print, before it is stored.
    auto log = [](const QString& what, const QString& value) { print(QStringLiteral("getAllPropertys ") + what + QStringLiteral(" ") + value); };
    // A reply that reaches a closed panel changes nothing, not even the headset's cache.
    auto store = [view, weak](auto apply) {
        return [view, weak, apply](auto... values) {
            // Counted before the headset check, so an answer still lowers the count when the
            // headset object is gone. The lower bound of 0 keeps extra replies from making it
            // negative, which would stop valuesRead from ever being true.
            if (view) view->m_readsPending = std::max(0, view->m_readsPending - 1);
            auto headset = weak.lock();
            if (!view || !headset) return;
            apply(*view, *headset, values...);
            view->updatePerportys();
        };
    };
    // Must equal the number of reads sent below, and is set before the first so that a reply
    // arriving immediately is counted. A read added without raising it would let valuesRead turn
    // true while an answer is still due.
    m_readsPending = 10;
    m_headset->getDeviceLanguage(store([log](DialonSettingsView& v, Headset_JWNKTQ&, int code) {
        log(QStringLiteral("getDeviceLanguage"), QString::number(code));
        // The raw code is kept instead of an index because the pack list may arrive later;
        // updatePerportys turns it into an index once both are known.
        v.m_currentLanguageCode = code;
    }));
    m_headset->getDeviceMutConn(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool a, bool b) {
        log(QStringLiteral("getDeviceMutConn"), flag(a) + QStringLiteral(" ") + flag(b));
        // Only the first of the two flags is stored; the second is just logged.
        h.setMultipointPairingState(a);
    }));
    m_headset->getDeviceAlertSoundLevel(store([log](DialonSettingsView&, Headset_JWNKTQ& h, int level) {
        log(QStringLiteral("getDeviceAlertSoundLevel"), QString::number(level));
        h.promptToneIndex = level;
    }));
    m_headset->getDeviceEnableKeyClickSound(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool on) {
        log(QStringLiteral("getDeviceEnableKeyClickSound"), flag(on));
        h.keyingToneState = on;
    }));
    m_headset->getDeviceEnableAutoRejectCalls(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool on) {
        log(QStringLiteral("getDeviceEnableAutoRejectCalls"), flag(on));
        h.automaticallyRejectedState = on;
    }));
    m_headset->getDeviceBusylightCalls(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool on) {
        log(QStringLiteral("getDeviceBusylightCalls"), flag(on));
        h.busylightState = on;
    }));
    m_headset->getDeviceEnableMicrophoneMuteReminder(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool on) {
        log(QStringLiteral("getDeviceEnableMicrophoneMuteReminder"), flag(on));
        h.microphoneSilenceState = on;
    }));
    m_headset->getDeviceEnableComputerAudioPriority(store([log, flag](DialonSettingsView&, Headset_JWNKTQ& h, bool on) {
        log(QStringLiteral("getDeviceEnableComputerAudioPriority"), flag(on));
        h.computerAudioPriorityState = on;
    }));
    m_headset->getDeviceSleepTime(store([log](DialonSettingsView&, Headset_JWNKTQ& h, int index) {
        log(QStringLiteral("getDeviceSleepTime"), QString::number(index));
        h.automaticDormancyStateIndex = index;
    }));
    m_headset->getDeviceAlertSoundType(store([log](DialonSettingsView&, Headset_JWNKTQ& h, int type) {
        log(QStringLiteral("getDeviceAlertSoundType"), QString::number(type));
        h.promptToneTypeIndex = type;
    }));
}

// Type 0 allows both volume and language, type 1 volume only, and other values neither, including
// the -1 of an empty selection.
void DialonSettingsView::applyTypeRule(int type) {
    const bool volume = type == 0 || type == 1;
    const bool language = type == 0;
    m_volumeRow->setEnabled(volume);
    m_volumePopup->setEnabled(volume);
    m_languageRow->setEnabled(language);
    m_languagePopup->setEnabled(language);
}

// Turning prompts off shows both dependent switches as off and locks them, but leaves the cached
// fields alone. Picking another type before saving therefore brings back the cached states: a key
// sound cached as on goes off, then on again.
void DialonSettingsView::applySwitchRule(bool promptOff) {
    if (promptOff) {
        m_buttonSounds->setIsOn(false);
        m_muteReminder->setIsOn(false);
    } else if (m_headset) {
        m_buttonSounds->setIsOn(m_headset->keyingToneState);
        m_muteReminder->setIsOn(m_headset->microphoneSilenceState);
    }
    m_buttonSounds->setIsEnabled(!promptOff);
    m_muteReminder->setIsEnabled(!promptOff);
}

void DialonSettingsView::updatePerportys() {
    if (!m_headset) return;
    const int t = m_headset->promptToneTypeIndex;
    PanelSupport::select(m_typePopup, t);
    PanelSupport::select(m_volumePopup, m_headset->promptToneIndex);
    // Recomputed on each redraw, since either the code or the list may have changed since the last
    // one. It is also the baseline that the change check and saveSetting compare the popup with.
    m_currentLanguageIndex = currentLanguageIndexFor(m_soundList, m_currentLanguageCode);
    PanelSupport::select(m_languagePopup, m_currentLanguageIndex);
    applyTypeRule(m_typePopup->currentIndex());
    // The last prompt type is the one that means "off", so the test follows the length of the
    // list: with three titles it is index 2. A reordered list would break this rule.
    applySwitchRule(t == int(m_voices.size()) - 1);
    m_busylight->setIsOn(m_headset->busylightState);
    m_autoReject->setIsOn(m_headset->automaticallyRejectedState);
    m_audioPriority->setIsOn(m_headset->computerAudioPriorityState);
    PanelSupport::select(m_sleepPopup, m_headset->automaticDormancyStateIndex);
}

// Applies the same two rules as updatePerportys, but to the type just picked instead of the cached
// one, so the dependent controls react before anything is saved.
void DialonSettingsView::handleSoundPromptTypePopupButton() {
    if (!m_headset) return;
    const int s = m_typePopup->currentIndex();
    applyTypeRule(s);
    applySwitchRule(s == int(m_voices.size()) - 1);
    refreshSaveButton();
}

void DialonSettingsView::handleSoundPromptVolumePopupButton() {
    const int v = m_volumePopup->currentIndex();
    // Plays the test at the chosen level and ignores the reply. The cached level stays as it was,
    // so the choice still counts as unsaved.
    if (m_headset && v >= 0) m_headset->setControlPlayTestAudio(v, [](int) {});
    refreshSaveButton();
}

void DialonSettingsView::refreshSaveButton() { PanelSupport::setSaveState(m_saveButton, checkPropertysChanage()); }

// Compares what the controls show with the cached fields, so going back to the original choice
// makes the panel unchanged again. Language has no field on the headset object and is compared
// with the derived index.
bool DialonSettingsView::checkPropertysChanage() const {
    if (!m_headset) return false;
    const Headset_JWNKTQ& h = *m_headset;
    return m_typePopup->currentIndex() != h.promptToneTypeIndex || m_volumePopup->currentIndex() != h.promptToneIndex ||
           m_currentLanguageIndex != m_languagePopup->currentIndex() || m_buttonSounds->isOn() != h.keyingToneState ||
           m_busylight->isOn() != h.busylightState || m_autoReject->isOn() != h.automaticallyRejectedState ||
           m_muteReminder->isOn() != h.microphoneSilenceState || m_audioPriority->isOn() != h.computerAudioPriorityState ||
           m_sleepPopup->currentIndex() != h.automaticDormancyStateIndex;
}

// Sends the writes without waiting for their replies, so a true result means the page may close,
// not that the headset accepted the values. Without a headset there is nothing to send and the
// page may close too.
bool DialonSettingsView::saveSetting() {
    if (!m_headset) return true;
    auto headset = m_headset;
    std::weak_ptr<Headset_JWNKTQ> weak = headset;
    // The page may close before the replies: a refusal is told on the window that stays.
    QPointer<QWidget> host = window();
    auto refused = [host] {
        CustomTipsViewController::showTips(localizable(QStringLiteral("Setting failed. Please try again.")), host);
    };

    const int s = m_typePopup->currentIndex();
    // An unset prompt type (no selection) is never written.
    if (s >= 0 && s != headset->promptToneTypeIndex) {
        headset->setDeviceAlertSoundType(s != 2, s, [weak](int type) {
            // Prompt type and volume store whatever value the headset reports back, without
            // comparing it with the one sent, unlike the switches and sleep time below.
            if (auto h = weak.lock()) h->promptToneTypeIndex = type;
        });
    }
    const int v = m_volumePopup->currentIndex();
    if (v != headset->promptToneIndex && v >= 0 && v <= 2) {
        headset->setDeviceAlertSoundLevel(v, [weak](int level) {
            if (auto h = weak.lock()) h->promptToneIndex = level;
        });
    }
    bool openedDialog = false;
    const int l = m_languagePopup->currentIndex();
    // Both indexes must lie inside the list because the dialog shows the old and the new language
    // by name. The language itself is not written here, and the remaining settings are still sent
    // after the dialog opens.
    if (l != m_currentLanguageIndex && !m_languages.isEmpty() && m_currentLanguageIndex >= 0 &&
        m_currentLanguageIndex < m_languages.size() && l >= 0 && l < m_languages.size()) {
        showChangeLanguageView(l);
        openedDialog = true;
    }

    // A switch or the sleep time is stored only when the headset reports the value sent; a reply
    // reporting another value is a refusal: the cache keeps what the headset holds and the window
    // says "Setting failed. Please try again.".
    struct SwitchWrite {
        MacToggle* control;
        bool Headset_JWNKTQ::*cached;
        void (Headset_JWNKTQ::*write)(bool, std::function<void(bool)>);
    };
    const SwitchWrite switches[] = {
        {m_buttonSounds, &Headset_JWNKTQ::keyingToneState, &Headset_JWNKTQ::setDeviceEnableKeyClickSound},
        {m_busylight, &Headset_JWNKTQ::busylightState, &Headset_JWNKTQ::setDeviceBusylightCalls},
        {m_autoReject, &Headset_JWNKTQ::automaticallyRejectedState, &Headset_JWNKTQ::setDeviceEnableAutoRejectCalls},
        {m_muteReminder, &Headset_JWNKTQ::microphoneSilenceState, &Headset_JWNKTQ::setDeviceEnableMicrophoneMuteReminder},
        {m_audioPriority, &Headset_JWNKTQ::computerAudioPriorityState, &Headset_JWNKTQ::setDeviceEnableComputerAudioPriority},
    };
    for (const SwitchWrite& w : switches) {
        const bool on = w.control->isOn();
        if (on == (*headset).*w.cached) continue;
        ((*headset).*w.write)(on, [weak, on, cached = w.cached, refused](bool reported) {
            if (reported != on) return refused();
            if (auto h = weak.lock()) (*h).*cached = on;
        });
    }

    const int a = m_sleepPopup->currentIndex();
    // An empty selection (-1) differs from the cached index but is no valid choice, so the range
    // test keeps it from being sent.
    if (a != headset->automaticDormancyStateIndex && a >= 0 && a < m_sleepTimeTitles.size()) {
        headset->setDeviceSleepTime(a, [weak, a, refused](int reported) {
            if (reported != a) return refused();
            if (auto h = weak.lock()) h->automaticDormancyStateIndex = a;
        });
    }
    return !openedDialog;
}

void DialonSettingsView::showChangeLanguageView(int index) {
    // The dialog needs a widget other than the panel as its host. When the panel is itself the
    // top-level window, its parent is used, and without a parent no dialog is shown.
    QWidget* host = window() != this ? window() : parentWidget();
    if (!host || !m_soundList) return;
    if (m_currentLanguageIndex < 0 || m_currentLanguageIndex >= m_languages.size() || index < 0 || index >= m_languages.size() ||
        index >= m_soundList->size()) {
        return;
    }
    auto* dialog = new DialonChangeLanguageView;
    dialog->setCurrentLanguage(m_languages.at(m_currentLanguageIndex));
    dialog->setNewLanguage(m_languages.at(index));
    // The pack is bound now: a list refilled while the dialog is open cannot change what installs.
    const Sound chosen = m_soundList->at(index);
    QPointer<DialonSettingsView> view(this);
    dialog->changeAction = [view, chosen, host = QPointer<QWidget>(host)] {
        if (!view) return;
        // The headset is taken from the panel when the user confirms, not when the dialog opens,
        // so a headset replaced in between is the one that gets the pack. A missing headset or
        // dongle ends the action with a log entry.
        auto headset = view->m_headset;
        auto dongle = headset ? headset->dongle() : nullptr;
        if (!headset || !dongle) {
            Logger::warning(QStringLiteral("dongle is nil"));
            return;
        }
        // A record without a usable length passes an empty optional on instead of a false size.
        DialonChangeLanguageView::startLanguagePackUpdate(headset, chosen.url, chosen.packageLength(), host);
    };
    dialog->showOn(host);
}

void DialonSettingsView::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    m_voices = SettingLists::voices();
    m_prompts = SettingLists::prompts();
    m_sleepTimeTitles = SettingLists::sleepTimeTitles();
    // The fixed pop-ups take the new titles and keep their choice.
    const std::pair<QComboBox*, const QStringList*> lists[] = {
        {m_typePopup, &m_voices}, {m_volumePopup, &m_prompts}, {m_sleepPopup, &m_sleepTimeTitles}};
    for (const auto& [popup, titles] : lists) {
        // Renaming the items in place keeps the current index, whereas clearing and refilling
        // would lose the choice. The language popup is left out because its names come from the
        // pack list.
        for (int i = 0; i < popup->count() && i < titles->size(); ++i) popup->setItemText(i, titles->at(i));
    }
}
