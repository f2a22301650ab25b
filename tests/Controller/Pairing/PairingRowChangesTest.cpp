// How the pairing page's table follows dongles and headsets that come and go, on the simulated
// hardware and the fake clock: which rows slide out and in, which cards stay in their old rows
// until the table reloads 0.3 s later, and which cards are kept (moved) rather than made anew.
#include "Controller/Pairing/PairingTestFixture.h"

#include "Components/NoDevicesView.h"
#include "Stability/Logger.h"

#include <QTest>
#include <functional>
#include <map>
#include <string>

namespace {

// The log lines written while it lives.
struct LogLines {
    QStringList lines;
    LogLines() { Logger::share().setStoreClosure([this](const LogEntity& e) { lines.append(e.content); }); }
    ~LogLines() { Logger::share().setStoreClosure(nullptr); }
    bool any(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&text](const QString& l) { return l.contains(text); });
    }
};

const QString kNoRowToRemove = QStringLiteral("没有有效的行可以删除");
const QString kNoRowToInsert = QStringLiteral("没有有效的行可以插入");

} // namespace

class PairingRowChangesTest : public PairingTest {
protected:
    // The older Kivo480 "D1", whose Parlon3 is in reach but not linked yet, and the page on it.
    void openWithD1() {
        d1Sim = std::make_shared<SimDongle>(DongleType::Kivo480A, QStringLiteral("K480-d1"));
        d1Link = SimHeadsetLink::install(d1Sim);
        d1Link->bluetoothConnected = false;
        d1Link->sppOpen = true;
        d1Sim->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(false));
        sim.plug(d1Sim);
        ASSERT_TRUE(advanceUntil([this] { return dongle(d1Sim) != nullptr; }));
        advance(2);
        openPage();
        ASSERT_EQ(page->devices().size(), 1u);
        named["D1"] = dongle(d1Sim);
        cardsOf["D1"] = card(named["D1"]);
    }
    // A second, newer Kivo480 "D2" without a headset.
    void plugD2() {
        QTest::qSleep(5); // a later connection time than D1's
        d2Sim = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-d2"));
        d2Link = SimHeadsetLink::install(d2Sim);
        d2Link->bluetoothConnected = false;
        d2Link->acceptSppConnect = false;
        sim.plug(d2Sim);
    }

    std::shared_ptr<DeviceProtocol> dongle(const std::shared_ptr<SimDongle>& simulated) const {
        for (const auto& d : DongleManager::shared().getConnectedDongles())
            if (d->serialNumber() == simulated->serialNumber()) return DongleDevice::asDevice(d);
        return nullptr;
    }
    // The names of the shown cards, top to bottom ("?" for a card of no named device).
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (NewPairingDeviceCell* c : page->shownCards()) {
            std::string name = "?";
            for (const auto& [n, device] : named)
                if (device && c->deviceModel() == device) name = n;
            out.push_back(name);
        }
        return out;
    }

    std::shared_ptr<SimDongle> d1Sim, d2Sim;
    std::shared_ptr<SimHeadsetLink> d1Link, d2Link;
    std::map<std::string, std::shared_ptr<DeviceProtocol>> named;
    std::map<std::string, NewPairingDeviceCell*> cardsOf;
};

// Each step: what happens, the rows that slide out and in, the cards shown at once (a device that
// moved still in its old row) and after the reload.
TEST_F(PairingRowChangesTest, DevicesComingAndGoingSlideTheirRowsAndTheRestMoveAtTheReload) {
    openWithD1();
    ASSERT_FALSE(HasFatalFailure());
    LogLines log;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::size_t devices;
        std::vector<int> removed, inserted;
        std::vector<std::string> atOnce, afterReload;
    };
    const Step steps[] = {
        {"a second, newer dongle", [this] { plugD2(); }, 2, {}, {0}, {"D2", "D1"}, {"D2", "D1"}},
        // The headset comes first with its dongle above the other dongle: only its row slides in,
        // D1's card stays below D2's until the reload.
        {"D1's headset links", [this] { d1Link->pushBluetoothStatus(true); }, 3, {}, {0}, {"H1", "D2", "D1"}, {"H1", "D1", "D2"}},
        // Its dongle goes back behind the newer D2, at the reload.
        {"the headset's link goes", [this] { d1Link->pushBluetoothStatus(false); }, 2, {0}, {}, {"D1", "D2"}, {"D2", "D1"}},
        {"D2 is unplugged", [this] { sim.unplug(d2Sim); }, 1, {0}, {}, {"D1"}, {"D1"}},
        {"D1 is unplugged", [this] { sim.unplug(d1Sim); }, 0, {0}, {}, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(advanceUntil([&] { return page->devices().size() == step.devices; }, 15));
        if (d2Sim && !named.count("D2")) named["D2"] = dongle(d2Sim);
        if (step.devices == 3u) named["H1"] = page->devices().front();
        EXPECT_EQ(page->lastRemovedRows(), step.removed);
        EXPECT_EQ(page->lastInsertedRows(), step.inserted);
        EXPECT_EQ(shown(), step.atOnce);
        // The cards of the devices that stay are the ones they had: moved, not made anew.
        for (const auto& [name, c] : cardsOf) {
            if (named[name] && page->cardFor(named[name])) {
                EXPECT_EQ(page->cardFor(named[name]), c) << name;
            }
        }
        advance(0.35);
        EXPECT_EQ(shown(), step.afterReload);
        EXPECT_FALSE(page->rowsSliding());
        EXPECT_EQ(page->cards(), page->shownCards());
        for (const auto& [name, device] : named) {
            if (device && page->cardFor(device)) cardsOf[name] = page->cardFor(device);
        }
        // Every card shows its own device, at its full height, in the list order.
        for (std::size_t i = 0; i < page->devices().size(); ++i) {
            auto* c = page->shownCards()[i];
            EXPECT_EQ(c->deviceModel(), page->devices()[i]);
            EXPECT_EQ(c->height(), NewPairingController::heightOfRow(*page->devices()[i]));
            EXPECT_TRUE(c->isVisible());
        }
        // Departed devices are let go.
        for (auto it = named.begin(); it != named.end();) {
            const bool listed = std::find(page->devices().begin(), page->devices().end(), it->second) != page->devices().end();
            it = listed ? std::next(it) : named.erase(it);
        }
    }
    EXPECT_TRUE(page->blankView()->isVisible());
    EXPECT_FALSE(log.any(kNoRowToRemove));
    EXPECT_FALSE(log.any(kNoRowToInsert));
}

// A device that goes while the rows of the last change still slide is taken out of the table as it
// is after that change's reload: its own row slides out, not the row that held it before.
TEST_F(PairingRowChangesTest, AChangeDuringTheLastOnesSlideRemovesTheRightRow) {
    openWithD1();
    ASSERT_FALSE(HasFatalFailure());
    plugD2();
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 2u; }));
    advance(0.35);
    named["D2"] = dongle(d2Sim);
    NewPairingDeviceCell* d1Card = card(named["D1"]);
    ASSERT_TRUE(d1Card);

    d1Link->pushBluetoothStatus(true);
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 3u; }, 15));
    named["H1"] = page->devices().front();
    // Still before the reload: D1's card in D2's old row below.
    ASSERT_EQ(shown(), (std::vector<std::string>{"H1", "D2", "D1"}));
    sim.unplug(d2Sim);
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 2u; }, 0.2));
    EXPECT_EQ(page->lastRemovedRows(), std::vector<int>{2});
    EXPECT_EQ(shown(), (std::vector<std::string>{"H1", "D1"}));
    EXPECT_EQ(card(named["D1"]), d1Card);
    advance(0.35);
    EXPECT_EQ(shown(), (std::vector<std::string>{"H1", "D1"}));
    EXPECT_EQ(card(named["D1"]), d1Card);
}

// The dongle manager announcing a listed dongle again changes no row and makes no second card.
TEST_F(PairingRowChangesTest, AListedDeviceAnnouncedAgainKeepsItsOneCard) {
    openWithD1();
    ASSERT_FALSE(HasFatalFailure());
    LogLines log;
    auto kivo = DongleManager::shared().getConnectedDongles().front();
    page->didAddDongle(DongleManager::shared().getConnectedDongles(), kivo);
    advance(0.35);
    EXPECT_EQ(page->devices().size(), 1u);
    EXPECT_EQ(shown(), std::vector<std::string>{"D1"});
    EXPECT_EQ(page->cardFor(named["D1"]), cardsOf["D1"]);
    // A device that is not listed going away changes nothing either.
    page->didRemoveHeadset(nullptr);
    EXPECT_EQ(shown(), std::vector<std::string>{"D1"});
    EXPECT_FALSE(log.any(kNoRowToRemove));
    EXPECT_FALSE(log.any(kNoRowToInsert));
}
