#include "Controller/Device/DeviceScreenFixture.h"

#include "Components/NoDevicesView.h"
#include "Controller/Device/View/DongleItem.h"
#include "Controller/Device/View/HeadsetItem.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Updates/UpdateStartFlow.h"
#include "common/GlobalVar.h"
#include "common/OVRegionModel.h"

#include <QPointer>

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
