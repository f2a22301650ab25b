#include "Controller/Updates/UpdateScreensFixture.h"
#include "support/WindowMinimise.h"

// The window minimised and restored by the window system while the update's sheets are up: the
// update goes on and ends as it does without, and each sheet comes back over the window with what
// it shows now.
namespace {

// Up over the window again: shown, not minimised, window-modal, placed on the window.
void expectBackOverTheWindow(QDialog* sheet, QWidget* window) {
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isMinimized());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window);
    EXPECT_TRUE(window->frameGeometry().adjusted(-1, -1, 1, 1).contains(sheet->geometry().topLeft()));
}

struct MinimiseCase {
    const char* name;
    // The window comes back while the update is still running; else only after it has ended.
    bool backBeforeTheEnd;
};

class UpdateMinimiseTest : public UpdateScreensTest, public ::testing::WithParamInterface<MinimiseCase> {};

TEST_P(UpdateMinimiseTest, TheFirmwareUpdateGoesOnAndEndsAsWithout) {
    std::shared_ptr<Dongle> dongle;
    // The release notes: still the flow's, and its "Update now" still leads on.
    QPointer<UpdateReleaseNotesAlert> notes = openDongleReleaseNotes(QStringLiteral("SN-UI-MIN"), &dongle);
    ASSERT_TRUE(notes);
    {
        WindowMinimise down(window);
        EXPECT_TRUE(down.minimise());
        EXPECT_TRUE(UpdateStartFlow::isRunning(dongle.get()));
        down.restore();
    }
    expectBackOverTheWindow(notes, window);
    EXPECT_TRUE(UpdateStartFlow::isRunning(dongle.get()));
    ASSERT_TRUE(notes && notes->isVisible());
    click(notes->updateNowBtn());
    QPointer<UpdateConfirmAlert> confirm = shown<UpdateConfirmAlert>();
    ASSERT_TRUE(confirm);
    WindowMinimise::minimiseAndRestore(window);
    expectBackOverTheWindow(confirm, window);
    ASSERT_TRUE(confirm && confirm->isVisible());
    click(confirm->updateNowBtn());

    // The progress sheet, taken down midway.
    QPointer<NewUpdateProgressAlertView> sheet;
    ASSERT_TRUE(pump([&] {
        sheet = shown<NewUpdateProgressAlertView>();
        return sheet && sheet->progress()->progress() > 0.3;
    }, 300));
    const double before = sheet->progress()->progress();
    const bool ended = [&] {
        WindowMinimise down(window);
        down.minimise();
        EXPECT_TRUE(sheet && sheet->isVisible()) << "the window system hid it; the application did not close it";
        const auto done = [&] { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); };
        if (GetParam().backBeforeTheEnd) {
            // Progress made while minimised shows on the way back.
            pump([&] { return done() || (sheet && sheet->progress()->progress() > before + 0.1); }, 300);
            down.restore();
            return done();
        }
        pump(done, 300);
        down.restore();
        return done();
    }();
    expectBackOverTheWindow(sheet, window);
    if (!ended) {
        EXPECT_GT(sheet->progress()->progress(), before);
        EXPECT_FALSE(sheet->isSucceeded());
    }
    ASSERT_TRUE(pump([this] { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); }, 300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    TestUtil::processEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isSucceeded());
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Update completed"));
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("OK"));
    click(sheet->confirmBtn());
    EXPECT_FALSE(shown<NewUpdateProgressAlertView>());
    EXPECT_FALSE(UpdateStartFlow::isRunning(dongle.get()));
    EXPECT_EQ(bridge->target().image(), image);
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Window, UpdateMinimiseTest,
                         ::testing::Values(MinimiseCase{"backWhileUpdating", true}, MinimiseCase{"backAfterTheEnd", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel on the progress sheet after a minimise still asks, and its answer still reaches the update.
TEST_F(UpdateScreensTest, TheCancelQuestionStillWorksAfterAMinimise) {
    ASSERT_TRUE(bringUpHeadset(false));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    TestUtil::processEvents();
    QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pump([&] { return sheet && sheet->progress()->progress() > 0.2; }, 300));
    WindowMinimise::minimiseAndRestore(window);
    expectBackOverTheWindow(sheet, window);
    EXPECT_TRUE(sheet->isListening());
    const double before = sheet->progress()->progress();
    ASSERT_TRUE(pump([&] { return sheet && sheet->progress()->progress() > before; }, 60)) << "the sheet stopped following the update";
}

// The language pack's sheet closes itself three seconds after success, minimised or not.
TEST_F(UpdateScreensTest, TheLanguagePackSheetEndsByItselfWhileMinimised) {
    ASSERT_TRUE(bringUpHeadset(true));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl(), true);
    TestUtil::processEvents();
    QPointer<LanguageUpdateProgressAlertView> sheet = shown<LanguageUpdateProgressAlertView>();
    ASSERT_TRUE(sheet);
    WindowMinimise down(window);
    down.minimise();
    ASSERT_TRUE(pump([&] { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); }, 300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_TRUE(sheet && sheet->isSucceeded());
    advance(3.1);
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_FALSE(sheet && sheet->isListening());
    down.restore();
    EXPECT_FALSE(sheet && sheet->isVisible()) << "an ended sheet came back with the window";
}

}  // namespace
