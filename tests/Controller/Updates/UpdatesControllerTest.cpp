#include "Controller/Updates/UpdateScreensFixture.h"
#include "support/TricklingReply.h"
#include "Controller/Updates/UpdateVersionText.h"
#include "Stability/Logger.h"
#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"
#include "Extensions/Typography.h"
#include "AppStyle/NSColor.h"
#include "support/PixelChecks.h"

#include <QFontInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {

TEST(UpdateVersionText, RemoveAllPrefixes) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "abc"}, {"x_1.2.3", "1.2.3"}, {"a_b_c", "b_c"}, {"a__b__c", "b_c"}, {"_a_b", "b"},
        {"a_", "a_"},   {"_a", "_a"},         {"", ""},          {"N/A", "N/A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(removeAllPrefixes(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(UpdateConfirmAlertText, HighlightsTheFirstOccurrenceOnly) {
    const QString twice = UpdateConfirmAlert::setText(QStringLiteral("keep it. keep it."), {QStringLiteral("keep it.")});
    EXPECT_EQ(twice.count(QStringLiteral("color:#ffffff")), 1);
    const QString none = UpdateConfirmAlert::setText(QStringLiteral("plain text"), {QStringLiteral("absent")});
    EXPECT_FALSE(none.contains(QStringLiteral("#ffffff")));
    EXPECT_TRUE(none.contains(QStringLiteral("plain text")));
}

TEST(UpdateProgressText, ClampedAndParsedLikeTheCLibrary) {
    struct Case {
        const char* text;
        double fraction;
        const char* shown;
    };
    const Case cases[] = {
        {"42.5", 0.425, "42.5%"}, {"100", 1.0, "100%"},   {"142.0", 1.0, "100.0%"}, {"-3", 0.0, "0.0%"},
        {"42.5%", 0.0, "42.5%%"}, {" 42.5", 0.0, " 42.5%"}, {"", 0.0, "%"},         {"nan", 0.0, "nan%"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(UpdateProgressSheet::progressFraction(QString::fromLatin1(c.text)), c.fraction) << c.text;
        EXPECT_EQ(UpdateProgressSheet::progressText(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;
    }
}

// The texts the update screens join are set as the language sets its marks: French with a no-break
// space before ":" and "%", German before "%", Japanese with the full-width colon.
TEST(UpdateVersionText, JoinedTextsFollowTheLanguagesTypography) {
    struct Case {
        const LanguageType* language;
        const char* line;
        const char* progress;
    };
    const Case cases[] = {
        {&LanguageType::en, "Current version: 1.2.3 | Latest version: 2.0", "99.1%"},
        {&LanguageType::fr, "Version actuelle\u00a0: 1.2.3 | Dernière version\u00a0: 2.0", "99.1\u00a0%"},
        {&LanguageType::de, "Aktuelle Version: 1.2.3 | Neueste Version: 2.0", "99.1\u00a0%"},
        {&LanguageType::ja, "現在のバージョン：1.2.3 | 最新バージョン：2.0", "99.1%"},
    };
    for (const Case& c : cases) {
        LanguageType::setCurrentLanguage(*c.language);
        EXPECT_EQ(versionLine(QStringLiteral("x_1.2.3"), QStringLiteral("2.0")), QString::fromUtf8(c.line)) << c.language->fileKey.toStdString();
        EXPECT_EQ(UpdateProgressSheet::progressText(QStringLiteral("99.1")), QString::fromUtf8(c.progress)) << c.language->fileKey.toStdString();
        EXPECT_EQ(UpdateProgressSheet::progressText(QStringLiteral("142")), withSign(QStringLiteral("100.0"), QLatin1Char('%')));
    }
    LanguageType::setCurrentLanguage(LanguageType::en);
}

TEST_F(UpdateScreensTest, OnlyTheApplicationWhenNothingIsConnected) {
    offerApplication(QStringLiteral("1.0.0"), QStringLiteral("https://dl.tarvo.invalid/a.deb"), 10);
    makePage();
    ASSERT_TRUE(pump([this] { return cell(0) && cell(0)->look() == UpdatesDeviceCell::Look::upToDate; }));
    ASSERT_EQ(page->cells().size(), 1u);
    EXPECT_EQ(cell(0)->height(), 164);
    EXPECT_EQ(cell(0)->cellTitle()->text(), QStringLiteral("Software"));
    EXPECT_TRUE(cell(0)->line()->isHidden());
    EXPECT_EQ(cell(0)->titleLabel()->text(), QStringLiteral("Tarvo Studio"));
    EXPECT_TRUE(cell(0)->latestVersionLabel()->isHidden());
    EXPECT_TRUE(cell(0)->usbReleaseNote()->isHidden());
    EXPECT_TRUE(cell(0)->betaBtn()->isHidden()) << "the application has no beta channel";
    screenshot(QStringLiteral("page_application_up_to_date"));
    click(cell(0)->updateBtn());
    EXPECT_FALSE(shown<UpdateReleaseNotesAlert>()) << "an up-to-date row does nothing";
}

TEST_F(UpdateScreensTest, RowsSectionsAndLooksOfDevicesAndTheApplication) {
    offerApplication(QStringLiteral("9.0.0"), QStringLiteral("https://dl.tarvo.invalid/a.deb"), 10);
    FakeBackend::Reply broken;
    broken.status = 500;
    broken.body = "oops";
    broken.contentType = "text/plain";
    backend.setReply(QStringLiteral("/app/firmware/latest"), broken);
    offerBeta(false);
    ASSERT_TRUE(bringUpHeadset(false));
    makePage();
    ASSERT_TRUE(pump([this] { return page->cells().size() == 3 && cell(2)->look() == UpdatesDeviceCell::Look::updateAvailable; }));
    // Headset, its dongle, the application.
    EXPECT_EQ(cell(0)->height(), 164);
    EXPECT_EQ(cell(1)->height(), 124);
    EXPECT_EQ(cell(2)->height(), 184);
    EXPECT_EQ(cell(0)->cellTitle()->text(), QStringLiteral("Device"));
    EXPECT_EQ(cell(1)->cellTitle()->text(), QString());
    EXPECT_EQ(cell(2)->cellTitle()->text(), QStringLiteral("Software"));
    EXPECT_FALSE(cell(2)->line()->isHidden());
    EXPECT_EQ(cell(0)->titleLabel()->text(), QStringLiteral("Parlon3"));
    // A device the backend could not judge is not "Up to date": its check failed, and it says so.
    ASSERT_TRUE(pump([this] { return cell(0)->updateBtn()->text() == QStringLiteral("Check failed"); }));
    EXPECT_EQ(cell(0)->look(), UpdatesDeviceCell::Look::unknown);
    EXPECT_EQ(cell(1)->look(), UpdatesDeviceCell::Look::unknown);
    EXPECT_EQ(cell(2)->updateBtn()->text(), QStringLiteral("Update now"));
    EXPECT_EQ(cell(2)->latestVersionLabel()->text(), QStringLiteral("Latest version: 9.0.0"));
    screenshot(QStringLiteral("page_unknown_and_application_update"));
    click(cell(0)->updateBtn());
    EXPECT_FALSE(shown<UpdateReleaseNotesAlert>()) << "an unknown row starts nothing";

    // The backend answers: the headset is out of date, the dongle up to date, and betas exist.
    offerFirmware(false, packageUrl());
    offerBeta(true);
    page->updateDevices();
    ASSERT_TRUE(pump([this] { return cell(0)->look() == UpdatesDeviceCell::Look::updateAvailable && !cell(0)->betaBtn()->isHidden(); }));
    EXPECT_EQ(cell(0)->latestVersionLabel()->text(), QStringLiteral("Latest version: 2.0.1"));
    EXPECT_FALSE(cell(0)->usbReleaseNote()->isHidden());
    EXPECT_EQ(cell(0)->betaBtn()->text(), QStringLiteral("Beta"));
    screenshot(QStringLiteral("page_update_available_with_beta"));
    offerFirmware(true, packageUrl());
    page->updateDevices();
    ASSERT_TRUE(pump([this] { return cell(0)->look() == UpdatesDeviceCell::Look::upToDate; }));
    EXPECT_EQ(cell(0)->updateBtn()->text(), QStringLiteral("Up to date"));
    screenshot(QStringLiteral("page_up_to_date"));
}

TEST_F(UpdateScreensTest, CheckCompletesOnceAtTheLastAnswerOrAfterTenSeconds) {
    makePage();
    int completions = 0;
    page->checkAllDeviceUpdate([&completions] { ++completions; });
    ASSERT_TRUE(pump([&completions] { return completions == 1; }, 3));
    advance(11);
    EXPECT_EQ(completions, 1);

    // An item that never answers: the time-out completes the check.
    FakeBackend::Reply held;
    held.hold = true;
    held.body = FakeBackend::defaultEnvelope(QStringLiteral("/app/homePage/pcVersion"));
    backend.setReply(QStringLiteral("/app/homePage/pcVersion"), held);
    completions = 0;
    page->checkAllDeviceUpdate([&completions] { ++completions; });
    TestUtil::waitUntil([] { return false; }, 100);
    EXPECT_EQ(completions, 0);
    advance(10.1);
    EXPECT_EQ(completions, 1);
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 200);
    EXPECT_EQ(completions, 1);
}

// Each answer of a check is logged with the item it is for and what it said; the package address
// goes by its shape (host, segments, extension): its user-info, path, query and fragment may carry
// a password or a download token.
TEST_F(UpdateScreensTest, TheCheckLogsEachItemAndItsAnswerWithoutTheAddressSecrets) {
    offerApplication(QStringLiteral("9.0.0"), QStringLiteral("https://ann:Pw0rdX@dl.tarvo.invalid/app.deb?token=TOK77#part"), 10);
    offerFirmware(false, QStringLiteral("https://dl.tarvo.invalid/fw.bin?sig=SIG88"));
    ASSERT_TRUE(bringUpHeadset(false));
    auto lines = std::make_shared<QStringList>();
    Logger::share().setStoreClosure([lines](const LogEntity& e) {
        if (e.content.contains(QStringLiteral("device.getUpdateInfo "))) lines->append(e.content);
    });
    struct Restore {
        ~Restore() { Logger::share().setStoreClosure({}); }
    } restore;
    makePage();
    // One line for each of the headset, its dongle and the application.
    ASSERT_TRUE(pump([&lines] { return lines->size() >= 3; })) << lines->join(QLatin1Char('\n')).toStdString();
    const QString log = lines->join(QLatin1Char('\n'));
    const QStringList expected = {
        QStringLiteral("<Software Tarvo Studio version="),
        QStringLiteral("\"versionName\":\"9.0.0\""),
        QStringLiteral("\"url\":\"https://dl.tarvo.invalid/<1 segment>.deb\""),
        QStringLiteral("<Headset Parlon3 version="),
        QStringLiteral("<Dongle "),
        QStringLiteral("\"url\":\"https://dl.tarvo.invalid/<1 segment>.bin\""),
        QStringLiteral("\"currentLatest\":false"),
    };
    for (const QString& part : expected) EXPECT_TRUE(log.contains(part)) << part.toStdString() << "\n" << log.toStdString();
    for (const QString& secret : {QStringLiteral("Pw0rdX"), QStringLiteral("ann:"), QStringLiteral("TOK77"), QStringLiteral("SIG88"),
                                  QStringLiteral("#part")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

// The release notes' area counts as settled only once it has taken the notes' height: until then
// it still stands at its first height, where the notes need a scroll bar; afterwards every line is
// whole and the area keeps its height.
TEST_F(UpdateScreensTest, TheReleaseNotesAreaIsSettledOnceItHasTheNotesHeight) {
    QPointer<UpdateReleaseNotesAlert> notes = openDongleReleaseNotes(QStringLiteral("SN-UI-NOTES"));
    ASSERT_TRUE(notes);
    EXPECT_FALSE(notes->notesAreaSettled());
    ASSERT_TRUE(pump([notes] { return notes && notes->notesAreaSettled(); }));
    TestUtil::processEvents();
    EXPECT_EQ(notes->versionRemark()->verticalScrollBar()->maximum(), 0) << "height " << notes->scrollViewHeight();
    const int height = notes->scrollViewHeight();
    advance(1);
    EXPECT_TRUE(notes->notesAreaSettled());
    EXPECT_EQ(notes->scrollViewHeight(), height);
}

// From the row's button through the release notes and the confirm sheet to "UpdateDone", with the
// progress sheet following the stages.
TEST_F(UpdateScreensTest, DongleFirmwareUpdateFromTheButtonToDone) {
    std::shared_ptr<Dongle> dongle;
    auto* notes = openDongleReleaseNotes(QStringLiteral("SN-UI-DFU"), &dongle);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->versionLabel()->text(), QStringLiteral("Current version: %1 | Latest version: 2.0.1").arg(removeAllPrefixes(*std::dynamic_pointer_cast<Dongle480>(dongle)->versionName())));
    EXPECT_EQ(notes->cancelBtn()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(notes->versionRemark()->toPlainText().contains(QStringLiteral("Longer battery life")));
    EXPECT_GE(notes->scrollViewHeight(), 50);
    screenshot(QStringLiteral("sheet_release_notes"));
    click(notes->updateNowBtn());
    auto* confirm = shown<UpdateConfirmAlert>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Process to update?"));
    EXPECT_TRUE(confirm->contentLabel()->text().contains(QStringLiteral("keep the device connected")));
    // Both sheets' update buttons are the desktop's orange, not the brand orange.
    for (QPushButton* button : {notes->updateNowBtn(), confirm->updateNowBtn()}) {
        expectNear(drawnPixel(button, QPoint(4, button->height() / 2)), NSColor::systemOrange(), 2);
    }
    // The requirements text is as large as the release notes: 10 pixels, not 10 points.
    QTextDocument requirements;
    requirements.setHtml(confirm->contentLabel()->text());
    EXPECT_EQ(QFontInfo(QTextCursor(&requirements).charFormat().font()).pixelSize(), QFontInfo(notes->versionRemark()->font()).pixelSize());
    EXPECT_EQ(QFontInfo(notes->versionRemark()->font()).pixelSize(), 10);
    screenshot(QStringLiteral("sheet_confirm_dongle"));
    // "Previous Step" goes back to the same release notes.
    click(confirm->cancelBtn());
    ASSERT_EQ(shown<UpdateReleaseNotesAlert>(), notes);
    click(notes->updateNowBtn());
    click(shown<UpdateConfirmAlert>()->updateNowBtn());

    ASSERT_TRUE(pump([this] { return shown<NewUpdateProgressAlertView>() != nullptr; }, 15));
    QStringList stages;
    QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
    bool midShot = false;
    ASSERT_TRUE(pump([&] {
        if (sheet && !sheet->isSucceeded()) {
            const QString stage = sheet->tipsLabel()->text().section(u'\n', 0, 0);
            if (stages.isEmpty() || stages.back() != stage) stages << stage;
            if (!midShot && stage == QStringLiteral("Updating...") && sheet->progress()->progress() > 0.3) {
                screenshot(QStringLiteral("progress_firmware_midway"));
                midShot = true;
            }
        }
        return !named(kUpdateDone).empty() || !named(kUpdateError).empty();
    }, 300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_TRUE(stages.contains(QStringLiteral("Updating..."))) << stages.join(u'|').toStdString();
    // The sheet opens preparing, and the download's reports may reach it before it is first looked at.
    EXPECT_TRUE(stages.value(0) == QStringLiteral("Preparing for update...") || stages.value(0) == QStringLiteral("Downloading data..."))
        << stages.join(u'|').toStdString();
    ASSERT_TRUE(sheet);
    TestUtil::processEvents();
    EXPECT_TRUE(sheet->isSucceeded());
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Update completed"));
    EXPECT_TRUE(sheet->progress()->isHidden());
    screenshot(QStringLiteral("progress_firmware_done"));
    click(sheet->confirmBtn());
    EXPECT_FALSE(shown<NewUpdateProgressAlertView>());
    EXPECT_EQ(bridge->target().image(), image);
    expectClean();
}

TEST_F(UpdateScreensTest, LanguagePackProgressToDoneClosesItselfAfterThreeSeconds) {
    ASSERT_TRUE(bringUpHeadset(true));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl(), true);
    TestUtil::processEvents();
    QPointer<LanguageUpdateProgressAlertView> sheet = shown<LanguageUpdateProgressAlertView>();
    ASSERT_TRUE(sheet);
    bool midShot = false;
    ASSERT_TRUE(pump([&] {
        if (sheet && !midShot && sheet->progress()->progress() > 0.4 && !sheet->isSucceeded()) {
            EXPECT_EQ(sheet->tipsLabel()->text(), QStringLiteral("Please make sure the device is connected"));
            screenshot(QStringLiteral("progress_language_midway"));
            midShot = true;
        }
        return !named(kUpdateDone).empty() || !named(kUpdateError).empty();
    }, 300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_TRUE(midShot);
    ASSERT_TRUE(sheet);
    TestUtil::processEvents();
    EXPECT_TRUE(sheet->isSucceeded());
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Changed successfully"));
    screenshot(QStringLiteral("progress_language_done"));
    advance(2.9);
    EXPECT_TRUE(sheet && sheet->isVisible());
    advance(0.2);
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_FALSE(sheet && sheet->isListening());
}

TEST_F(UpdateScreensTest, AnEngineErrorClosesTheSheetIntoTheFailureAlert) {
    ASSERT_TRUE(bringUpHeadset(false));
    dongleSim->otaStatus = StatusCode::failure;
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    TestUtil::processEvents();
    QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(runUntilEnd(60));
    TestUtil::processEvents();
    EXPECT_FALSE(sheet && sheet->isVisible());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->titleLabel()->text(), QStringLiteral("Update failed"));
    EXPECT_EQ(alertTips(), QStringLiteral("Failed to enter OTA mode"));
    screenshot(QStringLiteral("progress_firmware_error_alert"));
    expectClean();
}

TEST_F(UpdateScreensTest, InPlaceErrorUntilTheNextProgressAndCancelConfirmation) {
    int cancels = 0;
    auto* sheet = new NewUpdateProgressAlertView();
    sheet->cancelCallback = [&cancels] { ++cancels; };
    ASSERT_TRUE(sheet->presentOn(window));
    QPointer<NewUpdateProgressAlertView> weak = sheet;
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kUpdateProgressTips), {},
                {{QStringLiteral("tips"), QStringLiteral("Updating...\nPlease make sure the device is connected")}, {QStringLiteral("progress"), QStringLiteral("142.0")}});
    TestUtil::processEvents();
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("100.0%"));
    EXPECT_DOUBLE_EQ(sheet->progress()->progress(), 1.0);
    center.post(QString::fromLatin1(kUpdateError), {}, {{QStringLiteral("title"), QStringLiteral("Ignored")}, {QStringLiteral("tips"), QStringLiteral("Device disconnected")}});
    TestUtil::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isShowingError());
    EXPECT_EQ(sheet->errorMsgLabel()->text(), QStringLiteral("Device disconnected"));
    EXPECT_TRUE(sheet->tipsLabel()->isHidden());
    screenshot(QStringLiteral("progress_firmware_error_in_place"));
    center.post(QString::fromLatin1(kUpdateProgressTips), {}, {{QStringLiteral("progress"), 5}});
    TestUtil::processEvents();
    EXPECT_FALSE(sheet->isShowingError());

    // Cancel asks first; "Cancel" there leaves the update alone, "Confirm" runs the callback.
    click(sheet->confirmBtn());
    ASSERT_TRUE(shown<CustomAlertViewController>() || sheet->findChild<CustomAlertViewController*>());
    auto* question = sheet->findChild<CustomAlertViewController*>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("The update is about to finish. Do you want to cancel it now?"));
    click(question->cancelBtn());
    EXPECT_EQ(cancels, 0);
    click(sheet->confirmBtn());
    question = nullptr;
    for (auto* q : sheet->findChildren<CustomAlertViewController*>()) {
        if (q->isVisible()) question = q;
    }
    ASSERT_TRUE(question);
    click(question->confirmBtn());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sheet->isVisible()) << "the engine decides whether the sheet closes";
    sheet->dismiss();
    TestUtil::processEvents();
    EXPECT_FALSE(weak && weak->isListening());
}

// What each row shows for each kind of answer, for the headset, its dongle and the application:
// an answered check decides by the item's rule (only an explicit "currentLatest": false, or for
// the application a newer "versionName", offers an update); a check that failed or is still
// waiting leaves the version unknown, and one that failed says so.
enum class Answer { noRecord, recordWithoutVerdict, latest, outOfDate, failed, refused, lost, noneYet };
struct RowAnswerCase {
    const char* name;
    Answer answer;
    UpdatesDeviceCell::Look look;
    const char* button;
};
class RowAnswerTest : public UpdateScreensTest, public ::testing::WithParamInterface<RowAnswerCase> {
protected:
    void answer(Answer kind) {
        const QString firmware = QStringLiteral("/app/firmware/latest");
        const QString application = QStringLiteral("/app/homePage/pcVersion");
        const QString url = QStringLiteral("https://dl.tarvo.invalid/p.bin");
        FakeBackend::Reply reply;
        switch (kind) {
        case Answer::noRecord:
            backend.setEnvelope(firmware, 0, QStringLiteral("success"), std::nullopt);
            backend.setEnvelope(application, 0, QStringLiteral("success"), std::nullopt);
            break;
        case Answer::recordWithoutVerdict:
            offerFirmware(std::nullopt, url);
            backend.setEnvelope(application, 0, QStringLiteral("success"),
                                QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("remark"), QStringLiteral("notes")}});
            break;
        case Answer::latest:
            offerFirmware(true, url);
            offerApplication(QStringLiteral("0.0.1"), url, 10);
            break;
        case Answer::outOfDate:
            offerFirmware(false, url);
            offerApplication(QStringLiteral("99.0.0"), url, 10);
            break;
        case Answer::failed:
            reply.status = 500;
            reply.body = "oops";
            reply.contentType = "text/plain";
            backend.setReply(firmware, reply);
            backend.setReply(application, reply);
            break;
        case Answer::refused:
            backend.setEnvelope(firmware, 500, QStringLiteral("Service busy"));
            backend.setEnvelope(application, 500, QStringLiteral("Service busy"));
            break;
        case Answer::lost:
            reply.dropConnection = true;
            backend.setReply(firmware, reply);
            backend.setReply(application, reply);
            break;
        case Answer::noneYet:
            reply.hold = true;
            reply.body = FakeBackend::defaultEnvelope(firmware);
            backend.setReply(firmware, reply);
            backend.setReply(application, reply);
            break;
        }
    }
};

TEST_P(RowAnswerTest, DevicesAndTheApplicationShowWhatTheAnswerSays) {
    const RowAnswerCase c = GetParam();
    answer(c.answer);
    ASSERT_TRUE(bringUpHeadset(false));
    makePage();
    auto allShow = [this, &c] {
        const auto cells = page->cells();
        return cells.size() == 3 && std::all_of(cells.begin(), cells.end(), [&c](UpdatesDeviceCell* cell) {
                   return cell->look() == c.look && cell->updateBtn()->text() == QString::fromLatin1(c.button);
               });
    };
    // Every item has been asked (the Kivo480 once it has told its version) and its answer has arrived.
    ASSERT_TRUE(pump([this] { return backend.requestsTo(QStringLiteral("/app/firmware/latest")).size() >= 2 &&
                                     !backend.requestsTo(QStringLiteral("/app/homePage/pcVersion")).isEmpty(); }, 15));
    pump(allShow, 12);
    ASSERT_EQ(page->cells().size(), 3u);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row == 0 ? "headset" : row == 1 ? "dongle" : "application");
        EXPECT_EQ(cell(row)->look(), c.look);
        EXPECT_EQ(cell(row)->updateBtn()->text(), QString::fromLatin1(c.button));
        EXPECT_EQ(cell(row)->usbReleaseNote()->isVisible(), c.look == UpdatesDeviceCell::Look::updateAvailable);
    }
    EXPECT_EQ(cell(0)->titleLabel()->text(), QStringLiteral("Parlon3"));
    EXPECT_EQ(cell(2)->titleLabel()->text(), QStringLiteral("Tarvo Studio"));
    backend.releaseHeld();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RowAnswerTest,
    ::testing::Values(RowAnswerCase{"no_record", Answer::noRecord, UpdatesDeviceCell::Look::upToDate, "Up to date"},
                      RowAnswerCase{"record_without_verdict", Answer::recordWithoutVerdict, UpdatesDeviceCell::Look::upToDate, "Up to date"},
                      RowAnswerCase{"latest", Answer::latest, UpdatesDeviceCell::Look::upToDate, "Up to date"},
                      RowAnswerCase{"out_of_date", Answer::outOfDate, UpdatesDeviceCell::Look::updateAvailable, "Update now"},
                      // A check that failed (broken, refused or lost) is said so; one still waiting is unknown.
                      RowAnswerCase{"failed", Answer::failed, UpdatesDeviceCell::Look::unknown, "Check failed"},
                      RowAnswerCase{"refused", Answer::refused, UpdatesDeviceCell::Look::unknown, "Check failed"},
                      RowAnswerCase{"lost", Answer::lost, UpdatesDeviceCell::Look::unknown, "Check failed"},
                      RowAnswerCase{"none_yet", Answer::noneYet, UpdatesDeviceCell::Look::unknown, "Version unknown"}),
    [](const ::testing::TestParamInfo<RowAnswerCase>& info) { return std::string(info.param.name); });

// A firmware or language pack that keeps trickling in ends at its deadline, two minutes plus its
// record's length at 16 KiB/s: until then the sheet goes on downloading, then it closes into
// "Failed to download firmware" and nothing has reached the device.
struct TrickleCase {
    const char* name;
    bool language;
};
class TricklingPackageTest : public UpdateScreensTest, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(TricklingPackageTest, EndsAtTheDeadlineWithFailedToDownloadFirmware) {
    using namespace std::chrono_literals;
    const TrickleCase c = GetParam();
    ASSERT_TRUE(bringUpHeadset(true));
    const FakeBackend::Reply trickle = tricklingReply();
    backend.setReply(QStringLiteral("/trickle.bin"), trickle);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/trickle.bin"));
    const qint64 recordLength = 64 * 1024;
    const std::chrono::milliseconds deadline = 120s + 4s;   // 64 KiB at 16 KiB/s
    TVOTAManager::shared().startUpdate(model<Dongle480>(), url.toString(), c.language, false, false, recordLength);
    TestUtil::processEvents();
    QPointer<UpdateProgressSheet> sheet = c.language ? static_cast<UpdateProgressSheet*>(shown<LanguageUpdateProgressAlertView>())
                                                     : static_cast<UpdateProgressSheet*>(shown<NewUpdateProgressAlertView>());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requestsTo(QStringLiteral("/trickle.bin")).isEmpty(); }));
    TestUtil::waitUntil([] { return false; }, 300);   // a few pieces arrive
    advance(std::chrono::duration<double>(deadline - 1s).count());
    TestUtil::processEvents();
    EXPECT_TRUE(TVOTAManager::shared().isDownloading());
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_LT(sheet->progress()->progress(), 0.02);
    if (!c.language) {
        EXPECT_EQ(sheet->tipsLabel()->text().section(u'\n', 0, 0), QStringLiteral("Downloading data..."));
    }
    advance(1.0);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !named(kUpdateError).empty(); }));
    TestUtil::processEvents();
    expectSingleError(QStringLiteral("Failed to download firmware"));
    EXPECT_FALSE(sheet && sheet->isVisible());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alertTips(), QStringLiteral("Failed to download firmware"));
    EXPECT_FALSE(TVOTAManager::shared().isDownloading());
    EXPECT_TRUE(bridge->target().image().isEmpty()) << "nothing reached the device";
}

INSTANTIATE_TEST_SUITE_P(Packages, TricklingPackageTest,
                         ::testing::Values(TrickleCase{"firmware", false}, TrickleCase{"language_pack", true}),
                         [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

} // namespace
