// The firmware progress sheet in the application's own window, as the update engine presents and
// drives it (its three notifications), answered by the user's clicks.
#include "AppDelegate/TAWindowController.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Components/StateButton.h"
#include "Components/PairingBlankView.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewControllerPopup.h"
#include "DeviceCenter/Headset/Headset.h"
#include "common/LanguageType.h"
#include "Extensions/TabOrder.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Manager/TVOTAManager.h"
#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Platform/NotificationCenter.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Manager/UpgradeProgressController.h"
#include "support/LoggedLines.h"
#include "support/ShellDevices.h"
#include "support/AccessibilityChecks.h"
#include "support/ShellFixture.h"
#include "support/OpenedSheets.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>

namespace {

enum class Ending { done, failedAndClosed };
struct EndCase {
    const char* name;
    Ending ending;
};

class CancelQuestion : public ShellFixture, public ::testing::WithParamInterface<EndCase> {
protected:
    static void post(const char* name, const QVariantMap& info = {}) {
        Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), {}, info);
        TestUtil::processEvents();
    }
};

TEST_P(CancelQuestion, ClosesWhenTheUpdateEndsAndItsAnswerNoLongerCancels) {
    const EndCase c = GetParam();
    openMain();
    int cancels = 0;
    QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
    sheet->cancelCallback = [&cancels] { ++cancels; };
    ASSERT_TRUE(sheet->presentOn(TAHelper::getCurrentVC()));
    post(kUpdateProgressTips, {{QStringLiteral("tips"), QStringLiteral("Updating...\nPlease make sure the device is connected")},
                               {QStringLiteral("progress"), QStringLiteral("99.5")}});
    click(sheet->confirmBtn());
    QPointer<QWidget> question = sheet->cancelQuestion();
    ASSERT_TRUE(question && question->isVisible());
    auto* alert = qobject_cast<CustomAlertViewController*>(question.data());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("The update is about to finish. Do you want to cancel it now?"));
    QPointer<QPushButton> confirm = alert->confirmBtn();

    // The update ends while the user still reads the question.
    if (c.ending == Ending::done) {
        post(kUpdateDone);
    } else {
        post(kUpdateError, {{QStringLiteral("title"), QStringLiteral("Update failed")},
                            {QStringLiteral("tips"), QStringLiteral("Device disconnected")}, {QStringLiteral("dismiss"), QStringLiteral("1")}});
    }
    EXPECT_FALSE(question && question->isVisible()) << "the question closes with the update";
    // A late press of its Confirm (already on its way) cancels nothing.
    if (confirm) QTest::mouseClick(confirm, Qt::LeftButton);
    TestUtil::processEvents();
    EXPECT_EQ(cancels, 0);
    if (c.ending == Ending::done) {
        ASSERT_TRUE(sheet && sheet->isVisible()) << "the success stays for the user to see";
        EXPECT_TRUE(sheet->isSucceeded());
        EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("OK"));
        click(sheet->confirmBtn());
        EXPECT_FALSE(sheet && sheet->isVisible());
    } else {
        EXPECT_FALSE(sheet && sheet->isVisible());
        CustomAlertViewController* failure = visibleAlert();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->tipsLabel()->text(), QStringLiteral("Device disconnected"));
    }
    EXPECT_EQ(cancels, 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, CancelQuestion,
                         ::testing::Values(EndCase{"update_done", Ending::done}, EndCase{"error_closes_the_sheet", Ending::failedAndClosed}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

class BetaCodeWindow : public ShellFixture {
protected:
    // The beta code popup over the main window with "BETA-7" typed; none when it did not open.
    QPointer<UpdateBetaView> openWithACode() {
        offerFirmwareUpdate();
        MainViewController& main = openMain();
        QPointer<UpdateBetaView> beta = openBetaCodeEntry(main);
        if (!beta || !beta->isVisible()) return nullptr;
        advance(0.4);
        QTest::keyClicks(beta->inputView()->textField(), QStringLiteral("BETA-7"));
        return beta;
    }
};

// Two quick presses of the beta code's Confirm send one request: Confirm waits for its answer, and
// one set of release notes is shown.
TEST_F(BetaCodeWindow, TwoQuickPressesSendOneRequestAndShowOneReleaseNotes) {
    QPointer<UpdateBetaView> beta = openWithACode();
    ASSERT_TRUE(beta);
    const QString path = QStringLiteral("/app/firmware/beta/latest");
    FakeBackend::Reply held;
    held.hold = true;
    held.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                          {QStringLiteral("result"), QJsonObject{{QStringLiteral("currentLatest"), false},
                                                                                 {QStringLiteral("versionName"), QStringLiteral("X_2.1.0-beta")},
                                                                                 {QStringLiteral("url"), backend.fileUrl(QStringLiteral("fw.bin")).toString()}}}})
                    .toJson();
    backend.setReply(path, held);
    backend.clearRequests();
    clickAt(centreOf(beta->confirmBth()));
    ASSERT_TRUE(TestUtil::waitUntil([this, &path] { return backend.requestsTo(path).size() == 1; }));
    clickAt(centreOf(beta->confirmBth()));
    for (const auto& request : backend.requestsTo(path)) EXPECT_EQ(request.queryValue(QStringLiteral("secretKey")), QStringLiteral("BETA-7"));
    backend.releaseHeld();
    auto shownNotes = [] {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* notes = qobject_cast<UpdateReleaseNotesAlert*>(w); notes && notes->isVisible()) ++n;
        }
        return n;
    };
    ASSERT_TRUE(pump([&] { return shownNotes() > 0 && !(beta && beta->isRequesting()); }));
    advance(1);
    EXPECT_EQ(shownNotes(), 1);
    EXPECT_FALSE(beta && beta->isVisible());
    EXPECT_EQ(backend.requestsTo(path).size(), 1) << "a press while waiting sent again";
}

// Closed with Cancel while its code is being checked, the popup goes with its mask; the refusal
// that answers afterwards finds no popup to write into and changes nothing on screen.
TEST_F(BetaCodeWindow, ARefusalAfterCancelFindsThePopupGone) {
    QPointer<UpdateBetaView> beta = openWithACode();
    ASSERT_TRUE(beta);
    const QString path = QStringLiteral("/app/firmware/beta/latest");
    FakeBackend::Reply held;
    held.hold = true;
    held.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 40001}, {QStringLiteral("message"), QStringLiteral("Invalid beta code")}}).toJson();
    backend.setReply(path, held);
    backend.clearRequests();
    LoggedLines logged;
    const auto count = [&logged](const QString& text) { return logged.lines().filter(text).size(); };
    clickAt(centreOf(beta->confirmBth()));
    ASSERT_TRUE(TestUtil::waitUntil([this, &path] { return backend.requestsTo(path).size() == 1; }));
    clickAt(centreOf(beta->cancelBth()));
    advance(0.4);
    TestUtil::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(beta) << "the popup outlived its mask";
    EXPECT_EQ(count(QStringLiteral("UpdateBetaView deinit")), 1);
    backend.releaseHeld();
    // The refusal has reached the application once the request's failure is logged.
    ASSERT_TRUE(TestUtil::waitUntil([&count] { return count(QStringLiteral("The backend answered code 40001")) == 1; }));
    TestUtil::processEvents();
    advance(1);
    for (QWidget* w : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        EXPECT_FALSE(label && label->isVisible() && label->text() == QLatin1String("Invalid beta code")) << "the refusal shows";
    }
}

// The main window on the Software Updates page, for the row that offers an update.
class UpdatesWindowFixture : public ShellDevicesFixture {
protected:
    // Opens the page; the first row that offers an update, once one does (none after 30 s).
    UpdatesDeviceCell* openOfferedRow() {
        MainViewController& main = openMain();
        clickAt(centreOf(main.cell(2)));
        auto* updates = qobject_cast<UpdatesController*>(main.page(2));
        if (!updates) return nullptr;
        auto offered = [updates]() -> UpdatesDeviceCell* {
            for (UpdatesDeviceCell* cell : updates->cells())
                if (cell->look() == UpdatesDeviceCell::Look::updateAvailable && cell->updateBtn()->isVisible()) return cell;
            return nullptr;
        };
        return pump([&] { return offered() != nullptr; }, 30) ? offered() : nullptr;
    }
    // A Kivo480's firmware update started from its row and confirmed, its image downloaded over a
    // local socket: the progress sheet, the transfer under way on the fake clock.
    // Not `served`, the image is missing on the backend and its download fails; `prepare` readies
    // the upgrade target before the update starts.
    QPointer<NewUpdateProgressAlertView> startKivoUpdate(std::chrono::seconds rebootTime, bool served = true,
                                                         const std::function<void(SimUpgradeTarget&)>& prepare = {}) {
        QByteArray image(24 * 1024, Qt::Uninitialized);
        for (auto& c : image) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        if (served) backend.addFile(QStringLiteral("fw.bin"), image);
        offerFirmwareUpdate();
        m_kivo = sim.plugKivo480(QStringLiteral("K480-UPDATE"));
        m_bridge = SimUpgradeBridge::dfu(sim, m_kivo);
        m_bridge->target().setExpectedImage(image);
        m_bridge->target().setRebootTime(rebootTime);
        if (prepare) prepare(m_bridge->target());
        UpdatesDeviceCell* offered = openOfferedRow();
        if (!offered) return nullptr;
        clickAt(centreOf(offered->updateBtn()));
        if (!shown<UpdateReleaseNotesAlert>()) return nullptr;
        click(shown<UpdateReleaseNotesAlert>()->updateNowBtn());
        if (!shown<UpdateConfirmAlert>()) return nullptr;
        click(shown<UpdateConfirmAlert>()->updateNowBtn());
        // Up to its start, or to its failure's alert as that comes up.
        if (!pump([] { return TVOTAManager::shared().isUpdating() || visibleAlert(); })) return nullptr;
        QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
        // The download runs over a real local socket, the rest on the fake clock.
        if (!TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); })) return nullptr;
        return sheet;
    }
    std::shared_ptr<SimDongle> m_kivo;
    std::unique_ptr<SimUpgradeBridge> m_bridge;
};

// The release notes and the confirmation show "Current version: … | Latest version: …"; a screen
// reader reads the two versions without the "|" between them.
TEST_F(UpdatesWindowFixture, TheVersionLineIsReadWithoutItsBar) {
    offerFirmwareUpdate();
    auto kivo = sim.plugKivo480(QStringLiteral("K480-BAR"));
    UpdatesDeviceCell* offered = openOfferedRow();
    ASSERT_TRUE(offered);
    clickAt(centreOf(offered->updateBtn()));
    QPointer<UpdateReleaseNotesAlert> notes = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(notes);
    const auto expectReadWithoutBar = [](QWidget* sheet) {
        QStringList read;
        bool versions = false;
        for (const auto& [iface, text] : AccessibilityChecks::readTexts(sheet)) {
            read << text;
            versions = versions || (text.startsWith(QStringLiteral("Current version: ")) && text.contains(QStringLiteral(", Latest version: ")));
        }
        EXPECT_TRUE(versions) << read.join(QStringLiteral(" / ")).toStdString();
        for (const QString& text : read) EXPECT_FALSE(text.contains(QLatin1Char('|'))) << text.toStdString();
    };
    expectReadWithoutBar(notes);
    click(notes->updateNowBtn());
    QPointer<UpdateConfirmAlert> confirm = shown<UpdateConfirmAlert>();
    ASSERT_TRUE(confirm);
    expectReadWithoutBar(confirm);
    click(confirm->cancelBtn());
    TestUtil::processEvents();
}

// The release notes' area grows to the notes' height, 50 to 240, once the sheet shows them: over
// 0.25 s of the application's clock, slow at both ends, with the sheet following; notes longer than
// the area scroll inside it.
struct NotesCase {
    const char* name;
    int lines;
    enum { staysAtLeast, growsToFit, growsToMost } height;
};

class ReleaseNotesHeight : public UpdatesWindowFixture, public ::testing::WithParamInterface<NotesCase> {};

TEST_P(ReleaseNotesHeight, TheNotesAreaGrowsToItsNotesAndTheSheetFollows) {
    const NotesCase c = GetParam();
    QStringList notes;
    for (int i = 1; i <= c.lines; ++i) notes << QStringLiteral("%1. Clearer calls in loud rooms, round %1.").arg(i);
    offerFirmwareUpdate(notes.join(QLatin1Char('\n')));
    auto kivo = sim.plugKivo480(QStringLiteral("K480-NOTES"));
    UpdatesDeviceCell* offered = openOfferedRow();
    ASSERT_TRUE(offered);
    clickAt(centreOf(offered->updateBtn()));
    QPointer<UpdateReleaseNotesAlert> sheet = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->versionRemark()->toPlainText(), notes.join(QLatin1Char('\n')));
    TestUtil::processEvents();
    QWidget* area = sheet->versionRemark();
    const int around = sheet->height() - area->height();

    // Every 50 ms of the application's clock: the area's height, the sheet following.
    std::vector<int> heights;
    for (int step = 0; step <= 4; ++step) {
        ASSERT_TRUE(sheet && sheet->isVisible());
        heights.push_back(area->height());
        EXPECT_EQ(sheet->height() - area->height(), around) << "at " << step * 50 << " ms";
        advance(0.05);
    }
    advance(0.1);
    const int final = area->height();
    EXPECT_EQ(sheet->height() - final, around);
    EXPECT_EQ(heights.front(), 50) << "it starts from the area's height before the notes";
    advance(1);
    EXPECT_EQ(area->height(), final) << "it has come to rest";
    QScrollBar* bar = sheet->versionRemark()->verticalScrollBar();
    switch (c.height) {
    case NotesCase::staysAtLeast:
        for (int h : heights) EXPECT_EQ(h, 50);
        EXPECT_EQ(final, 50);
        EXPECT_EQ(bar->maximum(), 0) << "every line shows";
        break;
    case NotesCase::growsToFit:
    case NotesCase::growsToMost:
        if (c.height == NotesCase::growsToFit) {
            EXPECT_GT(final, 50);
            EXPECT_LT(final, 240);
            EXPECT_EQ(bar->maximum(), 0) << "every line shows";
        } else {
            EXPECT_EQ(final, 240);
            EXPECT_GT(bar->maximum(), 0) << "the rest scrolls";
        }
        for (std::size_t i = 1; i < heights.size(); ++i) EXPECT_GT(heights[i], heights[i - 1]) << "at " << i * 50 << " ms";
        EXPECT_LT(heights.back(), final) << "not there before 0.25 s";
        // Slow at both ends: the first and the last step are shorter than the one in the middle.
        EXPECT_LT(heights[1] - heights[0], heights[2] - heights[1]);
        EXPECT_LT(final - heights.back(), heights[3] - heights[2]);
        break;
    }
    screenshot(sheet, QStringLiteral("release-notes-") + QLatin1String(c.name));
}

INSTANTIATE_TEST_SUITE_P(Notes, ReleaseNotesHeight,
                         ::testing::Values(NotesCase{"one_line", 1, NotesCase::staysAtLeast},
                                           NotesCase{"six_lines", 6, NotesCase::growsToFit},
                                           NotesCase{"forty_lines", 40, NotesCase::growsToMost}),
                         [](const ::testing::TestParamInfo<NotesCase>& info) { return std::string(info.param.name); });

// The Software Updates page starts its section titles and boxes where the window's page title
// starts, as the other pages start their content, whatever the sidebar's width in the language.
class UpdatesPageInTheWindow : public ShellFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdatesPageInTheWindow, TitleAndContentShareTheirLeftEdge) {
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam())));
    MainViewController& main = openMain();
    ASSERT_TRUE(plugKivo480WithDialon());
    clickAt(centreOf(main.cell(2)));
    auto* updates = qobject_cast<UpdatesController*>(main.page(2));
    ASSERT_TRUE(updates);
    // The headset, its dongle and the application, laid out on the shown page.
    ASSERT_TRUE(pump([&] {
        const auto cells = updates->cells();
        return updates->isVisible() && cells.size() == 3 && cells.back()->isVisible() && cells.back()->infoView()->width() > 0;
    }));
    const auto left = [](const QWidget* w) { return w->mapToGlobal(QPoint(0, 0)).x(); };
    const QLabel* title = main.titleLabel();
    ASSERT_TRUE(title->isVisible());
    ASSERT_FALSE(title->text().isEmpty());
    for (UpdatesDeviceCell* cell : updates->cells()) {
        SCOPED_TRACE(cell->titleLabel()->text().toStdString());
        EXPECT_EQ(left(cell->infoView()), left(title));
        if (cell->cellTitle()->isVisible()) {
            EXPECT_EQ(left(cell->cellTitle()), left(title)) << cell->cellTitle()->text().toStdString();
        }
    }
    screenshot(window.get(), QStringLiteral("updates-page-aligned-%1").arg(QLatin1String(GetParam())));
}

// English and German: the sidebar is wider in German.
INSTANTIATE_TEST_SUITE_P(Languages, UpdatesPageInTheWindow, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A language pack started from a headset's page, opened from its tile with the keyboard: when
// "Changed successfully" closes by itself, the sheet ended by what it did, and the keyboard lands
// nearest the tile that opened the page (or, the tile gone, the control now in its place) where
// Return and Space start nothing; never on the sidebar.
struct PackEndCase {
    const char* name;
    enum { pageCloses, headsetLeaves, headsetLeavesAndComesBack } meanwhile;
};

class LanguagePackKeyboard : public ShellFixture, public ::testing::WithParamInterface<PackEndCase> {};

TEST_P(LanguagePackKeyboard, ChangedSuccessfullyLandsTheKeyboardNearestTheDevicesTile) {
    const PackEndCase c = GetParam();
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_TRUE(tile);
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_TRUE(devices);
    QWidget* mainWindow = main.window();
    tile->mainImageButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile->mainImageButton(), Qt::Key_Return);
    QPointer<DeviceDetailViewController> page;
    ASSERT_TRUE(pump([&] {
        for (auto* d : mainWindow->findChildren<DeviceDetailViewController*>()) {
            if (d->isVisible()) page = d;
        }
        return page && page->isAncestorOf(mainWindow->focusWidget());
    })) << "the device page holds the keyboard";

    // The engine presents the language pack's sheet over the page.
    TVOTAManager::shared().uiHooks().presentProgressSheet(true, [] {});
    QPointer<LanguageUpdateProgressAlertView> sheet;
    ASSERT_TRUE(pump([&] {
        for (auto* w : mainWindow->findChildren<LanguageUpdateProgressAlertView*>()) {
            if (w->isVisible()) sheet = w;
        }
        return sheet != nullptr;
    }));
    QPointer<QWidget> opener = tile->mainImageButton();
    switch (c.meanwhile) {
    case PackEndCase::pageCloses: ViewControllerPopup::dismissPopupViewController(page); break;
    case PackEndCase::headsetLeaves:
    case PackEndCase::headsetLeavesAndComesBack: dialonLink->pushBluetoothStatus(false); break;
    }
    ASSERT_TRUE(pump([&] { return !page || !page->isVisible(); })) << "the device page closed";
    if (c.meanwhile != PackEndCase::pageCloses) {
        ASSERT_TRUE(pump([&] { return !opener || !opener->isVisible(); })) << "the headset's tile went";
    }
    if (c.meanwhile == PackEndCase::headsetLeavesAndComesBack) dialonLink->pushBluetoothStatus(true);
    // The button of the headset's (or the dongle's) tile shown now.
    const auto tileOf = [devices](bool headset) -> QWidget* {
        for (std::size_t i = 0; i < devices->devices().size() && i < devices->tiles().size(); ++i) {
            if ((std::dynamic_pointer_cast<Headset>(devices->devices()[i]) != nullptr) == headset)
                return qobject_cast<DeviceTile*>(devices->tiles()[i])->mainImageButton();
        }
        return nullptr;
    };
    if (c.meanwhile == PackEndCase::headsetLeavesAndComesBack) {
        ASSERT_TRUE(pump([&] { return tileOf(true) != nullptr; }, 20));
    }

    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateDone), {}, {});
    ASSERT_TRUE(pump([&] { return sheet && sheet->isSucceeded(); }));
    advance(3.1);
    ASSERT_TRUE(pump([&] { return !sheet || !sheet->isVisible(); })) << "the sheet closes by itself";
    QWidget* tileNow = c.meanwhile == PackEndCase::pageCloses   ? opener.data()
                       : tileOf(c.meanwhile == PackEndCase::headsetLeavesAndComesBack);
    ASSERT_TRUE(tileNow);
    QWidget* expected = TabOrder::landingFor(tileNow);
    ASSERT_TRUE(expected && TabOrder::startsNothing(expected));
    EXPECT_TRUE(pump([&] { return mainWindow->focusWidget() == expected; }, 2))
        << "the keyboard is on " << (mainWindow->focusWidget() ? mainWindow->focusWidget()->metaObject()->className() : "nothing") << " '"
        << (mainWindow->focusWidget() ? mainWindow->focusWidget()->accessibleName().toStdString() : std::string()) << "'";
    EXPECT_FALSE(main.tableView()->isAncestorOf(mainWindow->focusWidget())) << "the keyboard went to the sidebar";
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, LanguagePackKeyboard,
                         ::testing::Values(PackEndCase{"thePageCloses", PackEndCase::pageCloses},
                                           PackEndCase{"theHeadsetLeaves", PackEndCase::headsetLeaves},
                                           PackEndCase{"theHeadsetLeavesAndComesBack", PackEndCase::headsetLeavesAndComesBack}),
                         [](const ::testing::TestParamInfo<PackEndCase>& info) { return std::string(info.param.name); });

// A cancel confirmed while the device restarts is refused with an alert over the progress sheet.
// That alert belongs to the running update: when the update completes it closes, so "Update
// completed" is all the user answers, with one OK.
class RestartRefusal : public UpdatesWindowFixture {};

TEST_F(RestartRefusal, ClosesWhenTheUpdateCompletes) {
    QPointer<NewUpdateProgressAlertView> sheet = startKivoUpdate(std::chrono::seconds(5));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::restart; }, 120));

    click(sheet->confirmBtn());
    auto* question = qobject_cast<CustomAlertViewController*>(sheet->cancelQuestion());
    ASSERT_TRUE(question);
    click(question->confirmBtn());
    TestUtil::processEvents();
    QPointer<CustomAlertViewController> refusal = visibleAlert();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->tipsLabel()->text(), QStringLiteral("Restarting, please do not cancel"));
    EXPECT_TRUE(TVOTAManager::shared().isUpdating()) << "the refused cancel stopped the update";

    // The device comes back while the user still reads the refusal.
    ASSERT_TRUE(advanceUntil([&] { return sheet && sheet->isSucceeded(); }, 120));
    TestUtil::processEvents();
    EXPECT_FALSE(refusal && refusal->isVisible()) << "the refusal outlived its update";
    EXPECT_EQ(visibleAlert(), nullptr);
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("OK"));
    click(sheet->confirmBtn());
    TestUtil::processEvents();
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_EQ(visibleAlert(), nullptr) << "a second OK is still asked for";
}

// The progress sheet holds the keyboard on its Cancel. A cancel cannot be taken back, so its question
// opens on the answer that keeps the update running: Return pressed twice, a key held a moment too
// long, asks and answers "keep updating", and the device's update goes on to its end.
class ProgressSheetKeys : public UpdatesWindowFixture {
protected:
    // A key typed into the window the user types into: the open question's, else the sheet's.
    static void press(Qt::Key key) {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal && modal->isVisible());
        QTest::keyClick(modal->windowHandle(), key);
        TestUtil::processEvents();
    }
};

TEST_F(ProgressSheetKeys, TwoReturnsDoNotCancelARunningUpdate) {
    QPointer<NewUpdateProgressAlertView> sheet = startKivoUpdate(std::chrono::seconds(2));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TestUtil::waitUntil([&sheet] { return sheet && sheet->focusWidget() == sheet->confirmBtn(); }))
        << "the keyboard is on the sheet's Cancel";
    // The sheet came up by itself as the update started: the user's keys reach it once it has
    // shown a while. The question then opens in answer to Return and takes the next key at once.
    advance(CustomAlertViewController::kNoticeSettleMs / 1000.0);

    press(Qt::Key_Return);
    QPointer<CustomAlertViewController> question = qobject_cast<CustomAlertViewController*>(sheet->cancelQuestion());
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("The update is about to finish. Do you want to cancel it now?"));
    EXPECT_TRUE(TestUtil::waitUntil([&question] { return question && question->focusWidget() == question->cancelBtn(); }))
        << "the question opens on the answer that keeps the update running";
    press(Qt::Key_Return);
    EXPECT_FALSE(question && question->isVisible());
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(TVOTAManager::shared().isUpdating()) << "two Returns cancelled the update";

    // The device goes on receiving its image and comes back updated.
    ASSERT_TRUE(advanceUntil([&] { return sheet && sheet->isSucceeded(); }, 120));
    EXPECT_TRUE(m_bridge->target().imageComplete());
    EXPECT_EQ(sheet->confirmBtn()->text(), QStringLiteral("OK"));
}

// Every sheet and alert that opens by itself (a failed update, whichever way it failed; a session the
// backend ended; a request refused) is a notice: the rest of a key burst already on its way, a key
// held down, does not answer it; a Return pressed once it has shown a while does. Each failure is
// brought about as it comes about, and each sheet or alert found open after it is checked.
enum class Failure { downloadFails, deviceGoes, deviceRefuses, sessionEnds, checkRefused };
struct FailureCase {
    const char* name;
    Failure failure;
};

class NoticesOfFailures : public UpdatesWindowFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NoticesOfFailures, AreNotAnsweredByTheRestOfABurst) {
    OpenedSheets sheets(clock);
    std::size_t since = 0;
    auto upSince = [&sheets, &since] {
        std::vector<OpenedSheets::Opened> out;
        for (std::size_t i = since; i < sheets.opened.size(); ++i) {
            const OpenedSheets::Opened& o = sheets.opened[i];
            if (o.sheet && o.sheet->isVisible()) out.push_back(o);
        }
        return out;
    };
    switch (GetParam().failure) {
    case Failure::downloadFails:
        // The start's own sheets close as the update ends: only what the failure opened stays up.
        ASSERT_TRUE(startKivoUpdate(std::chrono::seconds(2), false) || !upSince().empty());
        break;
    case Failure::deviceGoes:
        ASSERT_TRUE(startKivoUpdate(std::chrono::seconds(2)));
        ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::sendData; }, 30));
        since = sheets.opened.size();
        sim.unplug(m_kivo);
        break;
    case Failure::deviceRefuses:
        ASSERT_TRUE(startKivoUpdate(std::chrono::seconds(2), true, [](SimUpgradeTarget& target) {
            target.failOn(UpdateControlOperations::UPGRADE_START_DATA_REQ, 0x1B);
        }));
        since = sheets.opened.size();
        break;
    case Failure::sessionEnds:
        signIn(QStringLiteral("Ada"));
        openMain();
        runClock(1);
        since = sheets.opened.size();
        backend.endSession(FakeBackend::SessionEnd::code10000);
        Network().route<APIRetStruct<User>>(Route::userData(), {});
        break;
    case Failure::checkRefused:
        openMain();
        runClock(1);
        since = sheets.opened.size();
        backend.failEveryRequest(FakeBackend::Failure::refused);
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        break;
    }
    // Found as it comes up: the fake clock in small steps, real time for the local backend.
    ASSERT_TRUE(TestUtil::pumpUntil([this](double s) { advance(s); }, [&upSince] { return !upSince().empty(); }, 120, 0.02, 20))
        << "nothing opened";
    const std::vector<OpenedSheets::Opened> found = upSince();
    for (const OpenedSheets::Opened& o : found) {
        const std::string what = std::string(GetParam().name) + " " + o.sheet->metaObject()->className();
        expectANotice(o, clock, [this](int ms) { advance(ms / 1000.0); }, what);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, NoticesOfFailures,
                         ::testing::Values(FailureCase{"download_failed", Failure::downloadFails},
                                           FailureCase{"device_disconnected", Failure::deviceGoes},
                                           FailureCase{"error_during_the_upgrade", Failure::deviceRefuses},
                                           FailureCase{"session_ended", Failure::sessionEnds},
                                           FailureCase{"request_refused", Failure::checkRefused}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
