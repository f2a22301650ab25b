// The pairing page and its cards on the simulated hardware: which cards and rows it shows, the row
// button rules, delete, the multipoint switch and its explanation, the add link, the busy state,
// and a screenshot of each state.
#include "Controller/Pairing/PairingTestFixture.h"

#include "Components/NoDevicesView.h"
#include "Components/PairingBlankView.h"
#include "Components/PopoverTipView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Extensions/ViewPopup.h"

#include <QEnterEvent>
#include <QLabel>

namespace {
const QString A = QStringLiteral("AA0000000001");
const QString B = QStringLiteral("BB0000000002");
const QString C = QStringLiteral("CC0000000003");
QByteArray bytes(const QString& address) { return QByteArray::fromHex(address.toLatin1()); }
} // namespace

TEST_F(PairingTest, WithoutDonglesThePageShowsItsEmptyState) {
    openPage();
    EXPECT_TRUE(page->devices().empty());
    EXPECT_TRUE(page->cards().empty());
    EXPECT_TRUE(page->blankView()->isVisible());
    EXPECT_EQ(page->blankView()->textField()->text(), QStringLiteral("Connect your device and get started"));
    shot(QStringLiteral("page_empty"));
}

TEST_F(PairingTest, Kivo470WithParlon2ListsTheHeadsetAboveItsDongleWithoutButtons) {
    auto parlon2 = bringUpKivo470Parlon2({{bytes(A), true, QStringLiteral("Phone A")}, {bytes(B), false, QString()}});
    ASSERT_TRUE(parlon2);
    openPage();
    ASSERT_EQ(page->devices().size(), 2u);
    EXPECT_EQ(page->devices()[0], std::static_pointer_cast<DeviceProtocol>(parlon2));
    auto kivo = model<Dongle470>();
    EXPECT_EQ(page->devices()[1], DongleDevice::asDevice(kivo));
    // The cards slide open to their heights.
    EXPECT_TRUE(TestUtil::waitUntil([&] { return card(parlon2)->height() == NewPairingController::kHeadsetRowHeight; }));
    EXPECT_TRUE(TestUtil::waitUntil([&] { return card(page->devices()[1])->height() == NewPairingController::kDongleRowHeight; }));
    EXPECT_FALSE(page->blankView()->isVisible());
    // A Parlon2 behind a Kivo470: no multipoint row, no add link; its history still listed.
    auto* headsetCard = card(parlon2);
    EXPECT_FALSE(headsetCard->switchTitleView()->isVisible());
    EXPECT_FALSE(headsetCard->addAvailableDevice()->isVisible());
    ASSERT_EQ(HistoryRows::count(headsetCard), 2);
    EXPECT_EQ(row(parlon2, B).name(), QStringLiteral("Unknown device"));
    EXPECT_EQ(row(parlon2, A).status(), QStringLiteral("Connected"));
    EXPECT_EQ(row(parlon2, B).status(), QStringLiteral("Not Connected"));
    // The Kivo470's own rows never show a button.
    auto* dongleCard = card(page->devices()[1]);
    EXPECT_FALSE(dongleCard->switchTitleView()->isVisible());
    EXPECT_FALSE(dongleCard->addAvailableDevice()->isVisible());
    for (const HistoryRow& r : HistoryRows::all(dongleCard)) {
        EXPECT_TRUE(r.actions().isEmpty()) << r.name().toStdString();
        EXPECT_FALSE(r.look().switchShown);
        EXPECT_FALSE(r.look().deleteShown);
    }
    shot(QStringLiteral("page_kivo470_parlon2"));
}

TEST_F(PairingTest, RowButtonRules) {
    // Dialon on a Kivo480: the dongle's own connected entry has no buttons, the others do; a
    // connected entry has no delete.
    const QString own = QStringLiteral("A1B2C3D4E5F6");
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(own), true, QStringLiteral("Kivo480")},
                                       {1, bytes(A), true, QStringLiteral("Phone A")},
                                       {2, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(dialon);
    openPage();
    auto kivo = model<Dongle480>();
    kivo->bluetoothAddress();
    advance(0.5);
    ASSERT_TRUE(kivo->bluetoothAddress());
    card(dialon)->updateHistoryList(true);
    advance(1);
    struct Case {
        QString address;
        bool switchShown, deleteShown, isOn;
    } cases[] = {
        {own, false, false, true},
        {A, true, false, true},
        {B, true, true, false},
    };
    for (const auto& c : cases) {
        const HistoryRow r = row(dialon, c.address);
        ASSERT_TRUE(r) << c.address.toStdString();
        // Connect or Disconnect after the entry's state, each the entry's own action.
        EXPECT_EQ(r.offers(c.isOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect")), c.switchShown) << c.address.toStdString();
        EXPECT_FALSE(r.offers(c.isOn ? QStringLiteral("Connect") : QStringLiteral("Disconnect"))) << c.address.toStdString();
        EXPECT_EQ(r.offers(QStringLiteral("Delete")), c.deleteShown) << c.address.toStdString();
        // The buttons appear only while the pointer is over the row.
        EXPECT_FALSE(r.showsButtons());
    }
    const HistoryRow r = row(dialon, B);
    r.hover();
    EXPECT_TRUE(r.showsButtons());
    QTest::mouseMove(card(dialon)->devicePic(), QPoint(5, 5));
    TestUtil::processEvents();
    EXPECT_FALSE(r.showsButtons());

    // With multipoint off, the headset's rows cannot switch.
    sim3->multipoint = false;
    dialon->setMultipointPairingState(false);
    page->reloadData();
    advance(1);
    // (drawn, but disabled: no action of the entry)
    EXPECT_TRUE(row(dialon, B).look().switchShown);
    EXPECT_FALSE(row(dialon, B).offers(QStringLiteral("Connect")));
    // The Kivo480's own history (the Dialon connected): switch shown, delete only when not connected.
    auto kivoDevice = DongleDevice::asDevice(kivo);
    ASSERT_GT(HistoryRows::count(card(kivoDevice)), 0);
    for (const HistoryRow& kr : HistoryRows::all(card(kivoDevice))) {
        const bool connected = kr.status() == QStringLiteral("Connected");
        EXPECT_TRUE(kr.offers(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"))) << kr.name().toStdString();
        EXPECT_EQ(kr.offers(QStringLiteral("Delete")), !connected) << kr.name().toStdString();
    }
    // The same address in two histories gives two busy keys.
    const auto dongleEntry = card(kivoDevice)->historyModel()->entryAt(0);
    EXPECT_EQ(PairedDeviceListCell::onlyKey(kivoDevice, dongleEntry), dongleEntry->bluetoothAddress + kivo->serialNumber());
    EXPECT_EQ(PairedDeviceListCell::onlyKey(dialon, card(dialon)->historyModel()->entryAt(row(dialon, B).place())),
              B + dialon->bluetoothAddress());
    shot(QStringLiteral("page_kivo480_dialon"));
}

TEST_F(PairingTest, DeletingAKivo480EntryAsksFirstAndTheEntryStaysGone) {
    auto kivo = bringUpKivo480({{0, false, bytes(A), QStringLiteral("Phone A")}, {1, false, bytes(B), QStringLiteral("Laptop B")}});
    ASSERT_TRUE(kivo);
    openPage();
    ASSERT_EQ(HistoryRows::count(card(kivo)), 2);
    // Cancel sends nothing.
    dongleSim->clearRecords();
    ASSERT_TRUE(row(kivo, A).press(QStringLiteral("delete")));
    ASSERT_TRUE(popover());
    shot(QStringLiteral("popover_delete"), popover());
    click(PairingPopover::confirmView(popover())->cancelButton());
    advance(0.5);
    auto deletes = [this] {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == 14;
        return n;
    };
    EXPECT_EQ(deletes(), 0);
    EXPECT_EQ(popover(), nullptr);
    // Confirm deletes; the dongle goes on listing the entry for two more reads.
    link->deleteStillListed = 2;
    ASSERT_TRUE(row(kivo, A).press(QStringLiteral("delete")));
    confirmPopover();
    advance(0.5);
    EXPECT_EQ(deletes(), 1);
    EXPECT_EQ(dongleSim->dongleRequests().back().value, bytes(A) + hex("0000"));
    EXPECT_FALSE(row(kivo, A));
    ASSERT_EQ(HistoryRows::count(card(kivo)), 1);
    // The next refreshes do not bring it back.
    for (int i = 0; i < 3; ++i) {
        card(kivo)->updateHistoryList(true);
        advance(1);
        EXPECT_FALSE(row(kivo, A)) << "refresh " << i;
    }
    // A refused delete keeps the row.
    link->refuseDelete = true;
    ASSERT_TRUE(row(kivo, B).press(QStringLiteral("delete")));
    confirmPopover();
    advance(0.5);
    EXPECT_TRUE(row(kivo, B));
}

TEST_F(PairingTest, DeletingAHeadsetEntryRemovesItAndRefetches) {
    auto parlon3 = bringUpJWNKTQ(false, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(parlon3);
    openPage();
    ASSERT_EQ(HistoryRows::count(card(parlon3)), 1);
    sim3->seen.clear();
    ASSERT_TRUE(row(parlon3, B).press(QStringLiteral("delete")));
    confirmPopover();
    advance(1);
    bool deleted = false, refetched = false;
    for (const auto& s : sim3->seen) {
        if (s.tag1 == 1 && s.tag2 == 9) deleted = s.value.left(6) == bytes(B);
        if (deleted && s.tag1 == 2 && s.tag2 == 4) refetched = true;
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(refetched);
    EXPECT_EQ(HistoryRows::count(card(parlon3)), 0);
    EXPECT_TRUE(card(parlon3)->noDeviceView()->isVisible());
    EXPECT_EQ(card(parlon3)->pairedDeviceListBgView()->height(), 84);
}

TEST_F(PairingTest, MultipointSwitchTurnsOnAndExplainsItself) {
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(A), true, QStringLiteral("Phone A")}}, false);
    ASSERT_TRUE(dialon);
    openPage();
    auto* c = card(dialon);
    ASSERT_TRUE(c->switchTitleView()->isVisible());
    EXPECT_FALSE(c->titleSwitch()->isOn());
    EXPECT_FALSE(c->addAvailableDevice()->isEnabled());
    sim3->seen.clear();
    click(c->titleSwitch());
    advance(1);
    EXPECT_FALSE(c->titleProgressing());
    EXPECT_TRUE(c->titleSwitch()->isOn());
    EXPECT_TRUE(dialon->multipointPairingState());
    EXPECT_TRUE(c->addAvailableDevice()->isEnabled());
    EXPECT_TRUE(std::any_of(sim3->seen.begin(), sim3->seen.end(), [](const auto& s) { return s.tag1 == 1 && s.tag2 == 17; }));

    // The explanation shows over the page's parent, with the Dialon's picture.
    click(c->titleButton());
    auto* alert = window->findChild<MultipointPairingAlert*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->imageName(), QStringLiteral("pairing_img_multipoint_ktq"));
    EXPECT_EQ(alert->titleLab()->text(), QStringLiteral("What is multiPoint pairing?"));
    shot(QStringLiteral("multipoint_explanation"));
    QPointer<MultipointPairingAlert> shown = alert;
    click(alert->okBtn());
    advance(0.5);
    EXPECT_TRUE(!shown || !shown->isVisible());
}

// A multipoint change the headset does not answer ends after 10 s: the switch comes back showing
// the state last known, with a tip.
TEST_F(PairingTest, MultipointChangeWithoutReplyEndsWithAMessage) {
    const struct {
        const char* what;
        int kind;   // 0 a Parlon3, 1 a Dialon, 2 a Parlon2
        bool wasOn;
    } cases[] = {
        {"a Parlon3 turned on", 0, false},
        {"a Dialon turned off", 1, true},
        {"a Parlon2 turned on", 2, false},
    };
    openPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Headset> headset;
        if (c.kind == 2) {
            headset = bringUpParlon2({}, c.wasOn);
            ASSERT_TRUE(headset);
            sim2->silentTags.push_back(0x700E);
        } else {
            headset = bringUpJWNKTQ(c.kind == 1, {}, c.wasOn);
            ASSERT_TRUE(headset);
            sim3->silent.insert({1, c.wasOn ? 16u : 17u});
        }
        advance(1);
        auto* card = this->card(headset);
        ASSERT_TRUE(card);
        ASSERT_EQ(card->titleSwitch()->isOn(), c.wasOn);
        click(card->titleSwitch());
        // The switch reports its change once its knob has moved (0.3 s); the spinner takes its place.
        advance(1);
        EXPECT_TRUE(card->titleProgressing());
        EXPECT_FALSE(card->titleSwitch()->isVisible());
        EXPECT_TRUE(card->titleIndicator()->isVisible());
        advance(NewPairingDeviceCell::kMultipointReplySeconds - 2);
        EXPECT_TRUE(card->titleProgressing());
        advance(2);
        EXPECT_FALSE(card->titleProgressing());
        EXPECT_EQ(card->titleSwitch()->isOn(), c.wasOn);
        EXPECT_TRUE(card->titleSwitch()->isVisible());
        auto* tip = PairingPopover::tipView(popover());
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->text(), QStringLiteral("The headset did not respond. Please try again."));
        advance(5);
        EXPECT_EQ(card->titleSwitch()->isOn(), c.wasOn);
        EXPECT_EQ(headset->multipointPairingState(), c.wasOn);
        closeSheets();
        sim.unplug(dongleSim);
        ASSERT_TRUE(advanceUntil([this] { return page->devices().empty(); }));
    }
}

TEST_F(PairingTest, Parlon2WithTwoConnectedAsksBeforeTurningMultipointOff) {
    auto parlon2 = bringUpParlon2({{bytes(A), true, QStringLiteral("Phone A")}, {bytes(C), true, QStringLiteral("Tablet C")}});
    ASSERT_TRUE(parlon2);
    openPage();
    auto* c = card(parlon2);
    ASSERT_TRUE(c->titleSwitch()->isOn());
    EXPECT_TRUE(c->titleSwitch()->isNeedForSure);
    // Two devices connected: the add link is disabled and says why.
    EXPECT_FALSE(c->addAvailableDevice()->isEnabled());
    c->addAvailableDevice()->mouseEntered();
    advance(0.2);
    auto* tip = PairingPopover::tipView(c->addAvailableDeviceTipPopover());
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("Please disconnect before adding new devices."));
    c->addAvailableDevice()->mouseExited();
    EXPECT_FALSE(c->addAvailableDeviceTipPopover() && c->addAvailableDeviceTipPopover()->isVisible());
    click(c->titleSwitch());
    ASSERT_TRUE(popover());
    auto* confirm = PairingPopover::confirmView(popover());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLab()->text(), QStringLiteral("The currently connected device will be disconnected. Do you want to proceed?"));
    shot(QStringLiteral("popover_multipoint_confirm"), popover());
    click(confirm->deleteButton());
    advance(1);
    EXPECT_FALSE(c->titleSwitch()->isOn());
    EXPECT_FALSE(parlon2->multipointPairingState());
    EXPECT_FALSE(sim2->multipoint);
}

TEST_F(PairingTest, TheMultipointSwitchSharesTheFastClickGuardOfEverySwitch) {
    // The card's switch and any other switch of the application (here one on another screen) share
    // one guard: the card's switch clicked within 0.5 s of the other is refused and sends nothing;
    // clicked once the guard has passed, it acts.
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(A), true, QStringLiteral("Phone A")}}, false);
    ASSERT_TRUE(dialon);
    openPage();
    auto* c = card(dialon);
    ASSERT_FALSE(c->titleSwitch()->isOn());
    QWidget elsewhere;
    elsewhere.resize(100, 40);
    auto* other = new MacToggle(16, &elsewhere);
    elsewhere.show();
    sim3->seen.clear();
    const auto multipointSent = [this] {
        return std::any_of(sim3->seen.begin(), sim3->seen.end(), [](const auto& s) { return s.tag1 == 1 && s.tag2 == 17; });
    };
    click(other);
    ASSERT_TRUE(other->isOn());
    advance(0.3);
    click(c->titleSwitch());
    advance(1);
    EXPECT_FALSE(c->titleSwitch()->isOn());
    EXPECT_FALSE(dialon->multipointPairingState());
    EXPECT_FALSE(multipointSent());
    // 1.3 s after the other switch's click: the guard has passed.
    click(c->titleSwitch());
    advance(1);
    EXPECT_TRUE(c->titleSwitch()->isOn());
    EXPECT_TRUE(dialon->multipointPairingState());
    EXPECT_TRUE(multipointSent());
}

TEST_F(PairingTest, AddLinkGuards) {
    // Multipoint off: disabled, with the explanation on hover.
    auto parlon3 = bringUpJWNKTQ(false, {}, false);
    ASSERT_TRUE(parlon3);
    openPage();
    auto* c = card(parlon3);
    EXPECT_FALSE(c->addAvailableDevice()->isEnabled());
    c->addAvailableDevice()->mouseEntered();
    advance(0.2);
    ASSERT_TRUE(PairingPopover::tipView(c->addAvailableDeviceTipPopover()));
    EXPECT_EQ(PairingPopover::tipView(c->addAvailableDeviceTipPopover())->text(),
              QStringLiteral("Please enable dual-device connection before connecting a new device"));
    shot(QStringLiteral("popover_add_link_tip"), c->addAvailableDeviceTipPopover());
    c->addAvailableDevice()->mouseExited();
    // During a call (the dongle's mode says so) the link explains instead of opening the sheet.
    parlon3->setMultipointPairingState(true);
    sim3->multipoint = true;
    page->reloadData();
    advance(1);
    ASSERT_TRUE(c->addAvailableDevice()->isEnabled());
    dongleSim->currentMode = 0x01;
    click(c->addAvailableDevice());
    advance(0.5);
    ASSERT_TRUE(PairingPopover::tipView(popover()));
    EXPECT_EQ(PairingPopover::tipView(popover())->text(), QStringLiteral("Connection to a second device is not supported during a call."));
    EXPECT_EQ(page->presentedSheet(), nullptr);
    closeSheets();
}

TEST_F(PairingTest, DialonConnectDuringACallSendsNothing) {
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(dialon);
    openPage();
    sim3->calling = true;
    sim3->seen.clear();
    ASSERT_TRUE(row(dialon, B).press(QStringLiteral("connect")));
    advance(1);
    auto* m = message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->errorType(), CallErrorType::callFailed);
    EXPECT_FALSE(m->mainTitleLabel()->isVisible());
    EXPECT_EQ(m->titleContent()->text(), QStringLiteral("This action is not supported during a call. Please try again later."));
    shot(QStringLiteral("message_call_failed"), m);
    for (const auto& s : sim3->seen) EXPECT_FALSE(s.tag1 == 1 && (s.tag2 == 11 || s.tag2 == 12));
    EXPECT_TRUE(row(dialon, B).offers(QStringLiteral("Connect")));
    EXPECT_FALSE(row(dialon, B).busy());
    EXPECT_FALSE(page->isLoading());
}

TEST_F(PairingTest, SilentCallCheckEndsWithTheConnectionMessage) {
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(dialon);
    openPage();
    sim3->silent.insert({2, 30});
    ASSERT_TRUE(row(dialon, B).press(QStringLiteral("connect")));
    advance(9);
    EXPECT_TRUE(row(dialon, B).busy());
    advance(2);
    ASSERT_TRUE(message());
    EXPECT_EQ(message()->errorType(), CallErrorType::connectionFailed);
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(row(dialon, B).busy());
    shot(QStringLiteral("message_connection_failed"), message());
}

TEST_F(PairingTest, BusyPageResetDoesNotCutARunningParlon2WaitShort) {
    auto parlon2 = bringUpParlon2({{bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(parlon2);
    openPage();
    sim2->silentLinkChanges = true;
    ASSERT_TRUE(row(parlon2, B).press(QStringLiteral("connect")));
    advance(0.5);
    shot(QStringLiteral("page_busy_row"));
    EXPECT_EQ(row(parlon2, B).status(), QStringLiteral("Connecting"));
    // Two 10 s ticks pass while the 15 s wait runs: the busy state and the row's spinner stay.
    advance(13);
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(row(parlon2, B).busy());
    EXPECT_TRUE(card(parlon2)->hasRunningOperation());
    advance(3);
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(row(parlon2, B).busy());
    ASSERT_TRUE(message());
    EXPECT_EQ(message()->errorType(), CallErrorType::connectionFailed);
}

TEST_F(PairingTest, ABusyStateLeftBehindIsClearedAfterTenSeconds) {
    auto parlon3 = bringUpJWNKTQ(false, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(parlon3);
    openPage();
    // A busy mark with no operation behind it (as a card whose operation was lost would leave).
    page->setIsLoading(true);
    PairedDeviceListCell::updateLoadingState(QStringLiteral("stale"), true);
    page->reloadData();
    advance(9);
    EXPECT_TRUE(page->isLoading());
    advance(12);
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(PairedDeviceListCell::loadingConfig().isEmpty());
    EXPECT_TRUE(row(parlon3, B).offers(QStringLiteral("Connect")));
}

TEST_F(PairingTest, CardsFollowHeadsetsAndDongles) {
    auto dialon = bringUpJWNKTQ(true, {});
    ASSERT_TRUE(dialon);
    openPage();
    ASSERT_EQ(page->devices().size(), 2u);
    auto kivo = DongleDevice::asDevice(model<Dongle480>());
    // The headset's link goes: its card leaves, the dongle's entry for it is marked disconnected.
    link->pushBluetoothStatus(false);
    ASSERT_TRUE(advanceUntil([this] { return page->devices().size() == 1u; }));
    EXPECT_EQ(page->devices().front(), kivo);
    EXPECT_EQ(card(dialon), nullptr);
    // The dongle goes: the page is empty again.
    sim.unplug(dongleSim);
    ASSERT_TRUE(advanceUntil([this] { return page->devices().empty(); }));
    EXPECT_TRUE(page->blankView()->isVisible());
}

TEST_F(PairingTest, RefreshRunsOnlyWhileShown) {
    auto parlon3 = bringUpJWNKTQ(false, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(parlon3);
    openPage();
    EXPECT_TRUE(page->refreshTimerRunning());
    // A history change shows within two ticks (a history read less than 7 s before a tick is not
    // read again at that tick).
    sim3->history.push_back({1, bytes(C), false, QStringLiteral("Tablet C")});
    advance(21);
    EXPECT_TRUE(row(parlon3, C));
    page->hide();
    EXPECT_FALSE(page->refreshTimerRunning());
    sim3->seen.clear();
    advance(25);
    EXPECT_FALSE(std::any_of(sim3->seen.begin(), sim3->seen.end(), [](const auto& s) { return s.tag1 == 2 && s.tag2 == 4; }));
}

TEST_F(PairingTest, OneDataLinkAlertAtATime) {
    openPage();
    EXPECT_TRUE(ConnectSppErrorAlert::present(page));
    EXPECT_FALSE(ConnectSppErrorAlert::present(page));
    auto* alert = sheet<ConnectSppErrorAlert>();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(ConnectSppErrorAlert::isShown());
    shot(QStringLiteral("alert_data_link"), alert);
    click(alert->closeButton());
    EXPECT_FALSE(ConnectSppErrorAlert::isShown());
    EXPECT_TRUE(ConnectSppErrorAlert::present(page));
    EXPECT_FALSE(ConnectSppErrorAlert::present(nullptr));
}

TEST_F(PairingTest, ACallCheckAnsweredAfterThePageHasGoneSendsNothing) {
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(dialon);
    openPage();
    sim3->replyDelays[{2, 30}] = 2000;
    sim3->seen.clear();
    ASSERT_TRUE(row(dialon, B).press(QStringLiteral("connect")));
    advance(0.5);
    delete window;
    window = nullptr;
    page = nullptr;
    advance(3);
    EXPECT_TRUE(std::any_of(sim3->seen.begin(), sim3->seen.end(), [](const auto& s) { return s.tag1 == 2 && s.tag2 == 30; }));
    EXPECT_FALSE(std::any_of(sim3->seen.begin(), sim3->seen.end(), [](const auto& s) { return s.tag1 == 1 && s.tag2 == 11; }));
}
