#include "Controller/Device/DeviceScreenFixture.h"

#include "Components/NoDevicesView.h"
#include "Controller/Device/View/DongleItem.h"
#include "Controller/Device/View/HeadsetItem.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Updates/UpdateStartFlow.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/OVRegionModel.h"
#include "support/LoggedLines.h"

#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <string>

namespace {

// Names of the listed devices, in tile order, as "headset:<name>" or "dongle:<serial>".
QStringList order(const DeviceViewController& page) {
    QStringList out;
    for (const auto& d : page.devices()) {
        if (auto h = std::dynamic_pointer_cast<Headset>(d)) out << QStringLiteral("headset:") + h->headsetName();
        else if (auto g = std::dynamic_pointer_cast<Dongle>(d)) out << QStringLiteral("dongle:") + g->serialNumber();
    }
    return out;
}

int requestsTo(const FakeBackend& backend, const QString& path) {
    int n = 0;
    for (const auto& r : backend.requests()) n += r.path == path;
    return n;
}

const QString kLatest = QStringLiteral("/app/firmware/latest");

}  // namespace

TEST_F(DeviceScreenTest, EmptyPageShowsTheEmptyStateAndReloadsOnlyAtTheBound) {
    EXPECT_TRUE(page->devices().empty());
    EXPECT_TRUE(page->tiles().empty());
    EXPECT_TRUE(page->noDevicesView()->isVisible());
    EXPECT_EQ(page->noDevicesView()->textField()->text(), QStringLiteral("Connect your device and get started"));
    screenshot(QStringLiteral("home_empty"));

    const int reloads = page->reloadCount();
    advance(9.5);
    EXPECT_EQ(page->reloadCount(), reloads) << "nothing to ask: only the 10 s bound completes the check";
    advance(1.0);
    EXPECT_EQ(page->reloadCount(), reloads + 1);
    EXPECT_EQ(requestsTo(backend, kLatest), 0);
}

TEST_F(DeviceScreenTest, TilesFollowTheSharedOrderThroughPlugAndUnplug) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    auto kivo480 = dongleSim;
    EXPECT_EQ(order(*page), (QStringList{QStringLiteral("headset:Dialon"), QStringLiteral("dongle:") + kivo480->serialNumber()}));
    ASSERT_EQ(page->tiles().size(), 2u);
    EXPECT_TRUE(tile<HeadsetItem>(0));
    EXPECT_TRUE(tile<DongleItem>(1));
    EXPECT_FALSE(page->noDevicesView()->isVisible());
    pump([this] { return page->reloadCount() >= 3; }, 3);
    screenshot(QStringLiteral("home_kivo480_dialon"));

    // A Kivo470 arrives with its Parlon2: the newest headset leads, each followed by its dongle.
    auto parlon2 = bringUpParlon2(true);
    ASSERT_TRUE(parlon2);
    auto kivo470 = dongleSim;
    EXPECT_EQ(order(*page), (QStringList{QStringLiteral("headset:") + parlon2->headsetName(),
                                         QStringLiteral("dongle:") + kivo470->serialNumber(), QStringLiteral("headset:Dialon"),
                                         QStringLiteral("dongle:") + kivo480->serialNumber()}));
    ASSERT_EQ(page->tiles().size(), 4u);
    EXPECT_TRUE(tile<HeadsetItem>(0) && tile<HeadsetItem>(0)->headset() == parlon2);
    EXPECT_TRUE(tile<DongleItem>(3));
    screenshot(QStringLiteral("home_both"));

    // The Kivo480 leaves with its Dialon; the Kivo470 and its Parlon2 stay in order.
    sim.unplug(kivo480);
    advance(1);
    EXPECT_EQ(order(*page), (QStringList{QStringLiteral("headset:") + parlon2->headsetName(),
                                         QStringLiteral("dongle:") + kivo470->serialNumber()}));
    EXPECT_EQ(page->tiles().size(), 2u);
    screenshot(QStringLiteral("home_kivo470_parlon2"));

    sim.unplug(kivo470);
    advance(1);
    EXPECT_TRUE(page->devices().empty());
    EXPECT_TRUE(page->tiles().empty());
    EXPECT_TRUE(page->noDevicesView()->isVisible());
}

TEST_F(DeviceScreenTest, UpdateChecksRunOnShowAddAndRegionChangeAndTheTilesShowTheBadge) {
    QJsonObject newer{{QStringLiteral("versionName"), QStringLiteral("2.0.0")},
                      {QStringLiteral("url"), backend.fileUrl(QStringLiteral("fw.bin")).toString()},
                      {QStringLiteral("currentLatest"), false}};
    backend.setEnvelope(kLatest, 0, {}, newer);
    const int reloads = page->reloadCount();
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    // The headset's arrival starts a check at once; once the answers are in (or at the 10 s bound)
    // the tiles are rebuilt and show what the backend said.
    ASSERT_TRUE(pump([this] {
        auto* t = tile<HeadsetItem>(0);
        return t && t->updateView()->isVisibleTo(t);
    }, 12));
    EXPECT_GT(page->reloadCount(), reloads);
    EXPECT_GE(requestsTo(backend, kLatest), 1);
    auto* headsetTile = tile<HeadsetItem>(0);
    ASSERT_TRUE(headsetTile);

    // The badge starts the update flow of that headset.
    click(headsetTile->updateView());
    EXPECT_TRUE(UpdateStartFlow::isRunning(static_cast<const Headset*>(dialon.get())));

    // Showing the page again asks again.
    int before = requestsTo(backend, kLatest);
    page->hide();
    page->show();
    ASSERT_TRUE(pump([&] { return requestsTo(backend, kLatest) > before; }, 3));

    // A region choice asks again; a notification without a region does not.
    settle(1);
    before = requestsTo(backend, kLatest);
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kRegionDidChangeNotification), {}, {});
    settle(1);
    EXPECT_EQ(requestsTo(backend, kLatest), before);
    GlobalVar::shareInstance().setSelectedRegion(GlobalVar::shareInstance().regionModes().value(0));
    ASSERT_TRUE(pump([&] { return requestsTo(backend, kLatest) > before; }, 3));
}

// Each answer of the page's update check is logged as the Updates page logs it: the item as that
// page names it, the answer with its package address by its shape (host, segments, extension).
TEST_F(DeviceScreenTest, TheUpdateCheckLogsEachAnswerAsTheUpdatesPageWithoutTheAddressSecrets) {
    backend.setEnvelope(kLatest, 0, {},
                        QJsonObject{{QStringLiteral("versionName"), QStringLiteral("2.0.0")},
                                    {QStringLiteral("url"), QStringLiteral("https://u:p4ss@files.example/fw.bin?token=Tok9q&sig=Sig7")},
                                    {QStringLiteral("currentLatest"), false}});
    LoggedLines lines(QStringLiteral("device.getUpdateInfo "));
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    // One line for the headset and one for its dongle.
    ASSERT_TRUE(pump([&lines] {
        return lines.joined().contains(QStringLiteral("device.getUpdateInfo <Headset ")) &&
               lines.joined().contains(QStringLiteral("device.getUpdateInfo <Dongle "));
    }, 12)) << lines.joined().toStdString();
    const QString log = lines.joined();
    const QRegularExpression headset(QStringLiteral("device\\.getUpdateInfo <Headset %1 version=[^>]+> ").arg(QRegularExpression::escape(dialon->deviceName())) +
                                     QRegularExpression::escape(QStringLiteral(
                                         "{\"currentLatest\":false,\"url\":\"https://files.example/<1 segment>.bin\",\"versionName\":\"2.0.0\"}")));
    EXPECT_TRUE(headset.match(log).hasMatch()) << log.toStdString();
    for (const char* secret : {"u:p4ss", "p4ss", "Tok9q", "Sig7", "token="}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST_F(DeviceScreenTest, OnlyAKivo480TileOpensASettingsPage) {
    sim.plugKivo470(QStringLiteral("K470-TILE"));
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 1; }));
    auto* kivo470 = tile<DongleItem>(0);
    ASSERT_TRUE(kivo470);
    EXPECT_FALSE(kivo470->squareButton()->isVisibleTo(kivo470));
    click(kivo470->mainImageButton());
    EXPECT_EQ(detail(), nullptr);

    sim.plugKivo480(QStringLiteral("K480-TILE"));
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 2; }));
    DongleItem* kivo480 = nullptr;
    for (std::size_t i = 0; i < page->tiles().size(); ++i) {
        auto* t = tile<DongleItem>(int(i));
        if (t && t->dongle() && t->dongle()->isDongle480()) kivo480 = t;
    }
    ASSERT_TRUE(kivo480);
    EXPECT_TRUE(kivo480->squareButton()->isVisibleTo(kivo480));
    click(kivo480->squareButton());
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->dongle(), kivo480->dongle());
}

TEST_F(DeviceScreenTest, HeadsetTileShowsTheBatteryOnceRead) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    auto* headsetTile = tile<HeadsetItem>(0);
    ASSERT_TRUE(headsetTile);
    dialon->setBatteryLevel(-1);
    EXPECT_FALSE(headsetTile->battery()->isVisibleTo(headsetTile));
    dialon->setIsCharging(true);
    dialon->setBatteryLevel(40);
    EXPECT_TRUE(headsetTile->battery()->isVisibleTo(headsetTile)) << "shown without a reload";
    EXPECT_DOUBLE_EQ(headsetTile->battery()->level(), 40);
    EXPECT_TRUE(headsetTile->battery()->isCharging());
}

// Showing the page again refreshes the tiles it has: a device still listed keeps its tile.
TEST_F(DeviceScreenTest, ShowingThePageAgainKeepsTheTilesOfTheListedDevices) {
    auto dialon = bringUpJWNKTQ(true);
    ASSERT_TRUE(dialon);
    pump([this] { return page->reloadCount() >= 3; }, 3);
    ASSERT_EQ(page->tiles().size(), 2u);
    const QPointer<QWidget> first = page->tiles()[0];
    const QPointer<QWidget> second = page->tiles()[1];
    for (int visit = 0; visit < 3; ++visit) {
        const int reloads = page->reloadCount();
        page->hide();
        page->show();
        ASSERT_TRUE(pump([this, reloads] { return page->reloadCount() > reloads; }, 11)) << visit;
        ASSERT_EQ(page->tiles().size(), 2u);
        EXPECT_EQ(page->tiles()[0], first.data()) << visit;
        EXPECT_EQ(page->tiles()[1], second.data()) << visit;
        EXPECT_TRUE(first && first->isVisible());
    }
    EXPECT_TRUE(tile<HeadsetItem>(0));
    EXPECT_TRUE(tile<DongleItem>(1));
}

// How the tiles follow dongles and headsets that come, go and come again, on the simulated hardware
// and the fake clock. Each step: what happens; when it is done; the rows the page removes and
// inserts; the tiles shown at once (a device that changed place still in its old place, the
// departed tile gone and the arrived one in its row) and once the page has reloaded 0.3 s later.
TEST_F(DeviceScreenTest, TilesAnimateEachChangeAndTakeTheNewOrderWhenTheAnimationEnds) {
    // The older Kivo480 "D1", its Parlon3 in reach but not linked yet, and the newer "D2" alone.
    auto d1 = std::make_shared<SimDongle>(DongleType::Kivo480A, QStringLiteral("K480-D1"));
    auto d1Link = SimHeadsetLink::install(d1);
    d1Link->bluetoothConnected = false;
    d1Link->sppOpen = true;
    d1->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(false));
    auto d2 = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-D2"));
    auto d2Link = SimHeadsetLink::install(d2);
    d2Link->bluetoothConnected = false;
    d2Link->acceptSppConnect = false;

    // Counts the manager's dongle announcements, told after the page's, and keeps the log lines.
    struct Watch : DeviceManagerDelegate {
        int dongles = 0;
        QStringList logged;
        Watch() {
            DongleManager::shared().addDelegate(this);
            Logger::share().setStoreClosure([this](const LogEntity& e) { logged.append(e.content); });
        }
        ~Watch() override {
            stopLogging();
            if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
        }
        // The lines logged so far; none is added after (the log may be written from other threads).
        const QStringList& stopLogging() {
            Logger::share().setStoreClosure(nullptr);
            return logged;
        }
        void didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) override { ++dongles; }
        void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) override {}
        void didAddHeadset(const std::shared_ptr<Headset>&) override {}
        void didRemoveHeadset(const std::shared_ptr<Headset>&) override {}
    } watch;

    auto deviceOf = [](QWidget* tile) -> std::shared_ptr<DeviceProtocol> {
        if (auto* item = qobject_cast<DongleItem*>(tile)) return DongleDevice::asDevice(item->dongle());
        if (auto* item = qobject_cast<HeadsetItem*>(tile)) return item->headset();
        return nullptr;
    };
    auto nameOf = [&](const std::shared_ptr<DeviceProtocol>& device) {
        if (std::dynamic_pointer_cast<Headset>(device)) return std::string("H1");
        auto dongle = std::dynamic_pointer_cast<Dongle>(device);
        if (dongle && dongle->serialNumber() == d1->serialNumber()) return std::string("D1");
        if (dongle && dongle->serialNumber() == d2->serialNumber()) return std::string("D2");
        return std::string("?");
    };
    auto shown = [&] {
        std::vector<std::string> out;
        for (QWidget* t : page->tiles()) out.push_back(nameOf(deviceOf(t)));
        return out;
    };
    auto listed = [&] {
        std::vector<std::string> out;
        for (const auto& d : page->devices()) out.push_back(nameOf(d));
        return out;
    };
    using Names = std::vector<std::string>;
    std::weak_ptr<DeviceProtocol> firstD1;
    int announced = 0;

    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
        bool changes; // false: the page changes no tile
        std::vector<int> removed, inserted;
        Names atOnce, afterReload;
    };
    const Step steps[] = {
        {"D1 is plugged", [&] { sim.plug(d1); }, [&] { return listed() == Names{"D1"}; }, true, {}, {0}, {"D1"}, {"D1"}},
        {"the newer D2 is plugged",
         [&] {
             QTest::qSleep(5); // a later connection time than D1's
             sim.plug(d2);
         },
         [&] { return page->devices().size() == 2u; }, true, {}, {0}, {"D2", "D1"}, {"D2", "D1"}},
        // Only the headset's tile comes in; D1 stays behind D2 until the reload puts it behind its headset.
        {"D1's headset links", [&] { d1Link->pushBluetoothStatus(true); }, [&] { return page->devices().size() == 3u; }, true, {}, {0},
         {"H1", "D2", "D1"}, {"H1", "D1", "D2"}},
        // D2's protocol interface comes again and the manager announces D2 a second time.
        {"D2 is announced again",
         [&] {
             announced = watch.dongles;
             sim.unplugInterface(d2, false);
             sim.plugInterface(d2, false);
         },
         [&] { return watch.dongles > announced; }, false, {}, {}, {"H1", "D1", "D2"}, {"H1", "D1", "D2"}},
        // D1 goes back behind the newer D2 at the reload.
        {"the headset's link goes", [&] { d1Link->pushBluetoothStatus(false); }, [&] { return page->devices().size() == 2u; }, true, {0}, {},
         {"D1", "D2"}, {"D2", "D1"}},
        // Announced twice, D2 still had one tile: none is left behind.
        {"D2 is unplugged", [&] { sim.unplug(d2); }, [&] { return listed() == Names{"D1"}; }, true, {0}, {}, {"D1"}, {"D1"}},
        // Out and in again at once: the removal's reload runs before the new D1's tile comes in.
        {"D1 is replugged",
         [&] {
             firstD1 = page->devices().front();
             sim.replug(d1);
         },
         [&] { return page->devices().size() == 1u && page->devices().front() != firstD1.lock(); }, true, {}, {0}, {"D1"}, {"D1"}},
        {"D1 is unplugged", [&] { sim.unplug(d1); }, [&] { return page->devices().empty(); }, true, {0}, {}, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::vector<QPointer<QWidget>> tilesBefore(page->tiles().begin(), page->tiles().end());
        step.act();
        ASSERT_TRUE(advanceUntil(step.done, 15));
        EXPECT_EQ(page->tilesAnimating(), step.changes);
        if (step.changes) {
            EXPECT_EQ(page->lastRowChanges().removed, step.removed);
            EXPECT_EQ(page->lastRowChanges().inserted, step.inserted);
        } else {
            EXPECT_EQ(std::vector<QPointer<QWidget>>(page->tiles().begin(), page->tiles().end()), tilesBefore);
        }
        EXPECT_EQ(shown(), step.atOnce);
        const int reloads = page->reloadCount();
        advance(0.35);
        EXPECT_FALSE(page->tilesAnimating());
        if (step.changes) {
            EXPECT_GT(page->reloadCount(), reloads) << "the page reloads when the animation ends";
        }
        EXPECT_EQ(listed(), step.afterReload);
        EXPECT_EQ(shown(), step.afterReload);
        // What the user sees: one tile per listed device, in its row, and nothing else in the view.
        ASSERT_EQ(page->tiles().size(), page->devices().size());
        for (std::size_t i = 0; i < page->tiles().size(); ++i) {
            QWidget* t = page->tiles()[i];
            EXPECT_EQ(deviceOf(t), page->devices()[i]);
            EXPECT_TRUE(t->isVisible());
            EXPECT_EQ(t->graphicsEffect(), nullptr) << "fully shown";
            // Rows read left to right, top to bottom, without overlap.
            if (i > 0) {
                const QRect before = page->tiles()[i - 1]->geometry();
                EXPECT_TRUE(t->y() > before.bottom() || (t->y() == before.y() && t->x() > before.right())) << i;
            }
        }
        int visibleChildren = 0;
        for (QWidget* child : page->collectionView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) visibleChildren += child->isVisible();
        EXPECT_EQ(visibleChildren, int(page->tiles().size())) << "no departed tile, nor its picture, stays";
        EXPECT_EQ(page->noDevicesView()->isVisible(), page->devices().empty());
    }
    for (const QString& line : watch.stopLogging()) {
        EXPECT_FALSE(line.contains(QStringLiteral("没有有效的行可以删除")) || line.contains(QStringLiteral("没有有效的行可以插入"))) << line.toStdString();
    }
}
