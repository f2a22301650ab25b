// The devices page and a device's settings page in the application's own window on simulated
// devices and the fake backend, driven by clicks, asserting what the user sees and what reached the
// dongle or the desktop.
#include "AppDelegate/TAWindowController.h"
#include "Components/HandCursorButton.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Components/NetworkMonitor.h"
#include "Extensions/NetworkStatusHandling.h"
#include "View/NetworkErrorView.h"
#include "Platform/UrlOpener.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/AnimationWait.h"
#include "support/ShellDevices.h"

#include <QJsonObject>
#include <QTextBrowser>
#include <optional>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class DeviceWindowTest : public ShellDevicesFixture {
protected:
    DeviceViewController* devicesPage() {
        MainViewController& main = openMain();
        click(main.cell(0));
        TestUtil::processEvents();
        return qobject_cast<DeviceViewController*>(main.page(0));
    }
    // A Kivo480 alone, its settings page opened from its tile.
    DeviceDetailViewController* openKivo480Page() {
        startDelegate();
        auto kivo = plugKivo480(nullptr, {}, {});
        if (!dongleOf(kivo, false)) return nullptr;
        DeviceViewController* page = devicesPage();
        if (!page || page->tiles().empty()) return nullptr;
        auto* tile = qobject_cast<DeviceTile*>(page->tiles()[0]);
        if (!tile) return nullptr;
        click(tile->mainImageButton());
        DeviceDetailViewController* detail = nullptr;
        pumpUntil([&] { return (detail = shown<DeviceDetailViewController>()) != nullptr; }, 5);
        TestUtil::waitForAnimations(); // the page slides in real time
        return detail;
    }
    static CustomAlertViewController* alert() { return visibleAlert(); }
};

TEST_F(DeviceWindowTest, TilesOfDevicesConnectedAtStartFillThePagesWidth) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    // A wide window whose main view is built with the devices already there.
    openWindow(true);
    window->resize(1366, 740);
    TestUtil::processEvents();
    advance(1.6);
    ASSERT_TRUE(window->mainViewController());
    auto* page = qobject_cast<DeviceViewController*>(window->mainViewController()->page(0));
    ASSERT_TRUE(page && page->isVisible());
    TestUtil::processEvents();
    ASSERT_EQ(page->tiles().size(), 2u);
    QWidget* first = page->tiles()[0];
    QWidget* second = page->tiles()[1];
    // The page is wide enough for both tiles side by side, and that is how the user finds them.
    ASSERT_GE(page->width(), 2 * (DeviceTile::kWidth + DeviceViewController::kTileSpacing) + 2 * DeviceViewController::kSideMargin);
    EXPECT_EQ(second->y(), first->y());
    EXPECT_GT(second->x(), first->x());
}

// Offline in the smallest window and in the one it opens at, every tile stays whole above the banner
// (its footer with the battery, "Update" and "Settings" in view, none of it under the banner), the
// page has nothing to scroll, and the tile's controls say which device they act on.
struct OfflineTilesCase {
    const char* name;
    QSize window; // empty: the smallest
    bool withHeadset;
};

void PrintTo(const OfflineTilesCase& c, std::ostream* os) { *os << c.name; }

class OfflineTiles : public DeviceWindowTest, public ::testing::WithParamInterface<OfflineTilesCase> {};

TEST_P(OfflineTiles, StayWholeAboveTheBanner) {
    const OfflineTilesCase c = GetParam();
    startDelegate();
    if (c.withHeadset) {
        ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    } else {
        ASSERT_TRUE(dongleOf(plugKivo480(nullptr, {}, {}), false));
    }
    DeviceViewController* page = devicesPage();
    ASSERT_TRUE(page && page->isVisible());
    window->resize(c.window.isEmpty() ? window->minimumSize() : c.window);
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    const std::size_t tiles = c.withHeadset ? 2u : 1u;
    NetworkErrorView* banner = nullptr;
    pumpUntil([&] {
        banner = NetworkStatusHandling::networkStatusView(window->mainViewController());
        return page->tiles().size() == tiles && banner && banner->isVisible();
    }, 5);
    ASSERT_EQ(page->tiles().size(), tiles);
    ASSERT_TRUE(banner && banner->isVisible());
    TestUtil::processEvents();
    auto* area = page->findChild<QScrollArea*>(QStringLiteral("scrollView"));
    ASSERT_TRUE(area);
    const QRect bannerShown(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
    for (QWidget* tile : page->tiles()) {
        const QRect inArea(tile->mapTo(area->viewport(), QPoint(0, 0)), tile->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inArea)) << tile->objectName().toStdString() << " is cut by the page's foot";
        const QRect inWindow(tile->mapTo(window.get(), QPoint(0, 0)), tile->size());
        EXPECT_FALSE(inWindow.intersects(bannerShown)) << tile->objectName().toStdString() << " lies under the banner";
        for (QWidget* control : tile->findChildren<QWidget*>()) {
            if (!control->isVisible()) continue;
            const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(area->viewport()->rect().contains(shown)) << control->objectName().toStdString() << " is cut";
        }
    }
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "the page scrolls although its tiles fit";

    auto* tile = qobject_cast<DeviceTile*>(page->tiles().back());
    ASSERT_TRUE(tile);
    auto* settings = tile->findChild<QPushButton*>(QStringLiteral("squareButton"));
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(settings)->text(QAccessible::Name), QStringLiteral("Settings: Kivo480"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tile->updateView())->text(QAccessible::Name), QStringLiteral("Update: Kivo480"));
    // Online again, the tiles take their room back as it was.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    pumpUntil([&] { return !banner->isVisible(); }, 5);
    EXPECT_FALSE(banner->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, OfflineTiles,
                         ::testing::Values(OfflineTilesCase{"SmallestKivo480", {}, false},
                                           OfflineTilesCase{"SmallestKivo480AndDialon", {}, true},
                                           OfflineTilesCase{"FirstSizeKivo480AndDialon", QSize(960, 640), true}),
                         [](const ::testing::TestParamInfo<OfflineTilesCase>& info) { return std::string(info.param.name); });

// The reset's reply value as the dongle sends it; only an outright refusal is a failed reset.
struct DongleResetCase {
    const char* name;
    QByteArray answer;
    bool pageCloses;
};

class DongleReset : public DeviceWindowTest, public ::testing::WithParamInterface<DongleResetCase> {};

TEST_P(DongleReset, ARefusedResetIsToldAndThePageStays) {
    const DongleResetCase c = GetParam();
    DeviceDetailViewController* detail = openKivo480Page();
    ASSERT_TRUE(detail);
    dongleSim->setAnswer(16, 12, SimAnswer(c.answer));
    dongleSim->clearRecords();
    click(detail->resetButton());
    CustomAlertViewController* question = alert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Reset my device"));
    click(question->confirmBtn());
    advance(1);
    TestUtil::processEvents();
    int resets = 0;
    for (const auto& r : dongleSim->dongleRequests()) resets += r.tag1 == 16 && r.tag2 == 12;
    EXPECT_EQ(resets, 1);
    if (c.pageCloses) {
        EXPECT_EQ(shown<DeviceDetailViewController>(), nullptr);
        EXPECT_EQ(alert(), nullptr);
        return;
    }
    EXPECT_EQ(shown<DeviceDetailViewController>(), detail) << "the page stays open";
    CustomAlertViewController* told = alert();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->titleLabel()->text(), QStringLiteral("Reset failed"));
    EXPECT_EQ(told->tipsLabel()->text(), QStringLiteral("Your device could not be reset. Please try again later."));
}

INSTANTIATE_TEST_SUITE_P(Answers, DongleReset,
                         ::testing::Values(DongleResetCase{"accepted", QByteArray(1, '\x00'), true},
                                           DongleResetCase{"noValue", QByteArray(), true},
                                           DongleResetCase{"unknownByte", QByteArray::fromHex("02"), true},
                                           DongleResetCase{"refused", QByteArray::fromHex("01"), false},
                                           DongleResetCase{"invalid", QByteArray::fromHex("FF"), false}),
                         [](const ::testing::TestParamInfo<DongleResetCase>& info) { return std::string(info.param.name); });

struct DocumentCase {
    const char* name;
    const char* address;
    bool opened;
};

class CertificationDocument : public DeviceWindowTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(CertificationDocument, OnlyWebAddressesReachTheDesktop) {
    const DocumentCase c = GetParam();
    QList<QUrl> opened;
    Platform::UrlOpener::handler() = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    backend.setEnvelope(QStringLiteral("/app/document/compliance/detail"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("url"), QString::fromLatin1(c.address)}, {QStringLiteral("productType"), 1}});
    DeviceDetailViewController* detail = openKivo480Page();
    ASSERT_TRUE(detail);
    auto* learnMore = detail->findChild<QPushButton*>(QStringLiteral("learnMoreButton"));
    ASSERT_TRUE(learnMore && learnMore->isVisible());
    click(learnMore);
    // Opened once the document's address has come; a refused address is known once it has come too.
    if (c.opened) {
        ASSERT_TRUE(pumpUntil([&opened] { return !opened.isEmpty(); }, 2));
    } else {
        ASSERT_TRUE(pumpUntil([this] { return !backend.requestsTo(QStringLiteral("/app/document/compliance/detail")).isEmpty(); }, 2));
        ASSERT_TRUE(TestUtil::waitForAnswers());
    }
    if (c.opened) {
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(c.address)));
    } else {
        EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, CertificationDocument,
                         ::testing::Values(DocumentCase{"https", "https://docs.example.com/kivo480.pdf", true},
                                           DocumentCase{"http", "http://docs.example.com/kivo480.pdf", true},
                                           DocumentCase{"file", "file:///etc/passwd", false},
                                           DocumentCase{"file_with_host", "file://server/share/doc.pdf", false},
                                           DocumentCase{"smb", "smb://server/share/doc.pdf", false},
                                           DocumentCase{"ftp", "ftp://docs.example.com/doc.pdf", false},
                                           DocumentCase{"custom", "tarvo-handler://open/doc", false}),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// The devices page's badges and the Software Updates page read one stored answer: when a later
// answer no longer offers anything, a badge shown earlier goes at once, and never offers the
// version the device already runs.
TEST_F(DeviceWindowTest, TheBadgesAndTheUpdatesPageFollowOneAnswer) {
    const QString route = QStringLiteral("/app/firmware/latest");
    auto answer = [this, &route](const QString& versionName, std::optional<bool> currentLatest) {
        QJsonObject info{{QStringLiteral("versionName"), versionName},
                         {QStringLiteral("url"), QStringLiteral("https://downloads.example.com/fw.bin")},
                         {QStringLiteral("updateDesc"), QStringLiteral("Clearer calls")}};
        if (currentLatest) info.insert(QStringLiteral("currentLatest"), *currentLatest);
        backend.setEnvelope(route, 0, QStringLiteral("success"), info);
    };
    answer(QStringLiteral("1.3.0"), false);
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    DeviceViewController* devices = devicesPage();
    ASSERT_TRUE(devices);
    auto badgeShown = [devices] {
        for (QWidget* t : devices->tiles())
            if (auto* tile = qobject_cast<DeviceTile*>(t); tile && tile->updateView()->isVisible()) return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(badgeShown, 12));

    // The Software Updates page asks again; the answer no longer says that a newer version exists.
    answer(QStringLiteral("1.2.3"), std::nullopt);
    MainViewController* main = window->mainViewController();
    click(main->cell(2));
    auto* updates = qobject_cast<UpdatesController*>(main->page(2));
    ASSERT_TRUE(updates);
    ASSERT_TRUE(pumpUntil([updates] {
        const auto cells = updates->cells();
        return !cells.empty() && std::all_of(cells.begin(), cells.end() - 1, [](UpdatesDeviceCell* c) {
                   return c->look() == UpdatesDeviceCell::Look::upToDate;
               });
    }, 12));

    // Back on the devices page, before its own check answers: no badge offers anything.
    FakeBackend::Reply held;
    held.hold = true;
    backend.setReply(route, held);
    click(main->cell(0));
    TestUtil::processEvents();
    EXPECT_FALSE(badgeShown());
    for (QWidget* t : devices->tiles()) {
        auto* tile = qobject_cast<DeviceTile*>(t);
        if (tile && tile->updateView()->isVisible()) click(tile->updateView());
    }
    TestUtil::processEvents();
    EXPECT_EQ(shown<UpdateReleaseNotesAlert>(), nullptr);
}

// The simulated Dialon runs 1.2.3. Whatever the backend answers about it, its tile and its row on the
// Software Updates page say the same: an update is offered on both (and the badge opens notes from
// 1.2.3 to the offered version) or on neither.
struct AnswerCase {
    const char* name;
    const char* versionName;
    std::optional<bool> currentLatest;
    UpdatesDeviceCell::Look look;
};

class OneAnswer : public DeviceWindowTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OneAnswer, TheDialonsTileAndItsUpdatesRowAgree) {
    const AnswerCase c = GetParam();
    QJsonObject info{{QStringLiteral("versionName"), QString::fromLatin1(c.versionName)},
                     {QStringLiteral("url"), QStringLiteral("https://downloads.example.com/fw.bin")},
                     {QStringLiteral("updateDesc"), QStringLiteral("Clearer calls")}};
    if (c.currentLatest) info.insert(QStringLiteral("currentLatest"), *c.currentLatest);
    backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, QStringLiteral("success"), info);
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_TRUE(tile);
    // Both screens have asked.
    click(main.cell(2));
    auto* updates = qobject_cast<UpdatesController*>(main.page(2));
    ASSERT_TRUE(updates);
    auto dialonRow = [updates]() -> UpdatesDeviceCell* {
        for (UpdatesDeviceCell* cell : updates->cells())
            if (cell->titleLabel()->text().contains(QStringLiteral("Dialon"))) return cell;
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return dialonRow() && dialonRow()->look() == c.look; }, 15)) << c.name;
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_TRUE(devices);
    const int reloads = devices->reloadCount();
    click(main.cell(0));
    // The Devices page shown again asks for its devices' updates and fills its tiles from the answer.
    ASSERT_TRUE(pumpUntil([&] { return devices->reloadCount() > reloads; }, 15));
    const bool offered = c.look == UpdatesDeviceCell::Look::updateAvailable;
    EXPECT_EQ(tile->updateView()->isVisible(), offered);
    EXPECT_EQ(dialonRow()->look(), c.look) << "the Software Updates page still says the same";
    if (!offered) return;
    clickAt(centreOf(tile->updateView()));
    pumpUntil([] { return shown<UpdateReleaseNotesAlert>() != nullptr; }, 3);
    UpdateReleaseNotesAlert* notes = shown<UpdateReleaseNotesAlert>();
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->versionLabel()->text().contains(QStringLiteral("1.2.3"))) << notes->versionLabel()->text().toStdString();
    EXPECT_TRUE(notes->versionLabel()->text().contains(QString::fromLatin1(c.versionName)));
    EXPECT_TRUE(notes->versionRemark()->toPlainText().contains(QStringLiteral("Clearer calls")));
}

INSTANTIATE_TEST_SUITE_P(Answers, OneAnswer,
                         ::testing::Values(AnswerCase{"newer_offered", "2.0.0", false, UpdatesDeviceCell::Look::updateAvailable},
                                           AnswerCase{"own_version_without_verdict", "1.2.3", std::nullopt, UpdatesDeviceCell::Look::upToDate},
                                           AnswerCase{"newer_without_verdict", "2.0.0", std::nullopt, UpdatesDeviceCell::Look::upToDate},
                                           AnswerCase{"own_version_is_latest", "1.2.3", true, UpdatesDeviceCell::Look::upToDate}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

} // namespace
