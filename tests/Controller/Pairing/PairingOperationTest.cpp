// Connect, switch and disconnect of history entries, end to end: the press on a row's button, the
// requests the simulated device receives, and what the row, the card and the page show after a
// success, a refusal and a time-out, for each device kind.
#include "Controller/Pairing/PairingTestFixture.h"

namespace {
// The three history entries the cases play with: A is connected where it is listed, B is not
// connected, and C is the second connected entry of a headset's switch case. They are upper-case
// because received addresses are turned into upper-case hex before the comparison.
const QString A = QStringLiteral("AA0000000001");
const QString B = QStringLiteral("BB0000000002");
const QString C = QStringLiteral("CC0000000003");
// Twelve hex digits become the six raw bytes the simulators store, so "BB0000000002" gives BB 00
// 00 00 00 02. The `received` readers do the reverse.
QByteArray bytes(const QString& address) { return QByteArray::fromHex(address.toLatin1()); }

// Together with Result this forms the key of the expected-requests map, which relies on the
// built-in ordering of enums.
enum class Op { connect, switchTo, disconnect };
enum class Result { success, refusal, timeout };
const char* name(Op op) { return op == Op::connect ? "connect" : op == Op::switchTo ? "switch" : "disconnect"; }
const char* name(Result r) { return r == Result::success ? "success" : r == Result::refusal ? "refusal" : "timeout"; }

// One pairing request as the device received it: "connect B", "disconnect C", "call check".
using Requests = QStringList;
} // namespace

// Runs one table of cases against different simulated devices. A test fills a Kind with closures
// over its simulator, and runAll plays the nine pairs of operation and result through runCase,
// then compares what the simulator recorded with the expected list.
class PairingRequestTable : public PairingTest {
protected:
    // The kind under test; each sets its device's history and scripts and reads what it received.
    struct Kind {
        const char* label;
        // In seconds of the fake clock. runCase places its checks around it, so it has to match
        // the device's real operation time-out: too small or too large a value fails the "ended
        // before" or "has ended" checks.
        double timeout;
        // Replaces the simulator's whole history, so nothing an earlier case connected or
        // disconnected carries over.
        std::function<void(Op)> setHistory;
        // Sets the refusal and silence flags for a result. It must also clear those of the
        // previous result, since the same simulator serves all cases.
        std::function<void(Result)> script;
        std::function<Requests()> received;
        std::function<void()> clearReceived;
        std::shared_ptr<DeviceProtocol> device;
        bool callCheckOnConnect = false;
        // Decides how a refused switch ends: at the time-out for a headset, early for a dongle.
        bool headset = true;
        // True where a failed switch is followed by a second operation that brings the old entry
        // back; runCase then waits for one more time-out.
        bool reconnectsAfterSwitchTimeout = false;
    };

    // Brings the shown history of the card up to date with the simulated device.
    void refreshCard(const Kind& kind) {
        card(kind.device)->updateHistoryList(true);
        // Gives the simulated device time to answer, so the rows exist before a case looks them
        // up.
        advance(1.0);
    }

    // Plays one press from a fresh history to the final row state. The ASSERTs leave this method
    // alone, so after a fatal failure runAll still compares the requests and goes on with the next
    // case.
    void runCase(Kind& kind, Op op, Result result) {
        SCOPED_TRACE(std::string(kind.label) + " " + name(op) + " " + name(result));
        // popover() and message() search the whole application, so a sheet left by the previous
        // case would be taken for this one's.
        closeSheets();
        kind.setHistory(op);
        // The history is loaded with a cooperative device; the refusal or silence of the previous
        // case would otherwise still be in force during the refresh.
        kind.script(Result::success);
        refreshCard(kind);
        kind.script(result);
        // Must follow the refresh, so that the list holds just what the press causes.
        kind.clearReceived();
        const QString target = op == Op::disconnect ? A : B;
        const HistoryRow r = row(kind.device, target);
        ASSERT_TRUE(r);
        const QString press = op == Op::disconnect ? QStringLiteral("disconnect") : QStringLiteral("connect");
        ASSERT_TRUE(r.offers(op == Op::disconnect ? QStringLiteral("Disconnect") : QStringLiteral("Connect")));
        ASSERT_TRUE(r.press(press));
        if (op == Op::switchTo) {
            // A connect that takes another entry off is confirmed first.
            ASSERT_TRUE(popover());
            // Its own ASSERTs return from the helper and not from here; a press that was not
            // confirmed shows up as a row that is not busy below.
            confirmPopover();
        }
        // Checked before the fake clock moves: the row, the card and the page must show loading as
        // a direct result of the press.
        ASSERT_TRUE(r.busy());
        EXPECT_TRUE(card(kind.device)->isLoading());
        EXPECT_TRUE(page->isLoading());

        // A headset switch whose requests are refused gets no link change: it too ends by its time-out.
        const bool endsByTimeout = result == Result::timeout || (op == Op::switchTo && result == Result::refusal && kind.headset);
        if (endsByTimeout) {
            // With a time-out of 10 s the operation must still run at 9 s and is looked at again
            // at 11 s.
            advance(kind.timeout - 1.0);
            EXPECT_TRUE(card(kind.device)->hasRunningOperation()) << "ended before its time-out";
            advance(2.0);
        } else {
            // Stops half a second short of the time-out, at 9.5 s for 10 s, so an operation that
            // has ended by now was ended by the device's answer and not by the clock.
            advance(kind.timeout - 0.5);
        }
        // Covers a refused switch as well as a silent one, because both end by the time-out on
        // these headsets.
        const bool parlonSwitchTimeout = op == Op::switchTo && result != Result::success && kind.reconnectsAfterSwitchTimeout;
        const bool shouldFail = result != Result::success;
        // A failed disconnect shows no message; the row simply stays connected.
        const bool connecting = op != Op::disconnect;
        // What the user sees once the operation has ended.
        EXPECT_EQ(message() != nullptr, shouldFail && connecting) << "connection-failed message";
        if (message()) {
            EXPECT_EQ(message()->errorType(), CallErrorType::connectionFailed);
        }
        // Clears the first message, so that one found after the reconnection would be a new one.
        closeSheets();
        if (parlonSwitchTimeout) {
            // The entry taken off is reconnected and awaited quietly.
            EXPECT_TRUE(card(kind.device)->hasRunningOperation());
            // The script is still refusing or silent, so the reconnection cannot succeed either
            // and needs its full time-out. For 10 s, the switch is judged at 11 s and the
            // reconnection at 22 s after the press.
            advance(kind.timeout + 1.0);
            EXPECT_EQ(message(), nullptr) << "no second message after the reconnection";
        }
        EXPECT_FALSE(card(kind.device)->hasRunningOperation());
        EXPECT_FALSE(card(kind.device)->isLoading());
        EXPECT_FALSE(page->isLoading());
        // Looked up again so the checks read the card's present list rather than the row that was
        // pressed.
        const HistoryRow after = row(kind.device, target);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after.busy());
        // This loading state is static, shared by all cards, so a leftover would reach beyond this
        // row.
        EXPECT_TRUE(PairedDeviceListCell::loadingConfig().isEmpty());
        // Success leads to the state asked for and failure keeps the old one. A refused disconnect
        // gives false == false, so A still counts as connected; a refused connect gives false ==
        // true, so B does not.
        const bool connectedNow = (result == Result::success) == connecting;
        // The switch offers the way back from the state the entry is in now.
        EXPECT_TRUE(after.offers(connectedNow ? QStringLiteral("Disconnect") : QStringLiteral("Connect"))) << "button state";
        EXPECT_FALSE(after.offers(connectedNow ? QStringLiteral("Connect") : QStringLiteral("Disconnect"))) << "button state";
        EXPECT_EQ(after.status(), connectedNow ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    }

    // The requests are compared after the whole case, so a reconnection sent at the time-out is
    // part of the list. A pair without an entry in `expected` is still played, but its requests
    // are not compared.
    void runAll(Kind& kind, const std::map<std::pair<Op, Result>, Requests>& expected) {
        for (Op op : {Op::connect, Op::switchTo, Op::disconnect}) {
            for (Result result : {Result::success, Result::refusal, Result::timeout}) {
                runCase(kind, op, result);
                const auto it = expected.find({op, result});
                if (it != expected.end()) {
                    EXPECT_EQ(kind.received(), it->second) << kind.label << " " << name(op) << " " << name(result);
                }
                advance(1.0);
            }
        }
    }

    // The pairing requests a Parlon3 or Dialon received, in order.
    Requests jwnktqRequests() const {
        Requests out;
        for (const auto& s : sim3->seen) {
            // The address is the first six bytes of the value; it goes unused for a call check.
            // Requests with other tags are skipped, so they cannot disturb the order being
            // compared.
            const QString address = QString::fromLatin1(s.value.left(6).toHex()).toUpper();
            if (s.tag1 == 1 && s.tag2 == 11) out << QStringLiteral("connect ") + address;
            if (s.tag1 == 1 && s.tag2 == 12) out << QStringLiteral("disconnect ") + address;
            if (s.tag1 == 2 && s.tag2 == 30) out << QStringLiteral("call check");
        }
        return out;
    }
};

TEST_F(PairingRequestTable, Kivo480) {
    auto kivo = bringUpKivo480({});
    ASSERT_TRUE(kivo);
    openPage();
    Kind kind;
    kind.label = "Kivo480";
    kind.timeout = 10.0;
    kind.headset = false;
    kind.device = kivo;
    // One connected entry is enough to make the next connect a switch here, so A is left out of
    // the connect case. The disconnect case lists A alone.
    kind.setHistory = [this](Op op) {
        link->history.clear();
        if (op != Op::connect) link->history.push_back({0, true, bytes(A), QStringLiteral("Phone A")});
        if (op != Op::disconnect) link->history.push_back({1, false, bytes(B), QStringLiteral("Laptop B")});
    };
    kind.script = [this](Result r) {
        // Both flags are assigned on each call, so a success also undoes an earlier refusal or
        // silence.
        link->refuseConnect = link->refuseDisconnect = r == Result::refusal;
        link->silentLinkEvents = r == Result::timeout;
    };
    kind.clearReceived = [this] { dongleSim->clearRecords(); };
    kind.received = [this] {
        Requests out;
        // A dongle's pairing requests are recorded by the simulated dongle itself, not by a
        // headset simulator.
        for (const auto& r : dongleSim->dongleRequests()) {
            const QString address = QString::fromLatin1(r.value.left(6).toHex()).toUpper();
            if (r.tag1 == 16 && r.tag2 == 7) out << QStringLiteral("connect ") + address;
            if (r.tag1 == 16 && r.tag2 == 8) out << QStringLiteral("disconnect ") + address;
        }
        return out;
    };
    const Requests connectB{QStringLiteral("connect ") + B};
    const Requests disconnectA{QStringLiteral("disconnect ") + A};
    // A switch sends the same single request as a plain connect: no disconnect of A is asked for,
    // and neither a refusal nor a time-out adds a request.
    runAll(kind, {
        {{Op::connect, Result::success}, connectB},   {{Op::connect, Result::refusal}, connectB},
        {{Op::connect, Result::timeout}, connectB},   {{Op::switchTo, Result::success}, connectB},
        {{Op::switchTo, Result::refusal}, connectB},  {{Op::switchTo, Result::timeout}, connectB},
        {{Op::disconnect, Result::success}, disconnectA}, {{Op::disconnect, Result::refusal}, disconnectA},
        {{Op::disconnect, Result::timeout}, disconnectA},
    });
}

TEST_F(PairingRequestTable, Dialon) {
    auto dialon = bringUpJWNKTQ(true, {});
    ASSERT_TRUE(dialon);
    openPage();
    Kind kind;
    kind.label = "Dialon";
    kind.timeout = 10.0;
    kind.device = dialon;
    // A stays connected beside B in the connect case, which needs no confirmation; only with C
    // connected too does connecting B become a switch. C is then the entry that goes, while A is
    // left alone.
    kind.setHistory = [this](Op op) {
        sim3->history.clear();
        sim3->history.push_back({0, bytes(A), true, QStringLiteral("Phone A")});
        sim3->history.push_back({1, bytes(B), false, QStringLiteral("Laptop B")});
        if (op == Op::switchTo) sim3->history.push_back({2, bytes(C), true, QStringLiteral("Tablet C")});
    };
    kind.script = [this](Result r) {
        sim3->refuseConnect = sim3->refuseDisconnect = false;
        sim3->silentLinkEvents = false;
        if (r == Result::refusal) sim3->refuseConnect = sim3->refuseDisconnect = true;
        if (r == Result::timeout) sim3->silentLinkEvents = true;
    };
    kind.clearReceived = [this] { sim3->seen.clear(); };
    kind.received = [this] { return jwnktqRequests(); };
    const QString call = QStringLiteral("call check");
    const QString cB = QStringLiteral("connect ") + B, cC = QStringLiteral("connect ") + C;
    const QString dA = QStringLiteral("disconnect ") + A, dC = QStringLiteral("disconnect ") + C;
    // After a failed switch B is never asked, as C was not reported gone. The closing request for
    // C is sent, but the operation is expected to be over without waiting for it, which is why
    // reconnectsAfterSwitchTimeout keeps its default.
    runAll(kind, {
        {{Op::connect, Result::success}, {call, cB}},
        {{Op::connect, Result::refusal}, {call, cB}},
        {{Op::connect, Result::timeout}, {call, cB}},
        // The old entry goes first; the target is asked once it has gone.
        {{Op::switchTo, Result::success}, {call, dC, cB}},
        // A refused disconnect of the old entry: no event, the time-out asks for it again.
        {{Op::switchTo, Result::refusal}, {call, dC, cC}},
        {{Op::switchTo, Result::timeout}, {call, dC, cC}},
        {{Op::disconnect, Result::success}, {dA}},
        // A refused disconnect asks whether a call is the reason.
        {{Op::disconnect, Result::refusal}, {dA, call}},
        {{Op::disconnect, Result::timeout}, {dA}},
    });
}

TEST_F(PairingRequestTable, Parlon3) {
    // The same simulator class as for Dialon, brought up as the other model, so both tests share
    // jwnktqRequests and differ in their expected lists.
    auto parlon3 = bringUpJWNKTQ(false, {});
    ASSERT_TRUE(parlon3);
    openPage();
    Kind kind;
    kind.label = "Parlon3";
    kind.timeout = 10.0;
    kind.device = parlon3;
    kind.reconnectsAfterSwitchTimeout = true;
    kind.setHistory = [this](Op op) {
        sim3->history.clear();
        sim3->history.push_back({0, bytes(A), true, QStringLiteral("Phone A")});
        sim3->history.push_back({1, bytes(B), false, QStringLiteral("Laptop B")});
        if (op == Op::switchTo) sim3->history.push_back({2, bytes(C), true, QStringLiteral("Tablet C")});
    };
    kind.script = [this](Result r) {
        sim3->refuseConnect = sim3->refuseDisconnect = r == Result::refusal;
        sim3->silentLinkEvents = r == Result::timeout;
    };
    kind.clearReceived = [this] { sim3->seen.clear(); };
    kind.received = [this] { return jwnktqRequests(); };
    const QString call = QStringLiteral("call check");
    const QString cB = QStringLiteral("connect ") + B, cC = QStringLiteral("connect ") + C;
    const QString dA = QStringLiteral("disconnect ") + A, dC = QStringLiteral("disconnect ") + C;
    // Unlike Dialon, no call check precedes a connect or a switch, and B is asked even when C's
    // disconnect was refused or stayed silent.
    runAll(kind, {
        {{Op::connect, Result::success}, {cB}},
        {{Op::connect, Result::refusal}, {cB}},
        {{Op::connect, Result::timeout}, {cB}},
        // The old entry goes off, the target is asked 1 s later without waiting.
        {{Op::switchTo, Result::success}, {dC, cB}},
        // A failed switch brings the old entry back.
        {{Op::switchTo, Result::refusal}, {dC, cB, cC}},
        {{Op::switchTo, Result::timeout}, {dC, cB, cC}},
        {{Op::disconnect, Result::success}, {dA}},
        {{Op::disconnect, Result::refusal}, {dA, call}},
        {{Op::disconnect, Result::timeout}, {dA}},
    });
}

TEST_F(PairingRequestTable, Parlon2) {
    auto parlon2 = bringUpParlon2({});
    ASSERT_TRUE(parlon2);
    openPage();
    Kind kind;
    kind.label = "Parlon2";
    // Longer than for the other kinds: early endings are judged at 14.5 s, time-outs at 14 s and
    // 16 s.
    kind.timeout = 15.0;
    kind.device = parlon2;
    kind.reconnectsAfterSwitchTimeout = true;
    kind.setHistory = [this](Op op) {
        sim2->history.clear();
        sim2->history.push_back({bytes(A), true, QStringLiteral("Phone A")});
        sim2->history.push_back({bytes(B), false, QStringLiteral("Laptop B")});
        if (op == Op::switchTo) sim2->history.push_back({bytes(C), true, QStringLiteral("Tablet C")});
    };
    kind.script = [this](Result r) {
        sim2->refuseConnect = sim2->refuseDisconnect = r == Result::refusal;
        sim2->silentLinkChanges = r == Result::timeout;
    };
    kind.clearReceived = [this] { sim2->seen.clear(); };
    kind.received = [this] {
        Requests out;
        for (const auto& [tag, value] : sim2->seen) {
            // A usable value has one leading byte for the direction and six for the address. The
            // size check comes first so that at(0) and the six address bytes exist.
            if (tag != 0x7002 || value.size() < 7) continue;
            const QString address = QString::fromLatin1(value.mid(1, 6).toHex()).toUpper();
            out << (value.at(0) == 1 ? QStringLiteral("connect ") : QStringLiteral("disconnect ")) + address;
        }
        return out;
    };
    const QString cB = QStringLiteral("connect ") + B, cC = QStringLiteral("connect ") + C;
    const QString dA = QStringLiteral("disconnect ") + A, dC = QStringLiteral("disconnect ") + C;
    // The switch lists match Parlon3's, but a refused disconnect is not followed by a call check.
    runAll(kind, {
        {{Op::connect, Result::success}, {cB}},
        {{Op::connect, Result::refusal}, {cB}},
        {{Op::connect, Result::timeout}, {cB}},
        {{Op::switchTo, Result::success}, {dC, cB}},
        {{Op::switchTo, Result::refusal}, {dC, cB, cC}},
        {{Op::switchTo, Result::timeout}, {dC, cB, cC}},
        {{Op::disconnect, Result::success}, {dA}},
        {{Op::disconnect, Result::refusal}, {dA}},
        {{Op::disconnect, Result::timeout}, {dA}},
    });
}
