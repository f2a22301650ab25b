// The second-device sheet on the simulated headsets: pairing mode in and out, the end on a second
// device, the 180 s limit on the fake clock, and nothing left running after it closes.
#include "Controller/Pairing/PairingTestFixture.h"

#include "Components/StateButton.h"
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"

#include <QLabel>

namespace {
// Twelve hex digits each. The text form is what row() looks up, while bytes() gives the raw form
// that goes into the simulated headset's device list.
const QString A = QStringLiteral("AA0000000001");
const QString B = QStringLiteral("BB0000000002");
// Two hex digits make one byte, so A becomes the six bytes AA 00 00 00 00 01.
QByteArray bytes(const QString& address) { return QByteArray::fromHex(address.toLatin1()); }

// Counts the recorded requests whose two tags both match. The cast to int lets the result be
// compared with plain integer literals without a signed/unsigned mismatch.
int count(const std::vector<SimHeadsetJWNKTQ::Seen>& seen, quint32 tag1, quint32 tag2) {
    return int(std::count_if(seen.begin(), seen.end(), [&](const auto& s) { return s.tag1 == tag1 && s.tag2 == tag2; }));
}
} // namespace

class SecondDeviceTest : public PairingTest {
protected:
    // Opens the sheet by clicking the add-device control on the headset's card. The result is null
    // if no sheet appeared, so callers assert on it before use. The 0.3 s spent here counts
    // towards the sheet's poll and limit times.
    ConnectSecondDeviceAlert* openFrom(const std::shared_ptr<DeviceProtocol>& headset) {
        click(card(headset)->addAvailableDevice());
        advance(0.3);
        // Only the sheet's own requests from here on: the page stops its refresh while hidden.
        page->hide();
        return sheet<ConnectSecondDeviceAlert>();
    }
};

TEST_F(SecondDeviceTest, DialonClosesOnAReportedConnection) {
    auto dialon = bringUpJWNKTQ(true, {{0, bytes(A), true, QStringLiteral("Phone A")}});
    ASSERT_TRUE(dialon);
    openPage();
    // Opening the page may already have sent requests, so the record is emptied to make the exact
    // counts below cover the sheet alone.
    sim3->seen.clear();
    ConnectSecondDeviceAlert* s = openFrom(dialon);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLab()->text(), QStringLiteral("Connect to a second device"));
    shot(QStringLiteral("second_device_sheet"), s);
    EXPECT_EQ(count(sim3->seen, 1, 29), 1);
    EXPECT_TRUE(s->isListening());
    // A device going away does not end it.
    SimHeadsetJWNKTQ::pushLink(*dongleSim, bytes(B), false, "Laptop B");
    advance(0.5);
    EXPECT_NE(sheet<ConnectSecondDeviceAlert>(), nullptr);
    EXPECT_EQ(count(sim3->seen, 1, 35), 0);
    // The new device connects: the headset leaves pairing mode and the sheet goes.
    SimHeadsetJWNKTQ::pushLink(*dongleSim, bytes(B), true, "Laptop B");
    // Only about 1.3 s of fake time has passed since the click, well short of a 10 s poll, so the
    // pushed link report is what ends the sheet.
    advance(0.5);
    EXPECT_EQ(count(sim3->seen, 1, 35), 1);
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
    EXPECT_FALSE(sim3->pairingMode);
}

TEST_F(SecondDeviceTest, GivesUpAfterThreeMinutesAndLeavesNothingRunning) {
    auto parlon3 = bringUpJWNKTQ(false, {{0, bytes(A), true, QStringLiteral("Phone A")}});
    ASSERT_TRUE(parlon3);
    openPage();
    sim3->seen.clear();
    // The sheet may be deleted while the clock advances. QPointer then becomes null, which makes
    // the later check on s possible.
    QPointer<ConnectSecondDeviceAlert> s = openFrom(parlon3);
    ASSERT_TRUE(s);
    EXPECT_TRUE(sim3->pairingMode);
    // One connected device: the 10 s polls find no second one.
    advance(ConnectSecondDeviceAlert::kGiveUpSeconds - 5);
    EXPECT_NE(sheet<ConnectSecondDeviceAlert>(), nullptr);
    // By now 0.3 + 175 = 175.3 s have passed, room for 17 polls at 10 s intervals; asking for 16
    // leaves one poll of slack.
    EXPECT_GE(count(sim3->seen, 2, 4), 16);
    // Takes the total to 181.3 s, just past the 180 s limit.
    advance(6);
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
    EXPECT_EQ(count(sim3->seen, 1, 35), 1);
    EXPECT_FALSE(sim3->pairingMode);
    if (s) {
        EXPECT_FALSE(s->hasPendingTimers());
    }
    // No poll after the sheet has gone.
    sim3->seen.clear();
    // Long enough for three more 10 s polls, had the timer survived.
    advance(30);
    EXPECT_EQ(count(sim3->seen, 2, 4), 0);
}

TEST_F(SecondDeviceTest, Parlon3PollFindsTheSecondDevice) {
    auto parlon3 = bringUpJWNKTQ(false, {{0, bytes(A), true, QStringLiteral("Phone A")}, {1, bytes(B), false, QStringLiteral("Laptop B")}});
    ASSERT_TRUE(parlon3);
    openPage();
    ConnectSecondDeviceAlert* s = openFrom(parlon3);
    ASSERT_TRUE(s);
    // The simulated state changes without a pushed report, so the sheet can learn of the
    // connection only by asking.
    sim3->history[1].connected = true;
    // With the 0.3 s from opening this reaches 10.8 s, just after the first poll.
    advance(10.5);
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
    EXPECT_FALSE(sim3->pairingMode);
    EXPECT_TRUE(row(parlon3, B) && row(parlon3, B).status() == QStringLiteral("Connected"));
}

TEST_F(SecondDeviceTest, Parlon2CancelClosesAtOnceWithoutALeaveRequest) {
    auto parlon2 = bringUpParlon2({{bytes(A), true, QStringLiteral("Phone A")}});
    ASSERT_TRUE(parlon2);
    openPage();
    sim2->seen.clear();
    ConnectSecondDeviceAlert* s = openFrom(parlon2);
    ASSERT_TRUE(s);
    EXPECT_TRUE(std::any_of(sim2->seen.begin(), sim2->seen.end(), [](const auto& x) { return x.tag == 0x7005; }));
    click(s->cancleBtn());
    advance(0.2);
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
    // The record is kept and its length noted, so the loop below looks only at requests that
    // arrived after the sheet closed. Advancing by the full limit covers every poll the sheet
    // could still have made.
    const auto before = sim2->seen.size();
    advance(ConnectSecondDeviceAlert::kGiveUpSeconds);
    for (std::size_t i = before; i < sim2->seen.size(); ++i) EXPECT_NE(sim2->seen[i].tag, 0x7004) << "polled after closing";
}

TEST_F(SecondDeviceTest, UnansweredLeaveKeepsTheSheetUntilTheSecondCancel) {
    auto dialon = bringUpJWNKTQ(true, {});
    ASSERT_TRUE(dialon);
    openPage();
    // The simulator still records this request but does not answer it, so the sheet is left
    // waiting after Cancel.
    sim3->silent.insert({1, 35});
    ConnectSecondDeviceAlert* s = openFrom(dialon);
    ASSERT_TRUE(s);
    click(s->cancleBtn());
    advance(1);
    EXPECT_NE(sheet<ConnectSecondDeviceAlert>(), nullptr);
    // The leave request is still unanswered, so this close cannot depend on a reply.
    click(s->cancleBtn());
    advance(0.2);
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
}

TEST_F(SecondDeviceTest, RemovingTheHeadsetClosesTheSheetAndEveryOtherListenerIsTold) {
    auto dialon = bringUpJWNKTQ(true, {});
    ASSERT_TRUE(dialon);
    openPage();
    int otherScreen = 0;
    // Both ways of listening are set before the sheet opens. If the sheet replaced
    // headsetDestroyEvent with its own handler instead of adding a listener, the total would be 1,
    // not 2.
    dialon->addDestroyListener([&otherScreen] { ++otherScreen; });
    dialon->headsetDestroyEvent = [&otherScreen] { ++otherScreen; };
    ConnectSecondDeviceAlert* s = openFrom(dialon);
    ASSERT_TRUE(s);
    sim3->seen.clear();
    link->pushBluetoothStatus(false);
    advance(1);
    EXPECT_EQ(otherScreen, 2);
    EXPECT_EQ(count(sim3->seen, 1, 35), 1); // the leave request went out before the link closed
}

// After a Cancel whose leave request the headset never answers, the 180 s limit or the headset's
// removal still closes the sheet, as a second Cancel does.
struct UnansweredLeaveCase {
    const char* name;
    bool dialon;
    bool byRemoval;
};
// Inherits openFrom() from the fixture above and adds the parameter that TEST_P reads.
class UnansweredLeaveTest : public SecondDeviceTest, public ::testing::WithParamInterface<UnansweredLeaveCase> {};

TEST_P(UnansweredLeaveTest, TheLimitOrTheRemovalStillClosesTheSheet) {
    const UnansweredLeaveCase c = GetParam();
    auto headset = bringUpJWNKTQ(c.dialon, {{0, bytes(A), true, QStringLiteral("Phone A")}});
    ASSERT_TRUE(headset);
    openPage();
    sim3->silent.insert({1, 35});
    QPointer<ConnectSecondDeviceAlert> s = openFrom(headset);
    ASSERT_TRUE(s);
    advance(20);
    click(s->cancleBtn());
    advance(1);
    ASSERT_NE(sheet<ConnectSecondDeviceAlert>(), nullptr) << "waits for the headset's answer";
    EXPECT_EQ(count(sim3->seen, 1, 35), 1);
    if (c.byRemoval) {
        link->pushBluetoothStatus(false);
        advance(1);
    } else {
        // The time so far is 0.3 + 20 + 1 = 21.3 s, and this step of 158 s brings it to 179.3 s,
        // still inside the limit. The next 1.5 s ends at 180.8 s. The limit therefore runs from
        // the opening of the sheet, and Cancel does not restart it.
        advance(ConnectSecondDeviceAlert::kGiveUpSeconds - 21 - 1);
        EXPECT_NE(sheet<ConnectSecondDeviceAlert>(), nullptr);
        advance(1.5);
    }
    EXPECT_EQ(sheet<ConnectSecondDeviceAlert>(), nullptr);
    // The sheet may be closed but not yet deleted; if it still exists, it must hold no timers and
    // no listener.
    if (s) {
        EXPECT_FALSE(s->hasPendingTimers());
        EXPECT_FALSE(s->isListening());
    }
}

// Runs both headset kinds against both endings. The names become test name suffixes, so they must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, UnansweredLeaveTest,
                         ::testing::Values(UnansweredLeaveCase{"dialon_limit", true, false}, UnansweredLeaveCase{"dialon_removed", true, true},
                                           UnansweredLeaveCase{"parlon3_limit", false, false},
                                           UnansweredLeaveCase{"parlon3_removed", false, true}),
                         [](const ::testing::TestParamInfo<UnansweredLeaveCase>& info) { return std::string(info.param.name); });
