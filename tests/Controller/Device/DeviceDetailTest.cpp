/*
 * Drives the device detail page against simulated headsets and dongles: a test plugs in a
 * simulator, opens the page, works its controls, then compares the page, the values cached on the
 * headset object and the requests the simulator recorded. Simulator values must be set before the
 * page reads them, and settle(), advance() or pump() must run before an answer is checked. Writes
 * are counted from an index into the recorded requests taken just before the action, so the
 * traffic of opening stays out. The SoundList tests need no device and cover the decoding, length
 * and code matching behind the language row.
 */
#include "Controller/Device/DeviceScreenFixture.h"

#include "Components/HandCursorButton.h"
#include "Controller/Device/View/DialonChangeLanguageView.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/EQModeView.h"
#include "Controller/Device/View/Kivo480SettingsView.h"
#include "Controller/Device/View/Parl2SettingsView.h"
#include "Controller/Device/View/Parl3SettingsView.h"
#include "DeviceCenter/Command/TLVCommand.h"
#include "Stability/Logger.h"
#include "common/LanguageType.h"
#include "support/LabelFit.h"
#include "support/ShownExtent.h"

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <cmath>
#include <limits>

namespace {

// Set tags of the Dialon and Parlon3 headsets.
constexpr quint32 kSetLanguage = 2, kSetEQ = 14, kSetReset = 18, kSetVolume = 21, kSetKeyClick = 22, kSetAutoReject = 23,
                  kSetBusylight = 24, kSetMuteReminder = 25, kSetAudioPriority = 26, kSetSleep = 27, kSetPromptType = 28,
                  kPlayTest = 30;
// Read tags and set tags overlap: 30 is the call-state read here and the test prompt among the
// sets, 24 the prompt-type read and the busylight set. A tag therefore means something only
// together with its first tag, 2 for these reads and 1 for the sets.
constexpr quint32 kGetCalling = 30, kGetPromptType = 24, kGetEQ = 8;

// The scrolled document ends where its last text or control ends, a margin below it: no empty
// stretch to scroll into.
::testing::AssertionResult endsWithItsRows(DeviceDetailViewController* d) {
    QWidget* document = d->scrollView()->widget();
    if (!document) return ::testing::AssertionFailure() << "no document";
    const int lowest = ShownExtent::lowestShown(document);
    // Three cases fail: nothing is shown at all, something reaches below the document, or more
    // than 40 pixels stay free under the last row. In a document of 600 pixels a last row ending
    // at 570 passes and one ending at 550 does not.
    if (lowest <= 0 || lowest > document->height() || document->height() - lowest > 40)
        return ::testing::AssertionFailure() << "the rows end at " << lowest << " px of a document of " << document->height() << " px";
    return ::testing::AssertionSuccess();
}

// Counts the commands waiting on the dongle under tags 3 and 9, which is how a listener for the
// headset's EQ reports shows itself. A command of another class casts to null and adds 0.
int eqListeners(const std::shared_ptr<Dongle>& dongle) {
    int n = 0;
    for (const auto& c : dongle->commandManager()->commands()) {
        auto tlv = std::dynamic_pointer_cast<TLVCommand>(c);
        n += tlv && tlv->tag1() == 3 && tlv->tag2() == 9;
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------- the page by device kind and tab

struct PageCase {
    // Used as the suffix of the test's name and in the screenshot names, so it has to be unique
    // and made of letters, digits and underscores, as gtest demands.
    const char* name;
    int kind;              // 0 Kivo480 alone, 1 Kivo480 with a Dialon (dongle tile), 2 Dialon, 3 Parlon3,
                           // 4 Parlon2 behind a Kivo470, 5 Parlon2 behind a Kivo480
    bool eqTab, saveCancel, reset;
};

class DeviceDetailMatrix : public DeviceScreenTest, public ::testing::WithParamInterface<PageCase> {};

// Brings up one kind of device, finds its tile by identity, opens the page and compares the tab,
// the buttons and the document's end with the row. Kinds with an EQ tab then go to that tab and
// back.
TEST_P(DeviceDetailMatrix, PicksThePanelSizeAndButtons) {
    const PageCase c = GetParam();
    std::shared_ptr<Dongle> dongle;
    std::shared_ptr<Headset> headset;
    // Each branch leaves either dongle or headset set, and the one that is set names the tile to
    // open. A bring-up that failed leaves both null and is caught by the assertion after the
    // switch.
    switch (c.kind) {
    case 0:
        dongleSim = sim.plugKivo480(QStringLiteral("K480-M"));
        ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 1; }));
        dongle = std::dynamic_pointer_cast<Dongle>(DongleManager::shared().getConnectedDongles().front());
        break;
    // The headset is needed only to reach its dongle. Clearing it afterwards makes the search
    // below match the dongle's tile instead of the headset's.
    case 1: headset = bringUpJWNKTQ(true); dongle = headset ? headset->dongle() : nullptr; headset = nullptr; break;
    case 2: headset = bringUpJWNKTQ(true); break;
    case 3: headset = bringUpJWNKTQ(false); break;
    case 4: headset = bringUpParlon2(true); break;
    case 5: headset = bringUpParlon2(false); break;
    }
    ASSERT_TRUE(dongle || headset);
    int index = -1;
    // How many tiles there are depends on the kind, so the tile is looked up by the object it
    // stands for. The index stays -1 when no tile matches.
    for (std::size_t i = 0; i < page->devices().size(); ++i) {
        const auto& d = page->devices()[i];
        if ((headset && d == std::static_pointer_cast<DeviceProtocol>(headset)) ||
            (dongle && std::dynamic_pointer_cast<Dongle>(d) == dongle))
            index = int(i);
    }
    ASSERT_GE(index, 0);
    auto* d = openDetail(index);
    ASSERT_TRUE(d);
    settle(1);
    EXPECT_TRUE(d->isSettings());
    // isVisibleTo(d) tells whether the control would be visible with the page shown, so the result
    // does not depend on the windows around the page.
    EXPECT_EQ(d->eqModeBox()->isVisibleTo(d), c.eqTab);
    EXPECT_EQ(d->saveButton()->isVisibleTo(d), c.saveCancel);
    EXPECT_EQ(d->cancelButton()->isVisibleTo(d), c.saveCancel);
    EXPECT_EQ(d->resetButton()->isVisibleTo(d), c.reset);
    // This holds for the kinds that hide Save as well: the button's state is set apart from its
    // visibility.
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
    if (c.kind <= 1) {
        ASSERT_TRUE(d->kivo480SettingsViewIfBuilt());
        // The softphone rows need a headset behind the dongle: the Kivo480 alone hides them, the
        // one with a Dialon shows them.
        EXPECT_EQ(d->kivo480SettingsViewIfBuilt()->isShowSoftphone(), c.kind == 1);
    }
    // After the serial-number look-up has shown or hidden its row.
    EXPECT_TRUE(endsWithItsRows(d));
    screenshot(QStringLiteral("detail_%1").arg(QLatin1String(c.name)));

    if (c.eqTab) {
        click(d->eqModeBox());
        EXPECT_FALSE(d->isSettings());
        // Save and Cancel have no work on the EQ tab, where a click on a mode is written at once.
        EXPECT_FALSE(d->saveButton()->isVisibleTo(d));
        EXPECT_FALSE(d->cancelButton()->isVisibleTo(d));
        EXPECT_TRUE(endsWithItsRows(d));
        ASSERT_TRUE(d->modeViewIfBuilt());
        EXPECT_EQ(d->modeViewIfBuilt()->size(), QSize(448, 261));
        screenshot(QStringLiteral("eq_%1").arg(QLatin1String(c.name)));
        click(d->settingsBox());
        EXPECT_TRUE(d->isSettings());
        // Going back to Settings has to restore the buttons for the kinds that have them, and must
        // not bring them up for the others.
        EXPECT_EQ(d->saveButton()->isVisibleTo(d), c.saveCancel);
    }
}

// The flags after the kind are eqTab, saveCancel and reset. The same Parlon2 has none of them
// behind a Kivo470 and the first two behind a Kivo480, so the dongle decides as well as the
// headset.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceDetailMatrix,
                         ::testing::Values(PageCase{"kivo480", 0, false, true, true},
                                           PageCase{"kivo480_with_dialon", 1, false, true, true},
                                           PageCase{"dialon", 2, true, true, true},
                                           PageCase{"parlon3", 3, true, true, false},
                                           PageCase{"parlon2_kivo470", 4, false, false, false},
                                           PageCase{"parlon2_kivo480", 5, true, true, false}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Dialon panel

class DialonPanelTest : public DeviceScreenTest {
protected:
    // Brings up a Dialon with the simulator's default values, opens its tile, which is the first,
    // and waits for the opening reads. The result is null when a step failed, so callers assert on
    // it before use. Tests that need other values set up the simulator themselves and do not call
    // this.
    DialonSettingsView* open() {
        headset = bringUpJWNKTQ(true);
        if (!headset) return nullptr;
        auto* d = openDetail(0);
        if (!d) return nullptr;
        settle(1.5);
        return d->dialonSettingViewIfBuilt();
    }
    // Filled by open(), or by the test itself when it prepares the simulator first. It is the
    // object whose cached values the panel compares its controls with.
    std::shared_ptr<Headset_JWNKTQ> headset;
};

// "Reset my device" starts at the page's left margin in every language and shows its whole text:
// its place does not move with the language, and a long translation is not cut.
TEST_F(DialonPanelTest, ResetMyDeviceStartsAtTheMarginAndIsWholeInEveryLanguage) {
    ASSERT_TRUE(open());
    auto* d = detail();
    ASSERT_TRUE(d);
    HandCursorButton* reset = d->resetButton();
    ASSERT_TRUE(reset->isVisible());
    // The text's start in the first language, taken as the mark for the languages after it. It
    // stays empty until one has been measured.
    std::optional<int> left;
    for (const LanguageType& language : LanguageType::supportTypes()) {
        SCOPED_TRACE(language.fileKey.toStdString());
        // The language changes while the page is open, so the page has to relabel and lay out its
        // existing button; the wait below gives it time for that.
        LanguageType::setCurrentLanguage(language);
        settle(0.5);
        // The button's own position is relative to its parent, so it is mapped to the page before
        // it is compared or grabbed.
        const QRect shown(reset->mapTo(d, QPoint(0, 0)), reset->size());
        // Where its drawn text begins on the page: the leftmost light column of its picture.
        const QImage drawn = d->grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
        int textLeft = -1;
        // Columns are scanned from left to right and the first pixel brighter than 120 ends the
        // search. The inner break leaves only the column, so the outer condition also tests
        // textLeft to stop there.
        for (int x = 0; x < drawn.width() && textLeft < 0; ++x) {
            for (int y = 0; y < drawn.height(); ++y) {
                if (qGray(drawn.pixel(x, y)) > 120) {
                    textLeft = shown.left() + x;
                    break;
                }
            }
        }
        ASSERT_GE(textLeft, 0) << "no text drawn";
        if (!left) left = textLeft;
        // A letter's own side bearing aside.
        EXPECT_LE(std::abs(textLeft - *left), 2) << "the text starts at " << textLeft << ", in the first language at " << *left;
        // The result holds the text that was cut, or nothing when the whole label fits, so a
        // failure can print what was lost.
        const auto cut = LabelFit::cut(reset);
        EXPECT_FALSE(cut.has_value()) << cut.value_or(QString()).toStdString();
        // At least 8 pixels must stay free before Cancel, which is what limits a long translation
        // once it is shown whole.
        EXPECT_LE(shown.right(), d->cancelButton()->mapTo(d, QPoint(0, 0)).x() - 8) << "it runs into Cancel";
        if (language.fileKey == QLatin1String("fr") || language.fileKey == QLatin1String("de")) screenshot(QStringLiteral("reset_") + language.fileKey, d);
    }
}

// The panel counts its values as read once the headset has answered every read and the prompt
// languages have come: by then the language pop-up shows the headset's language, never an empty
// field.
TEST_F(DialonPanelTest, ValuesCountAsReadOnceTheHeadsetAndTheLanguageListHaveAnswered) {
    // The simulator is built by hand because its language must be set before the headset comes up
    // and the page reads it.
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    simJwn->language = 5;  // the second pack the backend lists, "Deutsch"
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    // The event loop runs inside pump(), and the panel could be deleted meanwhile. QPointer then
    // turns null, and the condition reports false instead of reading a dead object.
    QPointer<DialonSettingsView> panel = d->dialonSettingViewIfBuilt();
    ASSERT_TRUE(panel);
    // Waiting on valuesRead() instead of a fixed time is the point here: the checks below must
    // hold from the first moment it is true.
    ASSERT_TRUE(pump([panel] { return panel && panel->valuesRead(); }));
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(panel->currentLanguageIndex(), 1);
}

TEST_F(DialonPanelTest, OpeningReadsEveryValue) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    simJwn->keyClick = true;
    simJwn->busylight = true;
    simJwn->sleepMinutes = 60;
    simJwn->volumeByte = 0x02;  // low
    simJwn->promptTone = true;  // tone
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->dialonSettingViewIfBuilt();
    ASSERT_TRUE(panel);
    // The simulator's raw values arrive as positions in the pop-ups: the tone flag gives entry 1,
    // volume byte 0x02 entry 2 and 60 minutes of sleep entry 2.
    EXPECT_EQ(panel->soundPromptTypePopupButton()->currentIndex(), 1);
    EXPECT_EQ(panel->soundPromptVolumePopupButton()->currentIndex(), 2);
    EXPECT_EQ(panel->autoSleepPopupButton()->currentIndex(), 2);
    EXPECT_TRUE(panel->buttonSoundsButton()->isOn());
    EXPECT_TRUE(panel->busylightButton()->isOn());
    // This value was left at the simulator's default, so it shows that an answer of false reaches
    // the switch too.
    EXPECT_FALSE(panel->automaticallyRejectNewCallsButton()->isOn());
    // Tone: the volume row works, the language row does not.
    EXPECT_TRUE(panel->soundPromptVolumePopupButton()->isEnabled());
    EXPECT_FALSE(panel->soundPromptLanguagePopupButton()->isEnabled());
    // The reads fill the headset's cache as well as the controls. Later changes are compared with
    // that cache.
    EXPECT_TRUE(headset->keyingToneState);
    EXPECT_EQ(headset->automaticDormancyStateIndex, 2);
    // Filling the controls from the answers must not count as a change by the user, or Save would
    // be enabled as soon as the page opens.
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
    screenshot(QStringLiteral("panel_dialon"), d);
}

// Each of the ten answers read at opening is written through the module-wide print as
// "getAllPropertys", the read's name and what it delivered.
TEST_F(DialonPanelTest, EachAnswerReadAtOpeningIsPrinted) {
    // Collects what the logger stores for as long as it lives. The destructor takes the closure
    // out again, also when an assertion leaves the test early; otherwise the logger would keep
    // calling into a dead object.
    struct Printed {
        QList<LogEntity> entities;
        // The closure holds this, so the object must stay where it was created; a copy would not
        // receive the entities.
        Printed() { Logger::share().setStoreClosure([this](const LogEntity& e) { entities.append(e); }); }
        ~Printed() { Logger::share().setStoreClosure(nullptr); }
        // The printed text of each entity whose text starts with `prefix`, keyed by its second word.
        QMap<QString, QString> starting(const QString& prefix) const {
            QMap<QString, QString> out;
            for (const LogEntity& e : entities) {
                // The message follows " - " in the content, and skipping those three characters
                // leaves it bare. For "getAllPropertys getDeviceSleepTime 2" the second word
                // becomes the key and the stored text is "print(_:)|getAllPropertys
                // getDeviceSleepTime 2".
                const qsizetype at = e.content.indexOf(QStringLiteral(" - ") + prefix);
                if (at < 0) continue;
                const QString text = e.content.mid(at + 3);
                // Inserting under a key already present replaces the older text, so the size of
                // the map counts different reads and not lines.
                out.insert(text.section(u' ', 1, 1), e.functionName.value_or(QString()) + QStringLiteral("|") + text);
            }
            return out;
        }
    } printed;
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    simJwn->keyClick = true;
    simJwn->busylight = true;
    simJwn->muteReminder = true;
    simJwn->sleepMinutes = 60;  // index 2
    simJwn->volumeByte = 0x02;  // low, index 2
    simJwn->promptTone = true;  // tone, index 1
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    ASSERT_TRUE(openDetail(0));
    const QString prefix = QStringLiteral("getAllPropertys ");
    // The answers come one by one, so the test waits until ten different reads have been printed
    // before it compares their texts.
    ASSERT_TRUE(pump([&] { return printed.starting(prefix).size() == 10; }, 3)) << printed.starting(prefix).size();
    const QMap<QString, QString> lines = printed.starting(prefix);
    const QString through = QStringLiteral("print(_:)|getAllPropertys ");
    // Eight reads have a fixed expected value. The language and the multipoint read are matched by
    // pattern further down, which makes ten.
    const std::pair<const char*, const char*> expected[] = {
        {"getDeviceAlertSoundLevel", "2"},
        {"getDeviceEnableKeyClickSound", "true"},
        {"getDeviceEnableAutoRejectCalls", "false"},
        {"getDeviceBusylightCalls", "true"},
        {"getDeviceEnableMicrophoneMuteReminder", "true"},
        {"getDeviceEnableComputerAudioPriority", "false"},
        {"getDeviceSleepTime", "2"},
        {"getDeviceAlertSoundType", "1"},
    };
    for (const auto& [name, value] : expected) {
        // value() gives an empty string for a read that was not printed, so a missing line fails
        // here like a wrong one.
        EXPECT_EQ(lines.value(QLatin1String(name)), through + QLatin1String(name) + u' ' + QLatin1String(value)) << name;
    }
    // The language code as a decimal number; the multipoint read's two flags separated by a blank.
    static const QRegularExpression language(QStringLiteral("^print\\(_:\\)\\|getAllPropertys getDeviceLanguage [0-9]+$"));
    static const QRegularExpression twoFlags(QStringLiteral("^print\\(_:\\)\\|getAllPropertys getDeviceMutConn (true|false) (true|false)$"));
    EXPECT_TRUE(language.match(lines.value(QStringLiteral("getDeviceLanguage"))).hasMatch()) << lines.value(QStringLiteral("getDeviceLanguage")).toStdString();
    EXPECT_TRUE(twoFlags.match(lines.value(QStringLiteral("getDeviceMutConn"))).hasMatch()) << lines.value(QStringLiteral("getDeviceMutConn")).toStdString();
}

TEST_F(DialonPanelTest, SaveSendsExactlyTheChangedControlsAndCloses) {
    auto* panel = open();
    ASSERT_TRUE(panel);
    auto* d = detail();
    // Requests recorded before this index belong to the opening of the page and must not be
    // counted as writes by Save.
    const std::size_t from = simJwn->seen.size();
    flip(panel->busylightButton());
    // Entry 6 stands for 480 minutes, as the simulator's value at the end of the test shows.
    choose(panel->autoSleepPopupButton(), 6);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    click(d->saveButton());
    EXPECT_EQ(detail(), nullptr) << "the page closes without waiting";
    settle(1);
    // The whole list is compared, so an unchanged control that is written anyway, a write sent
    // twice or a changed order fails here.
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kSetBusylight, kSetSleep}));
    // Both ends are checked: an accepted write updates the headset's cache, and the simulator
    // holds the value that was sent. This happens although the page has already gone.
    EXPECT_TRUE(headset->busylightState);
    EXPECT_EQ(headset->automaticDormancyStateIndex, 6);
    EXPECT_TRUE(simJwn->busylight);
    EXPECT_EQ(simJwn->sleepMinutes, 480u);
}

TEST_F(DialonPanelTest, TogglingBackAndReChoosingLeaveSaveDisabled) {
    auto* panel = open();
    ASSERT_TRUE(panel);
    auto* d = detail();
    flip(panel->automaticallyRejectNewCallsButton());
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // Save follows the comparison with the cached value, not the number of clicks, so switching
    // back to the value that was read disables it again.
    flip(panel->automaticallyRejectNewCallsButton());
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);

    // A volume choice plays the test prompt at once and writes nothing else.
    const std::size_t from = simJwn->seen.size();
    // Entry 2 differs from the cached volume, so the choice also enables Save. The volume itself
    // is not sent before Save is clicked.
    choose(panel->soundPromptVolumePopupButton(), 2);
    settle(0.5);
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kPlayTest}));
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // promptToneIndex is the cached position of the volume entry, so this choice takes the change
    // back.
    choose(panel->soundPromptVolumePopupButton(), headset->promptToneIndex);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
}

TEST_F(DialonPanelTest, PromptOffDisablesItsRowsAndWritesTheSoundSwitchesOff) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    // Button sounds start switched on, so that choosing Off has something to turn off and leaving
    // Off has something to bring back.
    simJwn->keyClick = true;
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->dialonSettingViewIfBuilt();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->buttonSoundsButton()->isOn());
    // Entry 2 is Off. It disables the two prompt rows and turns button sounds off in the panel
    // alone; the headset is not written yet.
    choose(panel->soundPromptTypePopupButton(), 2);
    EXPECT_FALSE(panel->soundPromptVolumePopupButton()->isEnabled());
    EXPECT_FALSE(panel->soundPromptLanguagePopupButton()->isEnabled());
    EXPECT_FALSE(panel->buttonSoundsButton()->isOn());
    EXPECT_FALSE(panel->buttonSoundsButton()->isEnabled());
    // Entry 0 is a kind of prompt that uses the language row. With entry 1, the tone, that row
    // would stay disabled.
    choose(panel->soundPromptTypePopupButton(), 0);
    EXPECT_TRUE(panel->buttonSoundsButton()->isOn()) << "back from Off shows the cached value";
    EXPECT_TRUE(panel->soundPromptLanguagePopupButton()->isEnabled());
    choose(panel->soundPromptTypePopupButton(), 2);
    const std::size_t from = simJwn->seen.size();
    click(d->saveButton());
    settle(1);
    // Choosing Off also switched button sounds off without a click on it, so Save finds two
    // differences from the cache and writes the prompt type first.
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kSetPromptType, kSetKeyClick}));
    EXPECT_EQ(headset->promptToneTypeIndex, 2);
    EXPECT_FALSE(headset->keyingToneState);
}

TEST_F(DialonPanelTest, RefusedWritesShowATipAndLeaveTheCacheAlone) {
    auto* panel = open();
    ASSERT_TRUE(panel);
    // Pairs are first tag and tag, so only these two sets are refused. They are added after
    // opening, when the reads have already been answered.
    simJwn->refused = {{1, kSetBusylight}, {1, kSetSleep}};
    flip(panel->busylightButton());
    choose(panel->autoSleepPopupButton(), 0);
    click(detail()->saveButton());
    settle(1);
    EXPECT_FALSE(headset->busylightState);
    // Entry 4 is what the headset reported at opening. The refused choice of entry 0 must not
    // replace it, or the cache would differ from the device.
    EXPECT_EQ(headset->automaticDormancyStateIndex, 4);
    EXPECT_EQ(tipShown(), QStringLiteral("Setting failed. Please try again."));
}

TEST_F(DialonPanelTest, AnUnsetPromptTypeIsNeverWritten) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    // A silent read gets no answer at all, unlike a refused one, so the prompt type stays unknown
    // to the panel.
    simJwn->silent = {{2, kGetPromptType}};
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    // The cached index is put to -1 after the bring-up and before the page opens, so the panel
    // starts from an unset value.
    headset->promptToneTypeIndex = -1;
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->dialonSettingViewIfBuilt();
    ASSERT_TRUE(panel);
    // For a combo box -1 means that nothing is selected, so the panel does not show a type it was
    // not told.
    EXPECT_EQ(panel->soundPromptTypePopupButton()->currentIndex(), -1);
    // Another control has to change to enable Save. The writes that follow then show whether the
    // unset type slips in with it; sending it would put an index of -1 on the headset.
    flip(panel->prioritizeComputerAudioButton());
    const std::size_t from = simJwn->seen.size();
    click(d->saveButton());
    settle(1);
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kSetAudioPriority}));
}

// ---------------------------------------------------------------- prompt-sound list and language change

namespace {
// Builds a language-pack record as the backend sends it. It leaves out id, productType and sort,
// and gives the length as a floating-point number.
QJsonObject sound(const QString& lang, const QString& code, const QString& url) {
    return {{QStringLiteral("lang"), lang}, {QStringLiteral("code"), code}, {QStringLiteral("url"), url},
            {QStringLiteral("name"), lang + QStringLiteral(".bin")}, {QStringLiteral("fileLength"), 4096.0}};
}
}  // namespace

TEST(SoundList, DecodesStrictlyAndCachesWhatItReads) {
    const QJsonObject full{{QStringLiteral("id"), QStringLiteral("s1")}, {QStringLiteral("productType"), 5},
                           {QStringLiteral("lang"), QStringLiteral("English")}, {QStringLiteral("code"), QStringLiteral("0")},
                           {QStringLiteral("url"), QStringLiteral("https://files.invalid/en.bin")},
                           {QStringLiteral("name"), QStringLiteral("en")}, {QStringLiteral("fileLength"), 10.5}};
    // The record has no sort key, and decoding must still succeed with that member empty.
    auto decoded = DialonSettingsView::Sound::fromJson(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->productType, 5);
    EXPECT_FALSE(decoded->sort);
    // Absent optional keys stay absent through the cache.
    EXPECT_FALSE(decoded->toJson().toObject().contains(QStringLiteral("sort")));
    // The key ends in the product type, so the lists of different products do not overwrite each
    // other.
    const QString key = DialonSettingsView::soundListCacheKey(5);
    EXPECT_EQ(key, QStringLiteral("SoundListCache_5"));
    DialonSettingsView::setSoundListCache({*decoded}, key);
    const auto cached = DialonSettingsView::getSoundListCache(key);
    ASSERT_TRUE(cached && cached->size() == 1);
    // Comparing the JSON of both covers all the fields written out, so one lost on the way through
    // the cache shows up.
    EXPECT_EQ(cached->front().toJson(), decoded->toJson());

    struct Bad {
        const char* key;
        QJsonValue value;  // undefined: removed
    };
    // Each row spoils one key of a record that is otherwise complete, so the refusal can have no
    // other cause. A value of the wrong type is not converted: the number 7 as code and the text
    // "5" as productType are both refused.
    for (const Bad& bad : {Bad{"url", QJsonValue::Undefined}, Bad{"lang", 3}, Bad{"productType", QStringLiteral("5")},
                           Bad{"fileLength", QJsonValue::Undefined}, Bad{"code", 7}}) {
        QJsonObject o = full;
        if (bad.value.isUndefined()) o.remove(QLatin1String(bad.key));
        else o.insert(QLatin1String(bad.key), bad.value);
        EXPECT_FALSE(DialonSettingsView::Sound::fromJson(o)) << bad.key;
    }
}

TEST(SoundList, PackageLengthIsTheRecordsWholeLengthWhenItHasOne) {
    struct Case {
        double fileLength;
        std::optional<qint64> expected;
    };
    // The fraction is cut off, so 10.5 gives 10, and 0.5 gives 0, which counts as no length. In
    // C++ converting a double that does not fit the integer is undefined, so 1e300, infinity and
    // NaN have to be sorted out before the conversion.
    const Case cases[] = {{4096.0, 4096}, {10.5, 10}, {1.0, 1}, {0.5, std::nullopt}, {0.0, std::nullopt},
                          {-4096.0, std::nullopt}, {1e300, std::nullopt},
                          {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt}};
    for (const Case& c : cases) {
        DialonSettingsView::Sound s;
        s.fileLength = c.fileLength;
        EXPECT_EQ(s.packageLength(), c.expected) << c.fileLength;
    }
}

TEST(SoundList, MatchesTheFirstDecimalCode) {
    // Builds a list of entries from their codes alone; "-" makes an entry that has no code, which
    // differs from one whose code is empty.
    auto list = [](QStringList codes) {
        QList<DialonSettingsView::Sound> out;
        for (const auto& c : codes) {
            DialonSettingsView::Sound s;
            if (c != QStringLiteral("-")) s.code = c;
            out << s;
        }
        return std::optional<QList<DialonSettingsView::Sound>>(out);
    };
    // Two entries carry code 1, and the earlier one, at index 1, is taken.
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"3", "1", "1"}), 1), 1);
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"-", "+4", "4"}), 4), 1);
    // None of these texts is exactly the number, and no match gives index 0, the same result as a
    // match on the first entry.
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({" 4", "4x", ""}), 4), 0);
    // A code too large for an integer is skipped and the search goes on to the next entry.
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"99999999999999999999", "2"}), 2), 1);
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(std::nullopt, 2), 0);
    // Anything in the text besides the number means no match, a line break too; the number itself
    // may carry a sign and leading zeros.
    struct Case {
        const char* code;
        bool matches;
    };
    const Case cases[] = {
        {"7", true},      {"+7", true},      {"07", true},    {"-7", false},  {"7\n", false}, {"7\r\n", false},
        {"\n7", false},   {"7 ", false},     {"\t7", false},  {"7.0", false}, {"0x7", false},  {"7e0", false},
        {"+-7", false},   {"7\u00a0", false}, {"\u0667", false}, {"７", false},
    };
    for (const Case& c : cases) {
        // Code 3 stands in front so that a match gives 1 and no match gives 0. With the tested
        // code in first place the two results would look alike.
        EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"3", QString::fromUtf8(c.code)}), 7), c.matches ? 1 : 0) << c.code;
    }
    // The text holds a zero character after the 7, which a C string in the table above could not
    // carry. That entry is passed over and the plain 7 at index 2 is taken.
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"3", QStringLiteral("7") + QChar(0), "7"}), 7), 2);
    // A negative number matches its own code, not the entry with the same digits and no sign.
    EXPECT_EQ(DialonSettingsView::currentLanguageIndexFor(list({"3", "-5", "5"}), -5), 1);
}

// Prepares three language packs whose downloads are held back by the fake backend. An update that
// starts therefore stays running, and the tests can look at it without a transfer being completed.
class LanguageChangeTest : public DialonPanelTest {
protected:
    void SetUp() override {
        DialonPanelTest::SetUp();
        // The cached list lives in the application's settings and would outlast a test. Left
        // there, it would fill the pop-up before the backend's list arrives.
        Platform::UserDefaults::standard().remove(DialonSettingsView::soundListCacheKey(5));
        english = sound(QStringLiteral("English"), QStringLiteral("0"), heldUrl(QStringLiteral("/held-en.bin")));
        deutsch = sound(QStringLiteral("Deutsch"), QStringLiteral("5"), heldUrl(QStringLiteral("/held-de.bin")));
        francais = sound(QStringLiteral("Français"), QStringLiteral("4"), heldUrl(QStringLiteral("/held-fr.bin")));
    }
    // Registers a reply for the path that is held back, and returns the full address to put into a
    // record.
    QString heldUrl(const QString& path) {
        FakeBackend::Reply held;
        held.hold = true;
        held.contentType = "application/octet-stream";
        backend.setReply(path, held);
        QUrl url = backend.baseUrl();
        // The path is added to the one the base address already has, since replacing it would drop
        // that prefix.
        url.setPath(url.path() + path);
        return url.toString();
    }
    // Picks the second language and saves: the dialog comes up, the page stays.
    DialonChangeLanguageView* askForSecondLanguage(DialonSettingsView* panel) {
        // The pop-up must have its second entry before it can be chosen, so callers wait for the
        // list first. Null means that the list was too short or that no dialog came up.
        if (panel->soundPromptLanguagePopupButton()->count() < 2) return nullptr;
        choose(panel->soundPromptLanguagePopupButton(), 1);
        click(detail()->saveButton());
        return window->findChild<DialonChangeLanguageView*>();
    }
    QJsonObject english, deutsch, francais;
};

TEST_F(LanguageChangeTest, ConfirmStartsTheLanguagePackUpdateOfTheChosenEntry) {
    // The record gives its length as a floating-point number.
    deutsch.insert(QStringLiteral("fileLength"), 5120.75);
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, deutsch});
    auto* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->count() == 2; }, 3));
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentText(), QStringLiteral("English"));
    auto* dialog = askForSecondLanguage(panel);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(detail()) << "the page stays open behind the dialog";
    EXPECT_EQ(dialog->currentLanguageLabel()->text(), QStringLiteral("Current language: English"));
    EXPECT_EQ(dialog->newLanguageLabel()->text(), QStringLiteral("New language: Deutsch"));
    // The list that came from the backend has been stored under the product's key, ready for the
    // next opening.
    EXPECT_TRUE(DialonSettingsView::getSoundListCache(DialonSettingsView::soundListCacheKey(5)));
    screenshot(QStringLiteral("language_change_dialog"));
    click(dialog->changeButton());
    ASSERT_TRUE(pump([] { return TVOTAManager::shared().isUpdating(); }, 3));
    // A language pack goes through the same update manager as firmware, so its kind has to be told
    // apart there.
    EXPECT_TRUE(TVOTAManager::shared().isLanguageUpdate());
    EXPECT_FALSE(TVOTAManager::shared().isDongleUpdate());
    EXPECT_EQ(TVOTAManager::shared().urlString(), deutsch.value(QStringLiteral("url")).toString());
    EXPECT_EQ(TVOTAManager::shared().expectedFileLength(), std::optional<qint64>(5120)) << "the pack's download is checked";
    // The transfer runs through the dongle the headset is connected to, so that is the device the
    // manager must hold.
    EXPECT_EQ(TVOTAManager::shared().dongle(), headset->dongle());
}

TEST_F(LanguageChangeTest, TheChosenPackStaysBoundWhenTheListRefills) {
    // The cached list shows first; the backend's different list arrives while the dialog is open.
    DialonSettingsView::setSoundListCache({*DialonSettingsView::Sound::fromJson(english), *DialonSettingsView::Sound::fromJson(deutsch)},
                                          DialonSettingsView::soundListCacheKey(5));
    // The reply is put together by hand, with the body the list request expects, so that it can be
    // held until the dialog is open.
    FakeBackend::Reply late;
    late.hold = true;
    late.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("result"), QJsonArray{francais, english}}})
                    .toJson(QJsonDocument::Compact);
    backend.setReply(QStringLiteral("/app/promptTone/list"), late);
    auto* panel = open();
    ASSERT_TRUE(panel);
    // Only the cached list is shown at this point, so its second entry is Deutsch.
    auto* dialog = askForSecondLanguage(panel);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->newLanguageLabel()->text(), QStringLiteral("New language: Deutsch"));
    backend.releaseHeld();
    // The new list has Français first and English second. If the dialog looked its pack up again
    // by position, it would now send English; the address checked below shows that it kept the
    // record chosen.
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->itemText(0) == QStringLiteral("Français"); }, 3));
    click(dialog->changeButton());
    ASSERT_TRUE(pump([] { return TVOTAManager::shared().isUpdating(); }, 3));
    EXPECT_EQ(TVOTAManager::shared().urlString(), deutsch.value(QStringLiteral("url")).toString());
}

struct CheckCase {
    const char* name;
    // Multiplied by ten before it is set, so 3 means a battery of 30 percent.
    int batteryStep;  // the headset's battery step (tenths)
    bool calling;
    quint8 dongleMode;  // bit 0 call, bit 1 music
    const char* refusal;
};

class LanguageChecks : public LanguageChangeTest, public ::testing::WithParamInterface<CheckCase> {};

// Puts the headset or dongle into one state that forbids an update, confirms the language change
// and expects the alert of a firmware update with no transfer started.
TEST_P(LanguageChecks, RefuseLikeAFirmwareUpdate) {
    const CheckCase c = GetParam();
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, deutsch});
    auto* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->count() == 2; }, 3));
    // These states are set after the page has opened, so the refusal must come from a check made
    // at the time of the click and not from values read at opening.
    headset->setBatteryLevel(c.batteryStep * 10);
    simJwn->calling = c.calling;
    dongleSim->currentMode = c.dongleMode;
    auto* dialog = askForSecondLanguage(panel);
    ASSERT_TRUE(dialog);
    click(dialog->changeButton());
    settle(1);
    auto* shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Update failed"));
    EXPECT_EQ(shown->tipsLabel()->text(), QLatin1String(c.refusal));
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    shown->cancelAction();
}

// The call and music rows use a battery of 80 percent, so the battery check lets them through and
// the refusal has one possible cause. Mode 2 in the music row sets bit 1 alone.
INSTANTIATE_TEST_SUITE_P(Refusals, LanguageChecks,
                         ::testing::Values(CheckCase{"battery", 3, false, 0, "Please ensure that the headset battery is above 50%."},
                                           CheckCase{"call", 8, true, 0, "Cannot upgrade during a call"},
                                           CheckCase{"music", 8, false, 2, "Cannot upgrade while playing music"}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The headset's language is the entry whose code is exactly its number: one whose code carries a
// line break is another entry, and the plain and signed forms the backend sends still match.
struct LanguageCodeCase {
    const char* name;
    const char* english;
    const char* espanol;
    const char* deutsch;
    quint8 language;  // what the headset reports
    // The name of the entry the pop-up must show for the reported language.
    const char* shown;
};

class LanguageCodes : public LanguageChangeTest, public ::testing::WithParamInterface<LanguageCodeCase> {};

TEST_P(LanguageCodes, TheHeadsetsLanguageIsTheEntryWithExactlyItsCode) {
    const LanguageCodeCase& c = GetParam();
    // insert() replaces the code the fixture gave the record; the other fields stay as they were.
    english.insert(QStringLiteral("code"), QString::fromUtf8(c.english));
    deutsch.insert(QStringLiteral("code"), QString::fromUtf8(c.deutsch));
    const QJsonObject espanol = sound(QStringLiteral("Español"), QString::fromUtf8(c.espanol), heldUrl(QStringLiteral("/held-es.bin")));
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, espanol, deutsch});
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(true);
    // The language must be in the simulator before the headset comes up, which is why open() is
    // not used here.
    simJwn->language = c.language;
    headset = bringUp<Headset_JWNKTQ>(simJwn, "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    auto* panel = d->dialonSettingViewIfBuilt();
    ASSERT_TRUE(panel);
    QComboBox* languages = panel->soundPromptLanguagePopupButton();
    // The list and the headset's answer come from different sources, so the test waits for both
    // conditions together instead of relying on their order.
    EXPECT_TRUE(pump([&] { return languages->count() == 3 && languages->currentText() == QString::fromUtf8(c.shown); }, 3))
        << "shown: " << languages->currentText().toStdString();
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled) << "the headset's own language is no change";
}

// In the first row the headset reports 5: "5\n" at index 1 is passed over and "5" at index 2 gives
// Deutsch. In the last row no code is exactly 5, and the pop-up falls back to its first entry,
// English.
INSTANTIATE_TEST_SUITE_P(Codes, LanguageCodes,
                         ::testing::Values(LanguageCodeCase{"line_feed_after", "0", "5\n", "5", 5, "Deutsch"},
                                           LanguageCodeCase{"line_break_before", "0", "\r\n5", "+5", 5, "Deutsch"},
                                           LanguageCodeCase{"plain", "0", "12", "5", 12, "Español"},
                                           LanguageCodeCase{"none_matches", "0\n", "5 ", "5\n", 5, "English"}),
                         [](const ::testing::TestParamInfo<LanguageCodeCase>& info) { return std::string(info.param.name); });

TEST_F(LanguageChangeTest, CancelStartsNothingAndKeepsTheChoice) {
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, deutsch});
    auto* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->count() == 2; }, 3));
    const std::size_t from = simJwn->seen.size();
    auto* dialog = askForSecondLanguage(panel);
    ASSERT_TRUE(dialog);
    click(dialog->cancelButton());
    settle(1);
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    EXPECT_TRUE(jwnSets(from).empty());
    ASSERT_TRUE(detail());
    // Save stays usable because the choice still differs from the headset's language, so the user
    // can ask again.
    EXPECT_EQ(stateOf(detail()->saveButton()), StateButton::ButtonState::clickable);
}

// Changing the language writes a whole pack to the headset, as a firmware update does: its question
// opens on Cancel, so Save and two more Returns start no transfer and keep the language.
TEST_F(LanguageChangeTest, TheQuestionOpensOnCancelSoReturnsAfterSaveStartNoTransfer) {
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, deutsch});
    auto* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->count() == 2; }, 3));
    choose(panel->soundPromptLanguagePopupButton(), 1);
    window->activateWindow();
    // Key presses reach a focused control only in the active window, so the window is made active
    // before the focus is set on Save.
    QApplication::setActiveWindow(window.get());
    detail()->saveButton()->setFocus(Qt::TabFocusReason);
    // The key goes to the native window and takes the normal way to the control with the focus or
    // to the default button. Calling the button directly would not test where Return ends up.
    const auto returnKey = [this] {
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        settle(1);
    };
    returnKey();
    auto* question = window->findChild<DialonChangeLanguageView*>();
    ASSERT_TRUE(question && question->isVisible());
    // Focus and default are checked apart, because either can decide which button Return presses.
    EXPECT_EQ(QApplication::focusWidget(), question->cancelButton());
    EXPECT_TRUE(question->cancelButton()->isDefault());
    EXPECT_FALSE(question->changeButton()->isDefault());
    // The second Return is pressed with Cancel focused. The third goes to whatever has the focus
    // by then, which must not start an update either.
    returnKey();
    returnKey();
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    ASSERT_TRUE(detail());
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentText(), QStringLiteral("Deutsch")) << "the choice stays for another Save";
}

// A number and its percent sign stay on one line wherever the question's text wraps.
class LanguageQuestionIn : public LanguageChangeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LanguageQuestionIn, KeepsTheBatteryPercentOnTheLineOfItsNumber) {
    // The language is set before the page is built, so the dialog's text is made in it from the
    // start.
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam())));
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, {}, QJsonArray{english, deutsch});
    auto* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pump([panel] { return panel->soundPromptLanguagePopupButton()->count() == 2; }, 3));
    auto* dialog = askForSecondLanguage(panel);
    ASSERT_TRUE(dialog);
    // The label holds HTML, and the document turns it into the characters that are drawn.
    // toRawText() keeps non-breaking spaces, while toPlainText() would turn them into ordinary
    // ones and hide the difference tested here.
    QTextDocument laidOut;
    laidOut.setHtml(dialog->contentLabel()->text());
    const QString text = laidOut.toRawText();
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    // The sign must be present and must have something before it, otherwise the boundary check
    // below would prove nothing.
    ASSERT_GT(percent, 0) << text.toStdString();
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    // A line boundary at this position would mean that the text may wrap just before the sign,
    // leaving the number on the line above.
    lines.setPosition(percent);
    EXPECT_FALSE(lines.isAtBoundary()) << "a line may begin with the sign in \"" << text.toStdString() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageQuestionIn, ::testing::Values("de", "fr", "es"));

// ---------------------------------------------------------------- Parlon3 and Parlon2 panels

TEST_F(DeviceScreenTest, Parlon3PanelWritesTheLanguageOnlyWhenChanged) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(false);
    // The headset reports its language as an index into the pop-up's fixed titles, so 2 shows the
    // third one.
    simJwn->language = 2;
    auto headset = bringUp<Headset_JWNKTQ>(simJwn, "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->parl3SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentText(), QStringLiteral("日本語"));
    // Korean is named as the application's language list names it.
    QStringList titles;
    for (int i = 0; i < panel->soundPromptLanguagePopupButton()->count(); ++i) titles << panel->soundPromptLanguagePopupButton()->itemText(i);
    EXPECT_EQ(titles, (QStringList{"English", "中文", "日本語", "한국어"}));
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
    choose(panel->soundPromptLanguagePopupButton(), 1);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // Entry 2 is the language that was read, so choosing it again leaves nothing to save. Unlike
    // the Parlon2 panel, this one compares with the value read from the headset.
    choose(panel->soundPromptLanguagePopupButton(), 2);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
    screenshot(QStringLiteral("panel_parlon3"), d);
    choose(panel->soundPromptLanguagePopupButton(), 1);
    const std::size_t from = simJwn->seen.size();
    click(d->saveButton());
    settle(1);
    // The language alone was changed, so one set goes out, and both the cached title and the
    // simulator's index follow it.
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kSetLanguage}));
    EXPECT_EQ(headset->language, QStringLiteral("中文"));
    EXPECT_EQ(simJwn->language, 1);
}

TEST_F(DeviceScreenTest, Parlon2BehindKivo470WritesAtOnce) {
    auto headset = bringUpParlon2(true);
    ASSERT_TRUE(headset);
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->parl2SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->soundPromptLanguageBox()->isVisibleTo(panel));
    // With the language box hidden the label below moves up to 0; behind a Kivo480, where the box
    // is shown, its margin is 105.
    EXPECT_EQ(panel->otherLabelTopMargin(), 0);
    const std::size_t from = simMzk->seen.size();
    choose(panel->soundPromptLanguagePopupButton(), 3);
    settle(1);
    // The page has no Save button in this arrangement, so the choice itself must send the request.
    // Save uses the same tag behind a Kivo480.
    EXPECT_EQ(mzkTags(from), (std::vector<quint16>{0x7008}));
    EXPECT_EQ(simMzk->language, 3);
    EXPECT_EQ(headset->language, QStringLiteral("한국어"));
}

TEST_F(DeviceScreenTest, Parlon2BehindKivo480SavesAndItsSaveStateFollowsTheChoice) {
    auto headset = bringUpParlon2(false);
    ASSERT_TRUE(headset);
    // Set after the bring-up but before the page opens, so the opening read is what finds it.
    simMzk->language = 1;
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->parl2SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->soundPromptLanguageBox()->isVisibleTo(panel));
    EXPECT_EQ(panel->otherLabelTopMargin(), 105);
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentIndex(), 1);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled) << "the page opens with Save disabled";
    // The read selects the headset's language and stores nothing: the choice is compared with the
    // language last written from this panel, none yet, so even the title read counts as a change.
    EXPECT_EQ(headset->language, QString());
    choose(panel->soundPromptLanguagePopupButton(), 1);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable) << "a headset never written has no cached language";
    choose(panel->soundPromptLanguagePopupButton(), 0);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // A second read (Settings clicked again) brings back the headset's value; Save keeps its state.
    click(d->settingsBox());
    settle(1);
    // Entry 0 was chosen before the click, so entry 1 can only have come back through the new
    // read.
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentIndex(), 1);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    EXPECT_EQ(headset->language, QString());
    screenshot(QStringLiteral("panel_parlon2"), d);
    choose(panel->soundPromptLanguagePopupButton(), 2);
    const std::size_t from = simMzk->seen.size();
    click(d->saveButton());
    settle(1);
    EXPECT_EQ(mzkTags(from), (std::vector<quint16>{0x7008}));
    EXPECT_EQ(simMzk->language, 2);
    EXPECT_EQ(headset->language, QStringLiteral("日本語")) << "the written title becomes the cached language";
}

// Once a language was written from the panel, choosing that title again is no change, and Save
// writes the choice even when it equals the headset's language.
TEST_F(DeviceScreenTest, Parlon2SavesTheChoiceEvenWhenItIsTheLanguageWrittenLast) {
    auto headset = bringUpParlon2(false);
    ASSERT_TRUE(headset);
    // The headset speaks entry 3 while the cached title is entry 1. Keeping the two apart lets the
    // steps below show which of them a choice is compared with.
    simMzk->language = 3;
    headset->language = QStringLiteral("中文");  // written from an earlier panel
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->parl2SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    // The pop-up follows the language read from the headset, not the cached title.
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentIndex(), 3);
    EXPECT_EQ(headset->language, QStringLiteral("中文")) << "the read changed the cached language";
    choose(panel->soundPromptLanguagePopupButton(), 0);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // Entry 1 equals the cached title, so Save is disabled although the headset speaks another
    // language.
    choose(panel->soundPromptLanguagePopupButton(), 1);
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled);
    // Entry 3 is what the headset already speaks, but it differs from the cached title, so it
    // counts as a change and is written.
    choose(panel->soundPromptLanguagePopupButton(), 3);
    const std::size_t from = simMzk->seen.size();
    click(d->saveButton());
    settle(1);
    EXPECT_EQ(mzkTags(from), (std::vector<quint16>{0x7008}));
    EXPECT_EQ(headset->language, QStringLiteral("한국어"));
}

// ---------------------------------------------------------------- Kivo480 panel

// The debug lines written while it lives (what reaches the run log through standard error).
class DebugLines {
public:
    DebugLines() {
        // Qt's message handler is a plain function without an object, so the live instance is
        // reached through this pointer. One instance may exist at a time, since a second would
        // take the pointer over and clear it when it ends.
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines() {
        // The former handler goes back before the pointer is cleared, so no message reaches
        // handle() without an object to collect it.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // A copy would restore the handler a second time when it is destroyed, and the shared pointer
    // knows one object only.
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    QStringList starting(const QString& prefix) const {
        QStringList out;
        for (const QString& line : m_lines) {
            if (line.startsWith(prefix)) out << line;
        }
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Debug messages are collected and not passed on. Warnings and the other kinds go to the
        // handler that was installed before, so they still reach the test's output.
        if (type == QtDebugMsg && s_current) s_current->m_lines << message;
        else if (s_current && s_current->m_previous) s_current->m_previous(type, context, message);
    }
    static inline DebugLines* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// The dongle's set requests since the records were cleared, as tag and value.
static std::vector<std::pair<quint32, QByteArray>> dongleSetValues(const std::shared_ptr<SimDongle>& dongle) {
    std::vector<std::pair<quint32, QByteArray>> sets;
    for (const auto& r : dongle->dongleRequests()) {
        // First tag 16 marks a set request to the dongle, so reads and other traffic are left out.
        if (r.tag1 == 16) sets.emplace_back(r.tag2, r.value);
    }
    return sets;
}

// Save writes every switch the dongle reported, in the order search, integration, ringtone, each with
// what it shows; one never reported is left as it is on the dongle.
TEST_F(DeviceScreenTest, Kivo480PanelSavesEveryReportedSwitchAndNoUnreadOne) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    link->autoSearch = true;
    link->remoteControl = false;
    link->ringtone = true;
    // First tag 17 is a read. The ringtone switch is read under tag 5 and written under tag 11, so
    // silencing the read leaves the write possible, and its absence below is the panel's doing.
    dongleSim->setAnswer(17, 5, SimAnswer::silence());  // the ringtone switch is never reported
    // The headset behind the dongle has tile 0, the dongle itself tile 1.
    auto* d = openDetail(1);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->kivo480SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->integrationBox()->isVisibleTo(panel));
    EXPECT_EQ(panel->productLabToTop(), 32);
    EXPECT_TRUE(panel->automaticallySearchConnectSwitchButton()->isOn());
    screenshot(QStringLiteral("panel_kivo480"), d);
    flip(panel->ringtoneInHeadsetSwitchButton());
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::disabled) << "an unread switch is no change";
    flip(panel->integrationControlSwitchButton());
    EXPECT_EQ(stateOf(d->saveButton()), StateButton::ButtonState::clickable);
    // The reads of the opening page are thrown away, so the list below starts with what Save
    // sends.
    dongleSim->clearRecords();
    click(d->saveButton());
    settle(1);
    using Set = std::pair<quint32, QByteArray>;
    // Tag 3 is the search switch, sent with its unchanged value 1, and tag 4 the integration
    // switch, flipped from 0 to 1. Tag 11 is missing although the ringtone switch was flipped,
    // because its value was not read.
    EXPECT_EQ(dongleSetValues(dongleSim), (std::vector<Set>{{3, QByteArray(1, '\1')}, {4, QByteArray(1, '\1')}}));
    EXPECT_TRUE(link->autoSearch);
    EXPECT_TRUE(link->remoteControl);
    EXPECT_TRUE(link->ringtone) << "the unread ringtone setting stays as the dongle had it";
}

TEST_F(DeviceScreenTest, Kivo480PanelSavesTheHiddenSoftphoneSwitchesAsRead) {
    dongleSim = sim.plugKivo480(QStringLiteral("K480-SW"));
    // No headset is brought up, but the link makes the dongle answer for its switches, so the
    // hidden rows have values to send.
    link = SimHeadsetLink::install(dongleSim);
    link->autoSearch = false;
    link->remoteControl = true;
    link->ringtone = false;
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 1; }));
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1.5);
    auto* panel = d->kivo480SettingsViewIfBuilt();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->integrationBox()->isVisibleTo(panel));
    // With the softphone box hidden the product label moves up from 32 to -182.
    EXPECT_EQ(panel->productLabToTop(), -182);
    flip(panel->automaticallySearchConnectSwitchButton());
    dongleSim->clearRecords();
    // Created after the page has opened, so the lines of the opening reads are not collected.
    DebugLines debug;
    // QDebug prints a QString inside quotes, so the collected lines begin with a quote character.
    const QString label = QStringLiteral("\"qvm.");
    click(d->saveButton());
    // Each write's answer is written to the run log as the quoted label and what the dongle answered
    // (the switch's value).
    ASSERT_TRUE(pump([&] { return debug.starting(label).size() == 3; }, 3)) << debug.starting(label).join(u'|').toStdString();
    EXPECT_EQ(debug.starting(label), (QStringList{QStringLiteral("\"qvm.自动搜索并连接设备:\" true"),
                                                  QStringLiteral("\"qvm.设置集中控制:\" true"),
                                                  QStringLiteral("\"qvm.设置耳机内铃声:\" false")}));
    using Set = std::pair<quint32, QByteArray>;
    // One switch was flipped, yet three writes go out: 3 with its new value 1, 4 with the reported
    // 1 and 11 with the reported 0.
    EXPECT_EQ(dongleSetValues(dongleSim),
              (std::vector<Set>{{3, QByteArray(1, '\1')}, {4, QByteArray(1, '\1')}, {11, QByteArray(1, '\0')}}))
        << "the hidden softphone switches go out with the values the dongle reported";
    EXPECT_TRUE(link->autoSearch);
    EXPECT_TRUE(link->remoteControl);
    EXPECT_FALSE(link->ringtone);
}

// ---------------------------------------------------------------- Cancel, reset, unplug

TEST_F(DialonPanelTest, CancelWithUnsavedChangesAsksAndConfirmClosesWithoutWriting) {
    auto* panel = open();
    ASSERT_TRUE(panel);
    auto* d = detail();
    click(d->cancelButton());
    EXPECT_EQ(detail(), nullptr) << "nothing changed: closes at once";

    d = openDetail(0);
    ASSERT_TRUE(d);
    settle(1);
    // The first page has been closed, so its panel can no longer be used and is fetched again from
    // the new page.
    panel = d->dialonSettingViewIfBuilt();
    flip(panel->busylightButton());
    const std::size_t from = simJwn->seen.size();
    // Back has to ask the same question as Cancel when a change is unsaved.
    click(d->backButton());
    auto* shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Your settings have not been saved yet"));
    shown->confirmAction();
    TestUtil::processEvents();
    // Objects released with deleteLater() go away on DeferredDelete events, which processEvents()
    // does not deliver by itself. Sending them here makes sure the closed page is really gone
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(0.5);
    EXPECT_EQ(detail(), nullptr);
    EXPECT_TRUE(jwnSets(from).empty());
}

struct ResetCase {
    const char* name;
    bool calling;
    // The headset refuses the read of its call state, so the page cannot tell whether a call is
    // running.
    bool callStateUnreadable;
    bool resetRefused;
    const char* alertTips;  // empty: no alert, the page closes after the reset
    // Tells whether the request reached the headset, so it is also true when the headset then
    // refuses it.
    bool resetSent;
};

class DialonReset : public DialonPanelTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(DialonReset, ProceedsOnlyOutsideAKnownCall) {
    const ResetCase c = GetParam();
    ASSERT_TRUE(open());
    // The page is already open here, so the call state must be read when the reset is confirmed.
    simJwn->calling = c.calling;
    if (c.callStateUnreadable) simJwn->refused.insert({2, kGetCalling});
    if (c.resetRefused) simJwn->refused.insert({1, kSetReset});
    const std::size_t from = simJwn->seen.size();
    click(detail()->resetButton());
    auto* confirm = alert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Reset my device"));
    confirm->confirmAction();
    settle(1);
    const auto sets = jwnSets(from);
    // The reset is counted among the sets instead of comparing the whole list, so the check is
    // about this one request and catches it being sent twice.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), kSetReset), c.resetSent ? 1 : 0);
    if (QLatin1String(c.alertTips).isEmpty()) {
        EXPECT_EQ(detail(), nullptr);
    } else {
        EXPECT_TRUE(detail()) << "the page stays open";
        // The confirmation has been answered, so the alert found now is the one that explains the
        // failure.
        auto* shown = alert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->tipsLabel()->text(), QLatin1String(c.alertTips));
        shown->cancelAction();
    }
}

// An unreadable call state and a refused reset show the same text. The last flag tells them apart:
// without a known call state nothing is sent.
INSTANTIATE_TEST_SUITE_P(
    Calls, DialonReset,
    ::testing::Values(ResetCase{"idle", false, false, false, "", true},
                      ResetCase{"in_call", true, false, false, "This action is not supported during a call. Please try again later.", false},
                      ResetCase{"call_state_unknown", false, true, false, "Your device could not be reset. Please try again later.", false},
                      ResetCase{"reset_refused", false, false, true, "Your device could not be reset. Please try again later.", true}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceScreenTest, UnpluggingTheDeviceClosesItsPageOnly) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    // The first dongle is kept under its own name because a second one is plugged in next and both
    // are unplugged separately.
    auto kivo480 = dongleSim;
    auto other = sim.plugKivo470(QStringLiteral("K470-OTHER"));
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 3; }));
    // Tile 0 is the headset, not its dongle. Unplugging the dongle must close this page too,
    // because the headset is reached through it.
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    sim.unplug(other);
    advance(1);
    EXPECT_TRUE(detail());
    sim.unplug(kivo480);
    advance(1);
    TestUtil::processEvents();
    EXPECT_EQ(detail(), nullptr);
}

// ---------------------------------------------------------------- EQ

TEST_F(DeviceScreenTest, EQPollsEveryTenSecondsWhileItsTabIsShown) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(false);
    simJwn->eqMode = 2;
    auto headset = bringUp<Headset_JWNKTQ>(simJwn, "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    click(d->eqModeBox());
    // With two timers running, the ten-second steps below would count two reads instead of one.
    click(d->eqModeBox());  // a second click replaces the poll, never doubles it
    settle(1);
    auto* eq = d->modeViewIfBuilt();
    ASSERT_TRUE(eq);
    // The value has three states: true for standard, false for vocal booster, and empty when the
    // mode is not known. The simulator's eqMode 2 is the vocal booster and 1 the standard mode.
    EXPECT_EQ(eq->isStandardMode(), std::optional<bool>(false));
    EXPECT_EQ(eq->vocalBoosterModeButton()->property("imageName").toString(), QStringLiteral("EQ_vocal_booster_selected"));
    EXPECT_EQ(eq->modeTitleLabel()->text(), QStringLiteral("What is Vocal Booster Mode?"));
    screenshot(QStringLiteral("eq_tab"), d);

    auto eqReads = [this] {
        int n = 0;
        for (const auto& s : simJwn->seen) n += s.tag1 == 2 && s.tag2 == kGetEQ;
        return n;
    };
    // Changed in the simulator without a report, so the page can learn of it only from its next
    // poll.
    simJwn->eqMode = 1;
    int before = eqReads();
    advance(10.0);
    EXPECT_EQ(eqReads(), before + 1) << "one poll timer";
    EXPECT_EQ(eq->isStandardMode(), std::optional<bool>(true));
    before = eqReads();
    advance(10.0);
    EXPECT_EQ(eqReads(), before + 1);

    click(d->settingsBox());
    EXPECT_FALSE(eq->isPolling());
    before = eqReads();
    // Twenty-five seconds would cover two polls, so an unchanged count shows that the timer has
    // stopped and is not just late.
    advance(25.0);
    EXPECT_EQ(eqReads(), before);

    // A mode click writes at once; a refused write shows a tip and leaves the cache.
    click(d->eqModeBox());
    settle(0.5);
    const std::size_t from = simJwn->seen.size();
    click(eq->vocalBoosterModeButton());
    settle(0.5);
    EXPECT_EQ(jwnSets(from), (std::vector<quint32>{kSetEQ}));
    EXPECT_EQ(headset->eqMode, EQMode2::vocal);
    // The refusal is added after one write has succeeded, so the cache holds the vocal mode and
    // can be seen to keep it.
    simJwn->refused = {{1, kSetEQ}};
    click(eq->standardModeButton());
    settle(0.5);
    EXPECT_EQ(headset->eqMode, EQMode2::vocal);
    EXPECT_EQ(tipShown(), QStringLiteral("Setting failed. Please try again."));
}

TEST_F(DeviceScreenTest, DialonEQFollowsItsReportsWithOneListenerThatLeavesWithThePage) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    auto dongle = dialon->dongle();
    // Listeners that were there before the page opened are counted first, so the later checks
    // measure the page's own share.
    const int baseline = eqListeners(dongle);
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    click(d->eqModeBox());
    click(d->settingsBox());
    // Entering the tab a second time must not leave two listeners, or one report would be handled
    // twice.
    click(d->eqModeBox());
    settle(0.5);
    auto* eq = d->modeViewIfBuilt();
    ASSERT_TRUE(eq);
    EXPECT_FALSE(eq->isPolling()) << "the Dialon reports its changes";
    EXPECT_EQ(eqListeners(dongle), baseline + 1);
    // The headset reports the new mode on its own, without a read, and both the view and the
    // cached mode must follow.
    SimHeadsetJWNKTQ::pushEQ(*dongleSim, 2);
    settle(0.5);
    EXPECT_EQ(eq->isStandardMode(), std::optional<bool>(false));
    EXPECT_EQ(dialon->eqMode, EQMode2::vocal);

    // The EQ tab hides Cancel, and the page is then closed with Back.
    click(d->cancelButton()->isVisible() ? d->cancelButton() : d->backButton());
    settle(0.5);
    EXPECT_EQ(detail(), nullptr);
    // A listener left on the dongle would outlive the page, so the count must return to its
    // starting value.
    EXPECT_EQ(eqListeners(dongle), baseline);
}

TEST_F(DeviceScreenTest, AFailedEQReadShowsNoMode) {
    simJwn = std::make_shared<SimHeadsetJWNKTQ>(false);
    simJwn->refused = {{2, kGetEQ}};
    auto headset = bringUp<Headset_JWNKTQ>(simJwn, "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    TestUtil::processEvents();
    auto* d = openDetail(0);
    ASSERT_TRUE(d);
    click(d->eqModeBox());
    settle(1);
    auto* eq = d->modeViewIfBuilt();
    ASSERT_TRUE(eq);
    // A failed read leaves the mode unknown, and both buttons stay unselected instead of standard
    // being assumed.
    EXPECT_EQ(eq->isStandardMode(), std::nullopt);
    EXPECT_EQ(eq->standardModeButton()->property("imageName").toString(), QStringLiteral("EQ_standard_normal"));
    EXPECT_EQ(eq->vocalBoosterModeButton()->property("imageName").toString(), QStringLiteral("EQ_vocal_booster_normal"));
}
