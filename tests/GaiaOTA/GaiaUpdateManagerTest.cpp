/*
 * Runs the update engine against a simulated device on a fake clock, from the first connect to
 * completion, failure or abort. Frames the engine sends reach the target through the connection's
 * hook, the target's answers come back into dataReceived, and its reboot pauses and resumes the
 * engine. A test sets up the target, starts the update, advances the clock until some state or
 * opcode shows up, and then compares the recorded states, opcodes and image. A few tests leave the
 * target out and feed raw frames by hand, to check one reply at a time.
 */
#include "GaiaOTA/GaiaUpdateManager.h"
#include "GaiaOTA/Utils/Data+MD5.h"
#include "support/FakeScheduler.h"
#include "support/SimUpgradeConnection.h"
#include "support/SimUpgradeTarget.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
using Op = UpdateControlOperations;
using P = SimUpgradeTarget::Protocol;
using Progress = UpdateStateProgress;
using DoneKind = UpdateStateDone::Kind;

// Fills the file from a fixed-seed generator, so each run sees the same bytes and a lost, repeated
// or misplaced chunk shows up when the images are compared. The unsigned arithmetic wraps at 32
// bits, which is well defined; bits 16 to 23 of each step become the byte.
QByteArray image(int n) {
    QByteArray f(n, '\0');
    quint32 x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        f[i] = char(x >> 16);
    }
    return f;
}

GaiaDeviceVersion versionOf(P p) {
    switch (p) {
    case P::v2: return GaiaDeviceVersion::v2;
    case P::v3: return GaiaDeviceVersion::v3;
    case P::dfu: return GaiaDeviceVersion::dfu;
    }
    return GaiaDeviceVersion::unknown;
}

// The engine on a simulated target, wired as the orchestration wires it: frames both ways, and the
// target's reboot pausing and resuming the engine.
struct Rig {
    // The hook below captures this, so a Rig must stay where it was built: a copied or moved one
    // would still send its frames to the old object's target.
    explicit Rig(P protocol, quint32 transportLength = 500, int fileSize = 20000)
        : target(protocol, transportLength), file(image(fileSize)) {
        engine = std::make_shared<GaiaUpdateManager>(versionOf(protocol), conn);
        target.setExpectedImage(file);
        target.setRequestSize(3000);
        conn->onSend = [this](GaiaDeviceConnectionChannel ch, const QByteArray& bytes) { target.receive(ch, bytes); };
        // The target's callbacks hold the engine weakly, so they do not keep it alive and do
        // nothing once it is gone.
        std::weak_ptr<GaiaUpdateManager> weak = engine;
        target.onOutput = [weak](const QByteArray& frame) {
            if (auto e = weak.lock()) e->dataReceived(frame);
        };
        target.onDisappear = [weak] {
            if (auto e = weak.lock()) e->pause();
        };
        target.onReappear = [weak] {
            if (auto e = weak.lock()) e->unpause();
        };
    }
    void start() { engine->startUpdate(file); }
    // A pending user abort is also of kind stopped, but the exchange with the device is still
    // running then, so it does not count as an end. With no state reported yet the answer is
    // false.
    bool stopped() const {
        const auto* s = conn->lastState();
        return s && s->kind == UpdateState::Kind::stopped && s->done.kind != DoneKind::userAbortPending;
    }
    // Runs the fake clock until the engine reports an end (or the limit passes).
    bool runUntilStopped(double maxSeconds = 300) {
        // Steps of 100 ms, ten to the second: the default 300 seconds allow 3000 steps.
        for (int i = 0; i < int(maxSeconds * 10) && !stopped(); ++i) clock.advance(100ms);
        clock.advanceSeconds(1); // let the closing exchange finish
        return stopped();
    }
    // Steps of 10 ms, finer than runUntilStopped, for tests that act in the middle of an exchange.
    // Running into the limit is not reported, so the caller's own checks must notice that the
    // condition was never met.
    void runUntil(const std::function<bool()>& done, double maxSeconds = 60) {
        for (int i = 0; i < int(maxSeconds * 100) && !done(); ++i) clock.advance(10ms);
    }
    bool sawState(const QString& name) const {
        const auto names = conn->stateNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The first report of `name` after position `after`; the count of reports when there is none.
    std::ptrdiff_t indexOf(const QString& name, std::ptrdiff_t after = -1) const {
        const auto names = conn->stateNames();
        // With after at -1 the search begins at index 0, with 4 at index 5. A result equal to the
        // number of states means the name was not found.
        return std::find(names.begin() + (after + 1), names.end(), name) - names.begin();
    }
    // Searches backwards, so busy states reported after the stop are passed over. The pointer
    // leads into conn->states and holds until another state is added there.
    const UpdateState* lastStopped() const {
        for (auto it = conn->states.rbegin(); it != conn->states.rend(); ++it)
            if (it->kind == UpdateState::Kind::stopped) return &*it;
        return nullptr;
    }
    // Counts opcodes as the target received them, so an upgrade message that never reached the
    // target is not included.
    int sentOps(Op op) const {
        const auto ops = target.receivedOpcodes();
        return int(std::count(ops.begin(), ops.end(), op));
    }

    // Declared first, so it is built before the connection, target and engine and destroyed after
    // them. The engine comes last and is therefore released first.
    FakeScheduler clock;
    std::shared_ptr<SimUpgradeConnection> conn = std::make_shared<SimUpgradeConnection>();
    SimUpgradeTarget target;
    QByteArray file;
    std::shared_ptr<GaiaUpdateManager> engine;
};

// Checks a run that transfers data and reboots the device once; runs that resume past the reboot
// check their results themselves. The ASSERT macros need a void function and leave just this
// helper when they fail, so the calling test carries on.
void expectCompletedRun(Rig& rig) {
    ASSERT_TRUE(rig.runUntilStopped()) << rig.conn->stateNames().size();
    const auto* last = rig.lastStopped();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isStopped(DoneKind::completed)) << last->debugDescription().toStdString();
    EXPECT_EQ(rig.target.completedCount(), 1);
    // Byte equality with the source file also covers skipped ranges and repeated requests.
    EXPECT_EQ(rig.target.image(), rig.file);
    EXPECT_EQ(rig.target.rebootCount(), 1);
    EXPECT_EQ(rig.target.protocolViolations(), 0);
    EXPECT_EQ(rig.engine->malformedFrameCount(), 0);
    ASSERT_FALSE(rig.conn->progress.empty());
    EXPECT_FLOAT_EQ(rig.conn->progress.back(), 100.0f);
    // The device's road: transfer, validation, restart, pause and resume around the reboot, end.
    const QString order[] = {"busy(startTransfer)", "busy(validating)", "busy(restarting)", "busy(paused)",
                             "busy(unpausing)", "stopped(completed)"};
    std::ptrdiff_t previous = -1;
    // Each search starts behind the previous match, so the order is enforced while other states
    // may lie in between.
    for (const auto& name : order) {
        const auto at = rig.indexOf(name, previous);
        // An index equal to the number of states means the state never came after the previous
        // one.
        EXPECT_LT(at, std::ptrdiff_t(rig.conn->states.size())) << name.toStdString();
        EXPECT_GT(at, previous) << name.toStdString();
        previous = at;
    }
}
} // namespace

TEST(GaiaUpdateManager, FullRunsCompleteOnEveryTransport) {
    // The mtu is checked for v3 alone, so the 0 of the other rows takes no part in the checks.
    struct Case { const char* what; P protocol; quint32 mtu; };
    const Case cases[] = {{"v2", P::v2, 0}, {"v3 MTU 500", P::v3, 500}, {"v3 MTU 40", P::v3, 40}, {"dfu", P::dfu, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.protocol, c.mtu);
        rig.target.addSkip(3000, 1000); // the device already holds bytes 3000 to 3999
        rig.target.setValidationTime(3s);
        rig.start();
        expectCompletedRun(rig);
        EXPECT_GE(rig.sentOps(Op::UPGRADE_IS_VALIDATION_DONE_REQ), 2); // asked again after the delay
        EXPECT_EQ(rig.sentOps(Op::UPGRADE_PROCEED_TO_COMMIT), 1);
        if (c.protocol == P::v3) {
            // Equality, not just an upper bound: frames must be filled to the reported length.
            // With 13 bytes of overhead, an MTU of 40 leaves 27 data bytes per packet.
            EXPECT_EQ(rig.target.largestDataFrame(), qsizetype(c.mtu));
            // The limit worked out for this run must not linger into the next one.
            EXPECT_EQ(rig.engine->updateProgress().dataPacketMaxBytes, 0u); // fresh record after the end
        }
    }
}

// Measures the time between the first and second validation queries, which must match the delay
// the device asked for.
TEST(GaiaUpdateManager, ValidationDelayIsHonoured) {
    Rig rig(P::v2);
    rig.target.setValidationTime(2500ms);
    rig.target.ignore(Op::UPGRADE_TRANSFER_COMPLETE_RES); // stop before the reboot
    rig.start();
    rig.runUntil([&] { return rig.sentOps(Op::UPGRADE_IS_VALIDATION_DONE_REQ) == 1; });
    const auto first = rig.clock.now();
    rig.runUntil([&] { return rig.sentOps(Op::UPGRADE_IS_VALIDATION_DONE_REQ) == 2; });
    EXPECT_GE(rig.clock.now() - first, 2500ms);
    // The clock is polled in 10 ms steps, so the upper bound leaves two steps of slack over 2500
    // ms.
    EXPECT_LE(rig.clock.now() - first, 2520ms);
}

TEST(GaiaUpdateManager, TransportLengthIsClampedToAWorkingPacketSize) {
    struct Case { quint32 reported; int fileSize; quint32 requestSize; qsizetype expectedFrame; };
    // A v3 data frame carries 13 bytes besides the file data. A reported 13 therefore leaves no
    // room for data and 5 even less, so both are raised to the minimum, while 14 still works with
    // one data byte per packet. In the last row file and request are both 140000 bytes, so a
    // single request is large enough to fill a frame of the maximum length.
    const Case cases[] = {
        {13, 600, 3000, qsizetype(GaiaUpdateManager::minimumTransportLength)},
        {5, 600, 3000, qsizetype(GaiaUpdateManager::minimumTransportLength)},
        {14, 100, 3000, 14},
        {200000, 140000, 140000, qsizetype(GaiaUpdateManager::maximumTransportLength)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        Rig rig(P::v3, c.reported, c.fileSize);
        rig.target.setRequestSize(c.requestSize);
        rig.start();
        ASSERT_TRUE(rig.runUntilStopped());
        EXPECT_TRUE(rig.lastStopped()->isStopped(DoneKind::completed));
        EXPECT_EQ(rig.target.image(), rig.file);
        EXPECT_EQ(rig.target.largestDataFrame(), c.expectedFrame);
    }
}

// No target is attached here: the replies are fed in by hand, and the packet size is read straight
// from the progress record.
TEST(GaiaUpdateManager, ShortTransportLengthReplyMeans850) {
    FakeScheduler clock;
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto engine = std::make_shared<GaiaUpdateManager>(GaiaDeviceVersion::v3, conn);
    engine->startUpdate(image(100));
    // This reply ends after the byte 04, with no length value. The engine then assumes 850, and
    // 850 less 13 bytes of overhead gives 837.
    engine->dataReceived(QByteArray::fromHex("FF040001001D010C04"));
    EXPECT_EQ(engine->updateProgress().dataPacketMaxBytes, 837u);
    // The same reply with its value: 000001F4 is 500, and 500 less 13 gives 487. It also shows
    // that a later reply replaces the earlier size.
    engine->dataReceived(QByteArray::fromHex("FF040005001D010C04000001F4"));
    EXPECT_EQ(engine->updateProgress().dataPacketMaxBytes, 487u);
    // and the registration follows each reply
    EXPECT_EQ(conn->sent.back().payload, QByteArray::fromHex("FF030001001D000706"));
}

TEST(GaiaUpdateManager, ResumesFromPostRebootAndCommit) {
    for (auto point : {GaiaUpdateResumePoint::postReboot, GaiaUpdateResumePoint::commit}) {
        // A dongle's connect sequence aborts whatever it was doing: it resumes only after a reboot.
        for (P protocol : {P::v2, P::v3}) {
            // Resume point and protocol are folded into one number, so a failure tells which pair
            // was running.
            SCOPED_TRACE(int(point) * 10 + int(protocol));
            Rig rig(protocol);
            // The last four bytes of the file's MD5 are the id the engine syncs with. Another id
            // would be answered as a different upgrade and end in an abort.
            rig.target.setResumePoint(point, GaiaData::md5(rig.file).right(4));
            rig.start();
            ASSERT_TRUE(rig.runUntilStopped());
            EXPECT_TRUE(rig.lastStopped()->isStopped(DoneKind::completed));
            // The image is already on the device, so nothing may be transferred again.
            EXPECT_EQ(rig.target.dataPacketCount(), 0);
            // From postReboot the engine still has to ask to proceed to the commit; from commit
            // that step is past. Both confirm the commit once.
            EXPECT_EQ(rig.sentOps(Op::UPGRADE_PROCEED_TO_COMMIT), point == GaiaUpdateResumePoint::postReboot ? 1 : 0);
            EXPECT_EQ(rig.sentOps(Op::UPGRADE_COMMIT_CFM), 1);
            EXPECT_EQ(rig.target.completedCount(), 1);
        }
    }
}

TEST(GaiaUpdateManager, RebootResumingAtCommit) {
    for (P protocol : {P::v3, P::dfu}) {
        SCOPED_TRACE(int(protocol));
        Rig rig(protocol);
        // The device comes back already waiting for the commit, so the run must confirm it without
        // asking to proceed first. The full sequence of states still applies, since data is sent
        // and the reboot happens within the run.
        rig.target.setResumePointAfterReboot(GaiaUpdateResumePoint::commit);
        rig.start();
        expectCompletedRun(rig);
        EXPECT_EQ(rig.sentOps(Op::UPGRADE_PROCEED_TO_COMMIT), 0);
        EXPECT_EQ(rig.sentOps(Op::UPGRADE_COMMIT_CFM), 1);
    }
}

TEST(GaiaUpdateManager, BatteryLowWaitsForConfirmation) {
    Rig rig(P::v2);
    rig.target.failOn(Op::UPGRADE_START_REQ, 0x21);
    rig.start();
    rig.runUntil([&] { return rig.sawState("busy(awaitingConfirmBatteryLow)"); });
    // Five idle seconds show that the engine neither goes on nor gives up by itself.
    rig.clock.advanceSeconds(5);
    EXPECT_TRUE(rig.conn->lastState()->isBusy(Progress::awaitingConfirmBatteryLow));
    EXPECT_TRUE(rig.engine->isUpdating());
    // The error is acknowledged to the device at once, even though the update is kept alive.
    EXPECT_EQ(rig.target.confirmedErrors(), std::vector<quint16>{0x21});
    EXPECT_EQ(rig.sentOps(Op::UPGRADE_ABORT_REQ), 0);
    rig.engine->batteryWarningConfirmed();
    expectCompletedRun(rig);
}

TEST(GaiaUpdateManager, ErrorIndicationsAbortAsTheCodeSays) {
    struct Case {
        quint16 code;
        Op on;
        const char* intermediate; // reported before the abort, or nullptr
        GaiaUpdateError error;
    };
    // Each row names the request that the target answers with an error. The first code has no text
    // of its own and is passed on as a number, the second reports a busy state before the abort,
    // and the third maps to a fixed text.
    const Case cases[] = {
        {0x25, Op::UPGRADE_START_DATA_REQ, nullptr, GaiaUpdateError::unknownDeviceError(0x25)},
        {0x71, Op::UPGRADE_SYNC_REQ, "busy(awaitingEarbudsInCaseTimedOut)",
         GaiaUpdateError::deviceError(QStringLiteral("The update timed out waiting for action."))},
        {0x1B, Op::UPGRADE_IS_VALIDATION_DONE_REQ, nullptr, GaiaUpdateError::deviceError(QStringLiteral("OEM validation failed"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Rig rig(P::v3);
        rig.target.failOn(c.on, c.code);
        rig.start();
        ASSERT_TRUE(rig.runUntilStopped());
        EXPECT_EQ(rig.target.confirmedErrors(), std::vector<quint16>{c.code});
        // The error response goes out before the abort request.
        const auto ops = rig.target.receivedOpcodes();
        const auto res = std::find(ops.begin(), ops.end(), Op::UPGRADE_ERROR_RES);
        const auto abortReq = std::find(ops.begin(), ops.end(), Op::UPGRADE_ABORT_REQ);
        EXPECT_LT(res, abortReq);
        // Needed beside the order check: without an abort request abortReq would be the end of the
        // list, and a found response would still compare as less.
        EXPECT_NE(abortReq, ops.end());
        if (c.intermediate) {
            // Both positions are first occurrences, so the intermediate state must come before the
            // first report of the stop.
            EXPECT_LT(rig.indexOf(c.intermediate), rig.indexOf(rig.lastStopped()->debugDescription()));
        }
        // Reported when the indication arrives, then again when the device's abort has been
        // confirmed and the upgrade disconnected.
        int aborted = 0;
        for (const auto& s : rig.conn->states) {
            if (const auto* e = s.abortError()) {
                EXPECT_EQ(*e, c.error);
                ++aborted;
            }
        }
        EXPECT_EQ(aborted, 2);
        EXPECT_FALSE(rig.engine->isUpdating());
        EXPECT_EQ(rig.target.completedCount(), 0);
    }
}

TEST(GaiaUpdateManager, SyncIdDifferentReportsForceUpgradeThenAborts) {
    Rig rig(P::v2);
    // The target claims an unfinished upgrade whose id is not the tail of this file's digest,
    // which makes it answer the sync with error 0x81.
    rig.target.setResumePoint(GaiaUpdateResumePoint::validate, QByteArray::fromHex("DEADBEEF"));
    rig.start();
    ASSERT_TRUE(rig.runUntilStopped());
    const auto names = rig.conn->stateNames();
    const auto force = rig.indexOf("busy(awaitingConfirmForceUpgrade)");
    ASSERT_LT(force, std::ptrdiff_t(names.size()));
    // Keeps the access to force + 1 below within bounds in case the force state was the last one
    // reported.
    ASSERT_LT(force + 1, std::ptrdiff_t(names.size()));
    // The very next state is already the abort: the engine does not wait for an answer to the
    // force upgrade state.
    const auto* error = rig.conn->states[std::size_t(force + 1)].abortError();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GaiaUpdateError::deviceError(QStringLiteral("Sync ID is different")));
    EXPECT_EQ(rig.target.confirmedErrors(), std::vector<quint16>{0x81});
}

TEST(GaiaUpdateManager, HandoverAbortPauses) {
    Rig rig(P::v2);
    // Code 0x28 is the exception among the error codes tested here: it leads to a pause, with no
    // abort request sent to the device.
    rig.target.failOn(Op::UPGRADE_START_DATA_REQ, 0x28);
    rig.start();
    rig.runUntil([&] { return rig.sawState("busy(paused)"); });
    rig.clock.advanceSeconds(2);
    EXPECT_TRUE(rig.conn->lastState()->isBusy(Progress::paused));
    EXPECT_TRUE(rig.engine->isUpdating());
    EXPECT_EQ(rig.sentOps(Op::UPGRADE_ABORT_REQ), 0);
    // Resuming picks the upgrade up again from the device's resume point.
    rig.engine->unpause();
    // The earlier pause does not upset the order check, which looks for the paused state behind
    // the restarting one and so finds the pause of the reboot.
    expectCompletedRun(rig);
}

TEST(GaiaUpdateManager, UserAbortEndsCancelled) {
    for (P protocol : {P::v2, P::v3, P::dfu}) {
        SCOPED_TRACE(int(protocol));
        Rig rig(protocol);
        rig.start();
        // Three packets in, the transfer is under way, so the abort has to cut into a running
        // exchange.
        rig.runUntil([&] { return rig.target.dataPacketCount() >= 3; });
        rig.engine->abort();
        // The pending state is reported within abort() itself, before the clock moves.
        EXPECT_TRUE(rig.conn->lastState()->isStopped(DoneKind::userAbortPending));
        const int packetsAtAbort = rig.target.dataPacketCount();
        rig.clock.advanceSeconds(5);
        // (a dongle's connect sequence sends one abort of its own)
        EXPECT_EQ(rig.target.abortCount(), protocol == P::dfu ? 2 : 1);
        EXPECT_LE(rig.target.dataPacketCount(), packetsAtAbort + 1); // one may already be on its way
        EXPECT_EQ(rig.target.completedCount(), 0);
        if (protocol == P::dfu) {
            // A dongle has no upgrade disconnect to acknowledge: the abort stays pending until the
            // owner stops the update.
            EXPECT_TRUE(rig.conn->lastState()->isStopped(DoneKind::userAbortPending));
            EXPECT_TRUE(rig.engine->updateProgress().didAbort);
            continue;
        }
        ASSERT_TRUE(rig.stopped());
        // Once the device has answered, the pending abort turns into a final one that carries the
        // cancellation as its error.
        const auto* error = rig.lastStopped()->abortError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, GaiaUpdateError::Kind::updateCancelledByUser);
        EXPECT_FALSE(rig.engine->isUpdating());
    }
}

TEST(GaiaUpdateManager, DoublePauseSendsOneDisconnect) {
    Rig rig(P::v2);
    rig.start();
    rig.runUntil([&] { return rig.target.dataPacketCount() >= 2; });
    int disconnects = 0;
    // This replaces the hook the Rig installed, so it must also pass each frame on to the target;
    // otherwise the run could not complete below.
    rig.conn->onSend = [&](GaiaDeviceConnectionChannel ch, const QByteArray& bytes) {
        // The full frame is compared, so other commands are not counted.
        if (bytes == QByteArray::fromHex("FF010000000A0641")) ++disconnects;
        rig.target.receive(ch, bytes);
    };
    rig.engine->pause();
    rig.engine->pause();
    EXPECT_EQ(disconnects, 1);
    rig.clock.advanceSeconds(2); // the acknowledgement of that disconnect changes nothing
    EXPECT_TRUE(rig.conn->lastState()->isBusy(Progress::paused));
    EXPECT_TRUE(rig.engine->isUpdating());
    // Taken before the stray message, so a single extra report would show.
    const auto states = rig.conn->states.size();
    // A completion message would otherwise end the update, which makes it a strong test of the
    // paused state.
    rig.target.sendUpgradeMessage(SimUpgradeTarget::upgradeMessage(Op::UPGRADE_COMPLETE_IND));
    rig.clock.advanceSeconds(1); // notifications are dropped while paused
    EXPECT_EQ(rig.conn->states.size(), states);
    rig.engine->unpause();
    EXPECT_TRUE(rig.conn->lastState()->isBusy(Progress::unpausing));
    rig.engine->unpause(); // outside busy(paused): nothing
    EXPECT_TRUE(rig.conn->lastState()->isBusy(Progress::unpausing));
    ASSERT_TRUE(rig.runUntilStopped());
    EXPECT_TRUE(rig.lastStopped()->isStopped(DoneKind::completed));
    EXPECT_EQ(rig.target.image(), rig.file);
}

TEST(GaiaUpdateManager, MalformedFramesAreReportedAndDropped) {
    struct Case { P protocol; std::vector<QByteArray> frames; };
    // Rows mix empty, truncated and oversized frames. The longest ones hold 65536 bytes behind a
    // short fixed part, one more than a 16-bit length can express.
    const Case cases[] = {
        {P::v2, {QByteArray(), QByteArray::fromHex("FF"), QByteArray::fromHex("FF010001000A86"), QByteArray(264, '\xFF')}},
        {P::v3, {QByteArray::fromHex("FF04"), QByteArray::fromHex("FF040001001D0C"), QByteArray(9 + 65536, '\0')}},
        {P::dfu, {QByteArray(), QByteArray(3 + 65536, '\x14')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.protocol));
        Rig rig(c.protocol);
        rig.start();
        // The bad frames arrive in mid-transfer, and the run must still finish with the update
        // intact.
        rig.runUntil([&] { return rig.target.dataPacketCount() >= 2; });
        for (const auto& f : c.frames) rig.target.injectFrame(f);
        // An upgrade message too short to hold its header is ignored as well.
        rig.target.sendUpgradeMessage(QByteArray::fromHex("14"));
        ASSERT_TRUE(rig.runUntilStopped());
        // The count matches the injected frames, 4 for v2 for example. The one-byte upgrade
        // message is dropped without adding to it.
        EXPECT_EQ(rig.engine->malformedFrameCount(), int(c.frames.size()));
        EXPECT_TRUE(rig.lastStopped()->isStopped(DoneKind::completed));
    }
}

TEST(GaiaUpdateManager, DigestOutlivesTheProgressRecord) {
    Rig rig(P::v2);
    // A refused start ends the run early, and with it the progress record that held the digest.
    rig.target.setStartStatus(1);
    rig.start();
    ASSERT_TRUE(rig.runUntilStopped());
    ASSERT_TRUE(rig.lastStopped()->abortError());
    EXPECT_EQ(rig.lastStopped()->abortError()->kind, GaiaUpdateError::Kind::startFailed);
    EXPECT_FALSE(rig.engine->updateProgress().fileMD5); // the record was replaced
    // "Already in upgrade mode" to the connect command asks for a sync, with the file's digest.
    const auto before = rig.conn->sent.size();
    rig.engine->dataReceived(QByteArray::fromHex("FF010001000A864006"));
    ASSERT_EQ(rig.conn->sent.size(), before + 1);
    // The length 0007 covers the sync message: opcode 13, its own length 0004 in two bytes, and
    // the four digest bytes appended next.
    QByteArray expected = QByteArray::fromHex("FF010007000A0642130004");
    expected += GaiaData::md5(rig.file).right(4);
    EXPECT_EQ(rig.conn->sent.back().payload.toHex(), expected.toHex());
}

// Each block builds its own Rig, so one failure case leaves no state behind for the next.
TEST(GaiaUpdateManager, ConnectAndCommandErrors) {
    {
        Rig rig(P::v2);
        rig.target.setConnectStatus(2);
        rig.start();
        ASSERT_TRUE(rig.runUntilStopped());
        EXPECT_EQ(rig.lastStopped()->abortError()->kind, GaiaUpdateError::Kind::connectFailed);
        EXPECT_EQ(rig.sentOps(Op::UPGRADE_ABORT_REQ), 0); // the record was replaced first
    }
    {
        Rig rig(P::v3);
        rig.target.setConnectStatus(6); // already in upgrade mode: carry on
        rig.start();
        expectCompletedRun(rig);
    }
    {
        Rig rig(P::v2);
        rig.start();
        rig.runUntil([&] { return rig.target.dataPacketCount() >= 1; });
        // A reply has the command's number with 0x8000 added, so 8642 answers 0642, the command
        // that carries the upgrade messages. The last byte, 05, is the status.
        rig.target.injectFrame(QByteArray::fromHex("FF010001000A864205")); // control command refused
        ASSERT_TRUE(rig.runUntilStopped());
        EXPECT_EQ(rig.lastStopped()->abortError()->kind, GaiaUpdateError::Kind::unexpectedCommand);
        // Unlike the refused connect above, this error comes while an upgrade is running, so the
        // device is told to abort.
        EXPECT_EQ(rig.target.abortCount(), 1);
    }
    {
        Rig rig(P::v2);
        rig.start();
        rig.runUntil([&] { return rig.target.dataPacketCount() >= 1; });
        rig.target.injectFrame(QByteArray::fromHex("FF010001000A812307")); // some other command refused
        ASSERT_TRUE(rig.runUntilStopped());
        // The status byte 07 of the refused command becomes the error's number.
        EXPECT_EQ(*rig.lastStopped()->abortError(), GaiaUpdateError::unknownDeviceError(7));
    }
}

TEST(GaiaUpdateManager, MessageEdgeCases) {
    Rig rig(P::v3);
    // With the start request unanswered, the engine sits still and the messages below can be tried
    // one at a time.
    rig.target.ignore(Op::UPGRADE_START_REQ);
    rig.start();
    rig.runUntil([&] { return rig.sentOps(Op::UPGRADE_START_REQ) == 1; });
    rig.clock.advanceSeconds(1);
    // The count must stay the same through the next three messages, so a reaction to one of them
    // would be seen.
    const auto states = rig.conn->states.size();
    // v3 notifications 1 and 2 only log.
    rig.target.injectFrame(QByteArray::fromHex("FF040003001D0C81" "0B0000"));
    rig.target.injectFrame(QByteArray::fromHex("FF040003001D0C82" "0B0000"));
    // A sync confirmation with resume byte 7 resumes at start.
    rig.target.sendUpgradeMessage(SimUpgradeTarget::upgradeMessage(Op::UPGRADE_SYNC_CFM, QByteArray::fromHex("07")));
    rig.clock.advanceSeconds(1);
    EXPECT_EQ(rig.conn->states.size(), states);
    EXPECT_EQ(rig.engine->updateProgress().resumePoint, GaiaUpdateResumePoint::start);
    EXPECT_EQ(rig.engine->protocolVersion(), 3); // a confirmation without it means version 3
    // A start confirmation without a status fails the start.
    rig.target.sendUpgradeMessage(QByteArray::fromHex("020000"));
    rig.clock.advanceSeconds(1);
    EXPECT_EQ(rig.conn->lastState()->abortError()->kind, GaiaUpdateError::Kind::startFailed);
    EXPECT_FALSE(rig.engine->isUpdating());
}

TEST(GaiaUpdateManager, SecondTransferCompleteIsIgnored) {
    Rig rig(P::v2);
    // Five seconds leave room to act while the device is still away.
    rig.target.setRebootTime(5s);
    rig.start();
    rig.runUntil([&] { return rig.sawState("busy(paused)"); });
    const auto responses = rig.sentOps(Op::UPGRADE_TRANSFER_COMPLETE_RES);
    EXPECT_EQ(responses, 1);
    rig.engine->unpause(); // pretend the device is back early
    rig.clock.advance(10ms);
    // Goes straight to responseReceived, past the frame parsing, with a second transfer complete
    // message. The first was already answered before the reboot, so the number of responses must
    // stay at 1.
    rig.engine->responseReceived(IncomingMessageDescription::notification(0x12, QByteArray::fromHex("0B0000")));
    EXPECT_EQ(rig.sentOps(Op::UPGRADE_TRANSFER_COMPLETE_RES), 1);
}

TEST(GaiaUpdateManager, StartConditions) {
    FakeScheduler clock;
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto engine = std::make_shared<GaiaUpdateManager>(GaiaDeviceVersion::v2, conn);
    // Without a file nothing is sent and the engine stays ready, so a later start still works.
    engine->startUpdate(std::nullopt);
    EXPECT_TRUE(conn->sent.empty());
    EXPECT_FALSE(engine->isUpdating());
    EXPECT_TRUE(engine->updateState().kind == UpdateState::Kind::ready);
    engine->startUpdate(image(10));
    // One frame goes out at once; with no target to answer, the engine then stays at this first
    // step.
    EXPECT_EQ(conn->sent.size(), 1u);
    engine->startUpdate(image(20)); // already running
    EXPECT_EQ(conn->sent.size(), 1u);
    // Still the 10 bytes of the first file: the refused second start must not overwrite the record
    // of the running update.
    EXPECT_EQ(engine->updateProgress().transferSize, 10u);
    EXPECT_TRUE(engine->subtitle().has_value());
    EXPECT_TRUE(engine->restartUpdateAfterConnection());

    auto none = std::make_shared<GaiaUpdateManager>(GaiaDeviceVersion::unknown, conn);
    EXPECT_FALSE(none->updater());
    // With no updater for the version there is nothing to parse the frame, so it is dropped
    // without being counted as malformed.
    none->dataReceived(QByteArray::fromHex("FF010001000A864006"));
    EXPECT_EQ(none->malformedFrameCount(), 0);
}
