/*
 * Follows an update from the press on a device row through release notes and confirmation to the
 * checks before the start, and tests what comes out: a refusal alert or a running engine.
 * `startFromRow` makes the clicks, and `outcome` reads the result and clears it away, so that one
 * test can run a table of cases in a row. Started updates point at a package the backend holds
 * back, which keeps them in the download until they are cancelled. The later tests cover the beta
 * code popup and the application's own update, up to the installer being opened.
 */
#include "Controller/Updates/UpdateScreensFixture.h"
#include "Extensions/RefusingButton.h"

#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "support/SignedPackages.h"
#include "support/TestAccess.h"

#include <QAccessible>

namespace {

// The start flow from a row to the engine: each case ends in a refusal alert or in a started update.
class UpdateStartFlowTest : public UpdateScreensTest {
protected:
    // A package address the backend holds, so a started update waits in its download.
    void offerHeldPackage() { offerFirmware(false, heldPackageUrl()); }

    // Clicks through the row's button, the release notes and the confirm sheet.
    void startFromRow(int row) {
        // The wait also serves repeated use: after an earlier case the row must be offering the
        // update again before it can be pressed. As in `click`, a failed ASSERT ends only this
        // helper, and `outcome` then reports what it finds.
        ASSERT_TRUE(pump([this, row] { return cell(row) && cell(row)->look() == UpdatesDeviceCell::Look::updateAvailable; }));
        click(cell(row)->updateBtn());
        ASSERT_TRUE(shown<UpdateReleaseNotesAlert>());
        click(shown<UpdateReleaseNotesAlert>()->updateNowBtn());
        ASSERT_TRUE(shown<UpdateConfirmAlert>());
        click(shown<UpdateConfirmAlert>()->updateNowBtn());
    }
    // The beta code popup of the Parlon3's row, the backend offering a beta; none when it did not open.
    QPointer<UpdateBetaView> openBetaOfTheHeadsetRow() {
        if (!bringUpHeadset(false)) return nullptr;
        // The regular firmware is reported as already the latest, so the beta is the one thing the
        // row has to offer.
        offerFirmware(true, packageUrl());
        offerBeta(true);
        makePage();
        // The beta button comes with a second answer from the backend, so its appearance is waited
        // for and not assumed.
        if (!pump([this] { return cell(0) && !cell(0)->betaBtn()->isHidden(); })) return nullptr;
        click(cell(0)->betaBtn());
        QPointer<UpdateBetaView> beta = page->betaView();
        return beta && beta->isVisible() ? beta : nullptr;
    }
    // What the flow came to: the refusal's text, or "started" once the engine runs.
    // `shot`: a screenshot of the refusal, taken before it is closed.
    QString outcome(double limit = 15, const QString& shot = {}) {
        // Ends on whichever comes first. The result is not checked here, because running out of
        // time has its own answer, "nothing", at the end.
        pump([this] { return alert() != nullptr || TVOTAManager::shared().isUpdating(); }, limit);
        advance(0.2);
        // The alert is looked at before the engine, so a refusal is reported as its text even if
        // the engine should be running too.
        if (alert()) {
            const QString tips = alertTips();
            if (!shot.isEmpty()) screenshot(shot);
            // Closed here so that the next case does not take this alert for its own.
            alert()->cancelAction();
            TestUtil::processEvents();
            return tips;
        }
        if (TVOTAManager::shared().isUpdating()) {
            // Cancelled as the user does: the sheet's button, then "Confirm".
            QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
            EXPECT_TRUE(sheet);
            if (sheet) {
                // While the update runs, the sheet's confirm button is the one that cancels. It
                // does not cancel at once but raises a question, which is a child of the sheet and
                // is therefore looked for there.
                click(sheet->confirmBtn());
                auto* question = sheet->findChild<CustomAlertViewController*>();
                EXPECT_TRUE(question);
                if (question) click(question->confirmBtn());
                EXPECT_FALSE(sheet && sheet->isVisible());
            } else {
                // Without a sheet to click the engine is stopped directly; otherwise the update
                // would run on into the next case.
                TVOTAManager::shared().cancelFromSheet();
            }
            TestUtil::processEvents();
            // Gives the cancelled update time on the fake clock to wind down before the engine is
            // expected to be idle.
            advance(1.5);
            EXPECT_FALSE(TVOTAManager::shared().isUpdating());
            return QStringLiteral("started");
        }
        // Neither an alert nor a start within the limit. Compared with the expected text, this
        // makes a readable failure.
        return QStringLiteral("nothing");
    }
};

// The limit is inclusive: 49 is refused and 50 starts, although the message says "above 50%".
// Charging does not help this headset, as the case with 40 and charging is refused too. A level of
// -1 is treated like a low one.
TEST_F(UpdateStartFlowTest, Parlon3BatteryRuleHasNoCallCheck) {
    ASSERT_TRUE(bringUpHeadset(false));
    offerHeldPackage();
    makePage();
    struct Case {
        double level;
        bool charging;
        bool calling;
        const char* expected;
    };
    const Case cases[] = {
        {-1, false, false, "Please ensure that the headset battery is above 50%."},
        {40, true, false, "Please ensure that the headset battery is above 50%."},
        {49, false, false, "Please ensure that the headset battery is above 50%."},
        {50, false, true, "started"},   // no call check for a Parlon3
    };
    for (const auto& c : cases) {
        // The level is set on the device object itself, while the charging state is pushed from
        // the simulated dongle and needs the half second to arrive.
        headset->setBatteryLevel(c.level);
        SimHeadsetJWNKTQ::pushCharging(*dongleSim, c.charging);
        advance(0.5);
        startFromRow(0);
        // The picture is taken for refusals only, and as they share one name the last refused
        // case, 49, is the one that stays on disk.
        EXPECT_EQ(outcome(15, QStringLiteral("alert_battery")), QString::fromLatin1(c.expected)) << c.level;
    }
}

// The other headset rule: 30 is below the limit of 50, but charging lets it pass, while a call
// refuses whatever the battery says.
TEST_F(UpdateStartFlowTest, DialonChargingPassesButACallRefuses) {
    // Kept in a variable of its own, because the test switches the call on and off in the
    // simulated headset after the bridge has been given it.
    auto inner = std::make_shared<SimHeadsetJWNKTQ>(true);
    bridge = SimUpgradeBridge::gaia(sim, SimUpgradeTarget::Protocol::v3, inner, nullptr);
    headset = bringUp<Headset_JWNKTQ>(bridge->endpoint(), "R830", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    bridge->setLink(link);
    offerHeldPackage();
    makePage();
    headset->setBatteryLevel(30);
    SimHeadsetJWNKTQ::pushCharging(*dongleSim, true);
    advance(0.5);
    // Makes sure the push has arrived. If it had not, the battery message would come up in place
    // of the call message, and the cause would be hard to see.
    ASSERT_TRUE(headset->isCharging());
    inner->calling = true;
    startFromRow(0);
    EXPECT_EQ(outcome(15, QStringLiteral("alert_call")), QStringLiteral("Cannot upgrade during a call"));
    // Nothing but the call changes between the two starts. The first refusal is therefore due to
    // the call, and the second start shows that 30 while charging is enough.
    inner->calling = false;
    startFromRow(0);
    EXPECT_EQ(outcome(), QStringLiteral("started"));
}

TEST_F(UpdateStartFlowTest, DongleCallMusicAndSilenceTable) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-UI-FLOW"));
    ASSERT_TRUE(dongle);
    offerHeldPackage();
    makePage();
    // Must stay below the 10 seconds `outcome` is given, or the case without an answer would end
    // as "nothing" before its alert could come.
    UpdateStartFlow::checkTimeout = 5;
    // `expected` is either the alert's full text or the word "started" that `outcome` returns.
    struct Case {
        quint8 mode;
        bool silent;
        const char* expected;
    };
    const Case cases[] = {
        {0x02, false, "Cannot upgrade while playing music"},
        {0x01, false, "Cannot upgrade during a call"},
        {0x03, false, "Cannot upgrade during a call"},
        {0x04, false, "started"},
        // Last: the unanswered request stays in the dongle's queue, and a repeat waits for its reply.
        {0x00, true, "The device did not respond. Please try again."},
    };
    for (const auto& c : cases) {
        dongleSim->currentMode = c.mode;
        // The dongle keeps quiet on this request, so the flow has to run into `checkTimeout`. The
        // test of the vanished screen silences the same pair.
        if (c.silent) dongleSim->setAnswer(17, 8, SimAnswer::silence());
        startFromRow(0);
        // One picture for each message that is new here; the call alert is photographed in the
        // Dialon test, so those cases pass an empty name.
        const QString shot = c.silent ? QStringLiteral("alert_no_answer") : c.mode == 0x02 ? QStringLiteral("alert_music") : QString();
        // The cast makes a failure print the mode as a number; a quint8 would be streamed as a
        // character.
        EXPECT_EQ(outcome(10, shot), QString::fromLatin1(c.expected)) << int(c.mode);
    }
}

TEST_F(UpdateStartFlowTest, OfflineTheEngineRefusesWithTheNetworkMessage) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-UI-NET"));
    ASSERT_TRUE(dongle);
    offerHeldPackage();
    makePage();
    // The offer has to be on the row before the network goes, since the row learns of it from the
    // backend.
    ASSERT_TRUE(pump([this] { return cell(0) && cell(0)->look() == UpdatesDeviceCell::Look::updateAvailable; }));
    // Only the monitor is told; the fake backend stays up. The message therefore comes from the
    // reported network state and not from a failed request.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    startFromRow(0);
    EXPECT_EQ(outcome(15, QStringLiteral("alert_network")), QStringLiteral("A network error occurred. Please check the network status and try again."));
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
}

TEST_F(UpdateStartFlowTest, ScreenGoneFailsClosedAndASecondStartIsRefused) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-UI-GONE"));
    ASSERT_TRUE(dongle);
    offerHeldPackage();
    // Silenced before the flow starts, so that the check after the confirmation is still open when
    // the screen is deleted.
    dongleSim->setAnswer(17, 8, SimAnswer::silence());
    // A widget of its own stands in for the screen, so it can be deleted while the window, and
    // with it the sheet lookup, stays.
    auto* presenter = new QWidget(content);
    presenter->show();
    UpdateStartFlow::updateDongle(presenter, dongle);
    ASSERT_TRUE(UpdateStartFlow::isRunning(dongle.get()));
    auto* notes = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(notes);
    // A second start for the same dongle while the first runs.
    UpdateStartFlow::updateDongle(presenter, dongle);
    // Counts visible sheets by adding each bool as 0 or 1; a second flow for the same dongle would
    // make it 2.
    int visibleNotes = 0;
    for (auto* n : window->findChildren<UpdateReleaseNotesAlert*>()) visibleNotes += n->isVisible();
    EXPECT_EQ(visibleNotes, 1);
    click(notes->updateNowBtn());
    click(shown<UpdateConfirmAlert>()->updateNowBtn());
    // The screen goes while the dongle has not answered.
    delete presenter;
    // From here the dongle could answer again, so a late reply has its chance to start the update
    // wrongly. The 12 seconds that follow also outlast the 10 that TearDown restores as
    // `checkTimeout`, so both ways out of the check are covered.
    dongleSim->clearAnswer(17, 8);
    advance(12);
    TestUtil::processEvents();
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    // The flow must also be given up; a dongle still marked as running would have its next start
    // refused.
    EXPECT_FALSE(UpdateStartFlow::isRunning(dongle.get()));
}

TEST_F(UpdateStartFlowTest, CancellingTheReleaseNotesEndsTheFlow) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-UI-CANCEL"));
    ASSERT_TRUE(dongle);
    int cancelled = 0;
    // The last argument is called when the user goes back, and its presence decides the button's
    // text: "Previous Step" with it, "Cancel" without it, as in the second start below.
    UpdateStartFlow::updateDongle(window, dongle, nullptr, [&cancelled] { ++cancelled; });
    auto* notes = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->cancelBtn()->text(), QStringLiteral("Previous Step"));
    click(notes->cancelBtn());
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(UpdateStartFlow::isRunning(dongle.get()));
    // This start can work only because the first flow has ended; a flow still running would refuse
    // it and no sheet would come up.
    UpdateStartFlow::updateDongle(window, dongle);
    ASSERT_TRUE(shown<UpdateReleaseNotesAlert>());
    EXPECT_EQ(shown<UpdateReleaseNotesAlert>()->cancelBtn()->text(), QStringLiteral("Cancel"));
    click(shown<UpdateReleaseNotesAlert>()->cancelBtn());
    TestUtil::processEvents();
    EXPECT_FALSE(UpdateStartFlow::isRunning(dongle.get()));
}

TEST_F(UpdateStartFlowTest, BetaCodeLeadsToTheBetaPackageWithTheCodeSent) {
    QPointer<UpdateBetaView> beta = openBetaOfTheHeadsetRow();
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->size(), QSize(392, 188));
    // An empty entry cannot be confirmed; typing the code is what enables the button.
    EXPECT_FALSE(beta->confirmBth()->isEnabled());
    QTest::keyClicks(beta->inputView()->textField(), QStringLiteral("BETA-42"));
    TestUtil::processEvents();
    EXPECT_TRUE(beta->confirmBth()->isEnabled());
    advance(0.4);
    screenshot(QStringLiteral("beta_code_entry"));

    // No newer beta: the message, and the popup stays.
    backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("currentLatest"), true}});
    click(beta->confirmBth());
    // An empty error text is the state before the answer, so the wait ends when the message is
    // set.
    ASSERT_TRUE(pump([&beta] { return beta && !beta->errorLabl()->text().isEmpty(); }));
    EXPECT_EQ(beta->errorLabl()->text(), QStringLiteral("You are already using this version"));
    screenshot(QStringLiteral("beta_code_already_latest"));

    // A newer beta: its release notes, and "Previous Step" brings the same entry back.
    backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("currentLatest"), false}, {QStringLiteral("url"), heldPackageUrl()},
                                    {QStringLiteral("versionName"), QStringLiteral("X_2.1.0-beta")},
                                    {QStringLiteral("updateDesc"), QStringLiteral("Beta notes")}});
    click(beta->confirmBth());
    ASSERT_TRUE(pump([this] { return shown<UpdateReleaseNotesAlert>() != nullptr; }));
    auto* notes = shown<UpdateReleaseNotesAlert>();
    EXPECT_EQ(notes->cancelBtn()->text(), QStringLiteral("Previous Step"));
    EXPECT_TRUE(notes->versionLabel()->text().endsWith(QStringLiteral("Latest version: 2.1.0-beta")));
    screenshot(QStringLiteral("beta_release_notes"));
    click(notes->cancelBtn());
    advance(0.4);
    // `beta` still points at the popup opened at the beginning, so this shows that it was hidden
    // and brought back, not built anew with the text copied.
    ASSERT_TRUE(beta && beta->isVisible());
    EXPECT_EQ(beta->inputView()->text(), QStringLiteral("BETA-42"));

    // Held this time; the button pressed twice and the code changed while the request runs.
    FakeBackend::Reply held;
    // The backend keeps this reply until `releaseHeld`, which leaves a stretch with the request
    // under way for the second press and the changed text.
    held.hold = true;
    // A held reply is given as a raw body, so the code and result that `setEnvelope` would wrap
    // around the data are written out here.
    held.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                          {QStringLiteral("result"), QJsonObject{{QStringLiteral("currentLatest"), false},
                                                                                 {QStringLiteral("versionName"), QStringLiteral("X_2.1.0-beta")},
                                                                                 {QStringLiteral("url"), heldPackageUrl()}}}})
                    .toJson();
    backend.setReply(QStringLiteral("/app/firmware/beta/latest"), held);
    // The log is emptied so that the counts below cover this round alone and not the two
    // confirmations before it.
    backend.clearRequests();
    click(beta->confirmBth());
    // The first request must have reached the backend before the second press, or the count would
    // not prove that the press was turned away.
    ASSERT_TRUE(TestUtil::waitUntil([this] { return backend.requestsTo(QStringLiteral("/app/firmware/beta/latest")).size() == 1; }));
    click(beta->confirmBth());
    EXPECT_TRUE(RefusingButton::isRefusing(beta->confirmBth())) << "Confirm waits for its answer";
    EXPECT_EQ(backend.lastRequest(QStringLiteral("/app/firmware/beta/latest"))->queryValue(QStringLiteral("secretKey")), QStringLiteral("BETA-42"));
    // Changed after the code went out. The flow has to keep the code that was sent, which the
    // fresh query at the end confirms by carrying "BETA-42" and not "OTHER".
    beta->inputView()->textField()->setText(QStringLiteral("OTHER"));
    backend.releaseHeld();
    ASSERT_TRUE(pump([this] { return shown<UpdateReleaseNotesAlert>() != nullptr; }));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/app/firmware/beta/latest")).size(), 1) << "one press, one request";

    // On to the start: the fresh query asks for the beta again with the code that was sent.
    backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("currentLatest"), false}, {QStringLiteral("url"), heldPackageUrl()},
                                    {QStringLiteral("versionName"), QStringLiteral("X_2.1.0-beta")}});
    // Emptied once more, so that the last request found after the start can only be the fresh
    // query.
    backend.clearRequests();
    click(shown<UpdateReleaseNotesAlert>()->updateNowBtn());
    click(shown<UpdateConfirmAlert>()->updateNowBtn());
    ASSERT_TRUE(pump([] { return TVOTAManager::shared().isUpdating(); }));
    const auto fresh = backend.lastRequest(QStringLiteral("/app/firmware/beta/latest"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->queryValue(QStringLiteral("secretKey")), QStringLiteral("BETA-42"));
    EXPECT_FALSE(beta && beta->isVisible());
    // Stops the engine and lets it wind down, since it is shared and would otherwise still be
    // updating when the fixture is torn down.
    TVOTAManager::shared().cancelFromSheet();
    advance(1.5);
}

// An accepted beta is handed to the page while its popup still shows; the popup closes after.
TEST_F(UpdateStartFlowTest, AnAcceptedBetaIsHandedOnBeforeItsPopupCloses) {
    QPointer<UpdateBetaView> beta = openBetaOfTheHeadsetRow();
    ASSERT_TRUE(beta);
    QTest::keyClicks(beta->inputView()->textField(), QStringLiteral("BETA-42"));
    TestUtil::processEvents();
    advance(0.4);
    // Three states: empty if the handler never ran, false if the popup was already closed by then,
    // true if it was still up.
    std::optional<bool> shownWhenHandedOn;
    // The page's own handler is copied before it is replaced and is called from the new one;
    // without that no release notes would follow.
    const auto handOn = beta->onSuccess;
    // `beta` is captured as a QPointer, which turns null if the popup is deleted, so the look at
    // its visibility is valid at whatever moment the handler runs.
    beta->onSuccess = [&shownWhenHandedOn, beta, handOn](std::shared_ptr<DeviceUpdateViewModel> model) {
        shownWhenHandedOn = beta && beta->isVisible();
        handOn(std::move(model));
    };
    backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("currentLatest"), false}, {QStringLiteral("url"), heldPackageUrl()},
                                    {QStringLiteral("versionName"), QStringLiteral("X_2.1.0-beta")}});
    click(beta->confirmBth());
    ASSERT_TRUE(pump([this] { return shown<UpdateReleaseNotesAlert>() != nullptr; }));
    EXPECT_EQ(shownWhenHandedOn, std::optional<bool>(true));
    EXPECT_FALSE(beta && beta->isVisible());
    // "Previous Step" brings the same popup back, code and all.
    click(shown<UpdateReleaseNotesAlert>()->cancelBtn());
    advance(0.4);
    ASSERT_TRUE(beta && beta->isVisible());
    EXPECT_EQ(beta->inputView()->text(), QStringLiteral("BETA-42"));
}

// Closing the sheet resets its progress a little later. When a new download shows the same sheet
// within that time, the reset that is still due must leave the new values alone.
TEST_F(UpdateStartFlowTest, ClosingTheSelfUpdateSheetNeverWipesANewerDownload) {
    // Made without a parent and deleted at the end of the test; `weak` shows that closing it does
    // not delete it.
    auto* sheet = new SoftwareUpdateProgressAlertView();
    QPointer<SoftwareUpdateProgressAlertView> weak = sheet;
    int cancels = 0;
    sheet->cancelCallback = [&cancels] { ++cancels; };
    ASSERT_TRUE(sheet->presentOn(window));
    // A value over the range is cut off: 150 shows as 100.0%.
    sheet->updateTips(QStringLiteral("Downloading data..."), 150.0f);
    TestUtil::processEvents();
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("100.0%"));
    click(sheet->confirmBtn());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(sheet->isVisible());
    // A new download presents the sheet again before the closing's reset is due.
    ASSERT_TRUE(sheet->presentOn(window));
    sheet->updateTips(QStringLiteral("Downloading data..."), 30.0f);
    TestUtil::processEvents();
    // Long enough for the reset to come due: in the test from the row to the installer, the same
    // 0.6 seconds after closing bring the label to 0.0%. Here it has to stay at 30.0%, with the
    // bar at 30 / 100 = 0.3.
    advance(0.6);
    ASSERT_TRUE(weak);
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("30.0%"));
    EXPECT_DOUBLE_EQ(sheet->progress()->progress(), 0.3);
    sheet->dismissQuietly();
    EXPECT_EQ(cancels, 1) << "the owner's own closing runs no callback";
    delete sheet;
}

TEST_F(UpdateStartFlowTest, ApplicationSelfUpdateFromTheRowToTheInstaller) {
    ASSERT_TRUE(SignedPackages::shared().isValid()) << SignedPackages::shared().error().toStdString();
    // The manager is given the key that belongs to the test packages' maker, so a package signed
    // by that maker can pass its check.
    TestAccess::setSigningKey(SoftwareUpdateManager::shared(), SignedPackages::shared().makerKey());
    const QByteArray deb = SignedPackages::shared().package(SignedPackages::Signer::maker, QStringLiteral("9.0.0"));
    // Streamed slowly, so the downloading face can be seen.
    FakeBackend::Reply slow;
    slow.body = deb;
    slow.contentType = "application/octet-stream";
    // Four pieces 250 ms apart leave at least three gaps, or 750 ms, in which the sheet is seen
    // downloading.
    slow.chunkCount = 4;
    slow.chunkIntervalMs = 250;
    backend.setReply(QStringLiteral("/dl/tarvo_9.0.0.deb"), slow);
    QUrl packageAddress = backend.baseUrl();
    // The path is appended to the base address, which keeps the fake backend's host and port.
    packageAddress.setPath(packageAddress.path() + QStringLiteral("/dl/tarvo_9.0.0.deb"));
    const QString url = packageAddress.toString();
    offerApplication(QStringLiteral("9.0.0"), url, deb.size());
    makePage();
    ASSERT_TRUE(pump([this] { return cell(0) && cell(0)->look() == UpdatesDeviceCell::Look::updateAvailable; }));
    click(cell(0)->updateBtn());
    auto* notes = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->titleLabel()->text(), QStringLiteral("Tarvo Studio"));
    // The application's own update has no confirmation sheet; the release notes lead straight to
    // the progress sheet.
    click(notes->updateNowBtn());
    ASSERT_TRUE(pump([this] { return shown<SoftwareUpdateProgressAlertView>() != nullptr; }));
    auto* sheet = shown<SoftwareUpdateProgressAlertView>();
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Software Update"));
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("Cancel"));
    // Set by hand for a known value whatever the download has reached: the bar's spoken value is
    // rounded to whole percent, so 42.5 is read as 43%.
    sheet->updateTips(QStringLiteral("Downloading data..."), 42.5f);
    TestUtil::processEvents();
    // The progress bar is read by the sheet's title, with its value.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(sheet->progress());
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Software Update"));
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("43%"));
    screenshot(QStringLiteral("self_update_downloading"));
    ASSERT_TRUE(pump([&sheet] { return sheet->isSuccess(); }, 30));
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("Install Now(3s)"));
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Download complete"));
    screenshot(QStringLiteral("self_update_success"));
    // A finished download alone opens nothing. The installer waits for the countdown, which is
    // followed second by second below.
    EXPECT_TRUE(opened.isEmpty());
    // The button is read by what it does, the seconds left as its description.
    auto read = [&sheet](QAccessible::Text text) { return QAccessible::queryAccessibleInterface(sheet->confirmBtn())->text(text); };
    EXPECT_EQ(read(QAccessible::Name), QStringLiteral("Install Now"));
    EXPECT_EQ(read(QAccessible::Description), QStringLiteral("3s"));
    advance(1.0);
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("Install Now(2s)"));
    EXPECT_EQ(read(QAccessible::Name), QStringLiteral("Install Now"));
    EXPECT_EQ(read(QAccessible::Description), QStringLiteral("2s"));
    // Three seconds in, the button shows 0s and still nothing is opened. The sheet closes one
    // second later, so the countdown from 3 takes four seconds in all.
    advance(2.0);
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("Install Now(0s)"));
    EXPECT_TRUE(opened.isEmpty());
    advance(1.0);
    EXPECT_FALSE(sheet->isVisible());
    // Checked once more as it is opened, off the main thread.
    ASSERT_TRUE(pump([this] { return !opened.empty(); }));
    // Exactly one opening, with the cached file that belongs to this address.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), SoftwareUpdateManager::cachePath(url));
    // The reset that follows the closing, due within this time, has cleared the progress for the
    // next use of the sheet.
    advance(0.6);
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("0.0%"));
}

TEST_F(UpdateStartFlowTest, SelfUpdateUpToDateShowsTheAlertWithoutASheet) {
    // The address is never fetched, as an equal version ends the update before any download; the
    // length of 10 is therefore of no account.
    offerApplication(QStringLiteral("1.0.0"), QStringLiteral("https://dl.tarvo.invalid/a.deb"), 10);
    makePage();
    // Set to the version on offer before the update is started, because the comparison between the
    // two decides the outcome.
    TestAccess::setRunningVersion(SoftwareUpdateManager::shared(), QStringLiteral("1.0.0"));
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(pump([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertTips(), QStringLiteral("Up to date"));
    EXPECT_FALSE(shown<SoftwareUpdateProgressAlertView>());
    screenshot(QStringLiteral("self_update_up_to_date_alert"));
}

} // namespace
