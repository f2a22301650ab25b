/*
 * These tests drive the settings page the way a user does and then check both what shows and what
 * is stored. The first three open it from the main window by clicking the menu cell at index 3,
 * and the last one builds the page alone on values stored beforehand. A click on a switch passes
 * through its animation on the fake clock before the stored integer, 1 for on and 2 for off, and
 * the effect outside the page are read.
 */
#include "AppDelegate/TAWindowController.h"
#include "Components/MacToggle.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Settings/SettingViewController.h"
#include "Platform/UserDefaults.h"
#include "common/LanguageType.h"
#include "support/AnimationWait.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

using SettingsTest = ShellFixture;

// Null when the page at index 3 is of another type, so a changed page order shows up here.
SettingViewController* settingsPage(MainViewController& main) {
    return qobject_cast<SettingViewController*>(main.page(3));
}

// The press time is static, shared by the toggles, so it is reset first; otherwise the second
// click of a test could be judged against the first.
void toggleByClick(MacToggle* toggle, FakeScheduler& clock) {
    MacToggle::lastButtonPressTime().reset();
    QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, toggle->rect().center());
    // The switch reports after its 0.3 s movement.
    SimHidBackend::advance(clock, std::chrono::milliseconds(400));
    // Widget animations run apart from the fake clock. Once they have ended the clock moves again,
    // so that work queued by their end runs before the caller looks.
    TestUtil::waitForAnimations();
    SimHidBackend::advance(clock, std::chrono::milliseconds(400));
}

TEST_F(SettingsTest, ChoosingALanguageReTitlesTheOpenPagesAndNamesEachLanguageInItself) {
    MainViewController& main = openMain();
    click(main.cell(3));
    SettingViewController* page = settingsPage(main);
    ASSERT_NE(page, nullptr);
    QComboBox* menu = page->generalView()->laguageMenu();
    QStringList names;
    for (int i = 0; i < menu->count(); ++i) names << menu->itemText(i);
    EXPECT_EQ(names, (QStringList{"English", "简体中文", "繁體中文", "Français", "Deutsch", "español", "日本語", "한국어"}));
    // The starting index matters: six Down presses from 0 land on 6, 日本語, whose file key is "ja".
    EXPECT_EQ(menu->currentIndex(), 0);
    screenshot(window.get(), QStringLiteral("settings"));
    // Keyboard choice, as a user makes it: each step is a choice.
    for (int i = 0; i < 6; ++i) QTest::keyClick(menu, Qt::Key_Down);
    TestUtil::processEvents();
    EXPECT_EQ(LanguageType::currentLanguage().fileKey, QStringLiteral("ja"));
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("設定"));
    EXPECT_EQ(main.cell(4)->textLabel()->text(), QStringLiteral("ヘルプ"));
    EXPECT_EQ(page->generalView()->title()->text(), QStringLiteral("一般"));
    screenshot(window.get(), QStringLiteral("settings-ja"));
}

TEST_F(SettingsTest, TheTraySwitchStoresTheChoiceAndAddsOrRemovesTheTrayItemAtOnce) {
    MainViewController& main = openMain();
    click(main.cell(3));
    MacToggle* sw = settingsPage(main)->generalView()->switchButton();
    EXPECT_TRUE(sw->isOn());
    ASSERT_NE(delegate->statusItem(), nullptr);
    toggleByClick(sw, clock);
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), 2);
    EXPECT_EQ(delegate->statusItem(), nullptr);
    toggleByClick(sw, clock);
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), 1);
    // Counting the children, rather than asking for the item, also catches an old tray icon left
    // beside the new one after off and on again.
    EXPECT_EQ(delegate->findChildren<QSystemTrayIcon*>().size(), 1);
}

TEST_F(SettingsTest, TheNotificationSwitchStoresTwoForOffAndOneForOn) {
    MainViewController& main = openMain();
    click(main.cell(3));
    MacToggle* sw = settingsPage(main)->notificationsView()->sw();
    EXPECT_TRUE(sw->isOn());
    toggleByClick(sw, clock);
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_notification")), 2);
    // Read through the static query, which needs no page, so the stored value itself has to mean
    // off.
    EXPECT_FALSE(SettingViewController::notifcationOpen());
    toggleByClick(sw, clock);
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_notification")), 1);
}

TEST_F(SettingsTest, StoredChoicesShowWhenThePageIsBuilt) {
    // The choices must be stored before the constructor runs, since no click or change follows
    // that could bring the switches in line.
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 2);
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_notification"), 2);
    LanguageType::setCurrentLanguage(LanguageType::ko);
    SettingViewController page;
    EXPECT_FALSE(page.generalView()->switchButton()->isOn());
    EXPECT_FALSE(page.notificationsView()->sw()->isOn());
    EXPECT_EQ(page.generalView()->laguageMenu()->currentText(), QStringLiteral("한국어"));
    // A stored language the application does not ship reads as none: the default language shows.
    LanguageType::setCurrentLanguage(LanguageType(QStringLiteral("pt")));
    // A second page is built because the language was changed after the first one had been filled.
    SettingViewController other;
    EXPECT_EQ(other.generalView()->laguageMenu()->currentText(), LanguageType::currentLanguage().description());
}

} // namespace
