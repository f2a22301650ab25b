/*
 * Tests how the update engine answers a device's requests for file data, with the test feeding in
 * the device's messages by hand. A request names a byte count and a number of bytes to skip; the
 * engine cuts that part of the file into packets and the connection records them. With v2 the
 * first packet goes out at once and each acknowledgement releases the next, while with dfu a timer
 * does. Once the last packet is out, the next acknowledgement or timer step starts validation.
 * Requests that do not fit the file abort the update.
 */
#include "GaiaOTA/GaiaUpdateManager.h"
#include "support/FakeScheduler.h"
#include "support/SimUpgradeConnection.h"
#include "support/SimUpgradeTarget.h"

#include <gtest/gtest.h>

namespace {
using Op = UpdateControlOperations;

// Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a chunk taken from a
// slightly wrong offset does not match.
QByteArray file(int n) {
    QByteArray f(n, '\0');
    for (int i = 0; i < n; ++i) f[i] = char(i * 7 + 3);
    return f;
}
// Writes the highest byte first: 1000 becomes 00 00 03 E8.
QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return out;
}
// The length byte counts the message plus one byte before it, so a message here can have at most
// 254 bytes.
QByteArray v2Event(const QByteArray& message) {
    QByteArray f = QByteArray::fromHex("FF0100");
    f.append(char(message.size() + 1));
    f.append(QByteArray::fromHex("000A400312"));
    f.append(message);
    return f;
}
const QByteArray kV2ControlAck = QByteArray::fromHex("FF010001000A864200");
QByteArray dataRequest(quint32 wanted, quint32 skip) {
    return SimUpgradeTarget::upgradeMessage(Op::UPGRADE_DATA_BYTES_REQ, u32(wanted) + u32(skip));
}

// An engine with a recording connection and no device: the test plays the device.
struct HandFed {
    // Starting the update already sends messages. They are cleared once pending work has run, so
    // the tests see only what follows their own requests.
    explicit HandFed(GaiaDeviceVersion version, int fileSize = 1000) : data(file(fileSize)) {
        engine = std::make_shared<GaiaUpdateManager>(version, conn);
        engine->startUpdate(data);
        clock.runPending();
        conn->clear();
    }
    // On v2 data has a channel of its own; on dfu it shares one with other messages and is told
    // apart by its first byte.
    std::vector<QByteArray> dataPackets() const {
        std::vector<QByteArray> out;
        for (const auto& s : conn->sent)
            if (s.channel == GaiaDeviceConnectionChannel::data ||
                (s.channel == GaiaDeviceConnectionChannel::dfu && s.payload.startsWith(char(0x04))))
                out.push_back(s.payload);
        return out;
    }
    // For a payload shorter than the header, mid() gives an empty array, which does not match a
    // non-empty prefix.
    int countSent(const QByteArray& prefixAfterHeader, qsizetype header = 8) const {
        int n = 0;
        for (const auto& s : conn->sent)
            if (s.payload.mid(header).startsWith(prefixAfterHeader)) ++n;
        return n;
    }
    FakeScheduler clock;
    QByteArray data;
    std::shared_ptr<SimUpgradeConnection> conn = std::make_shared<SimUpgradeConnection>();
    std::shared_ptr<GaiaUpdateManager> engine;
};
} // namespace

TEST(DataRequest, ThousandBytesInFivePacketsReachesFullProgress) {
    HandFed t(GaiaDeviceVersion::v2);
    t.engine->dataReceived(v2Event(dataRequest(1000, 0)));
    EXPECT_TRUE(t.conn->states.front().isBusy(UpdateStateProgress::startTransfer));
    EXPECT_TRUE(t.conn->states.back().isBusy(UpdateStateProgress::transferring));
    // The request itself sent the first packet, so four acknowledgements bring out the other four.
    for (int i = 0; i < 4; ++i) t.engine->dataReceived(kV2ControlAck);
    const auto packets = t.dataPackets();
    ASSERT_EQ(packets.size(), 5u);
    // Four full packets carry 948 bytes, which leaves 52 for the last.
    const int sizes[] = {237, 237, 237, 237, 52};
    QByteArray reassembled;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(packets[i].size() - 12, sizes[i]) << i;
        EXPECT_EQ(static_cast<quint8>(packets[i][11]), i == 4 ? 1 : 0) << i; // last-packet byte
        reassembled += packets[i].mid(12);
    }
    EXPECT_EQ(reassembled, t.data);
    EXPECT_TRUE(t.engine->updateProgress().needToValidate);
    // Every file byte counted: the transfer ends at 100 %.
    EXPECT_EQ(t.engine->updateProgress().progress, 1000u);
    ASSERT_EQ(t.conn->progress.size(), 5u);
    EXPECT_FLOAT_EQ(t.conn->progress.back(), 100.0f);
    EXPECT_FLOAT_EQ(t.conn->progress.front(), 23.7f);
    EXPECT_DOUBLE_EQ(t.engine->percentProgress(), 100.0);

    // The next response finds the queue empty: validation begins, once.
    const auto validationRequests = [&] { return t.countSent(QByteArray::fromHex("160004")); };
    t.engine->dataReceived(kV2ControlAck);
    EXPECT_TRUE(t.conn->states.back().isBusy(UpdateStateProgress::validating));
    EXPECT_EQ(validationRequests(), 1);
    EXPECT_FALSE(t.engine->isSendingPackage());
    t.engine->dataReceived(kV2ControlAck);
    EXPECT_EQ(validationRequests(), 1);
}

TEST(DataRequest, SkipMovesTheOffsetAndCountsAsDone) {
    HandFed t(GaiaDeviceVersion::v2);
    t.engine->dataReceived(v2Event(dataRequest(100, 50)));
    const auto& p = t.engine->updateProgress();
    EXPECT_EQ(p.skipped, 50u);
    // The offset is where the next request will continue: 50 skipped plus 100 sent.
    EXPECT_EQ(p.startOffset, 150u);
    EXPECT_EQ(p.progress, 150u); // 50 skipped + 100 sent
    const auto packets = t.dataPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].mid(12), t.data.mid(50, 100));
    EXPECT_EQ(static_cast<quint8>(packets[0][11]), 0); // more coming
    EXPECT_FALSE(p.needToValidate);
}

TEST(DataRequest, InvalidRequestsAbort) {
    // 995 + 10 passes the end at 1000; seven bytes are one short of two 32 bit numbers; 0xFFFFFFFF
    // + 2 wraps to 1 in 32 bits and would then look valid.
    const std::pair<const char*, QByteArray> cases[] = {
        {"beyond the end", dataRequest(10, 995)},
        {"seven-byte body", SimUpgradeTarget::upgradeMessage(Op::UPGRADE_DATA_BYTES_REQ, QByteArray(7, '\0'))},
        {"overflowing sum", dataRequest(0xFFFFFFFF, 2)},
    };
    for (const auto& [what, message] : cases) {
        SCOPED_TRACE(what);
        HandFed t(GaiaDeviceVersion::v2);
        t.engine->dataReceived(v2Event(message));
        ASSERT_FALSE(t.conn->states.empty());
        const auto* error = t.conn->states.back().abortError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, GaiaUpdateError::Kind::invalidDataRequest);
        EXPECT_EQ(t.countSent(QByteArray::fromHex("070000")), 1); // abort request
        EXPECT_TRUE(t.dataPackets().empty());
    }
}

TEST(DataRequest, ZeroBytesWithFullSkip) {
    HandFed t(GaiaDeviceVersion::v2);
    t.engine->dataReceived(v2Event(dataRequest(0, 1000)));
    const auto& p = t.engine->updateProgress();
    EXPECT_EQ(p.skipped, 1000u);
    EXPECT_EQ(p.progress, 1000u);
    EXPECT_EQ(p.startOffset, 0u);
    EXPECT_TRUE(t.dataPackets().empty());
    EXPECT_FALSE(t.conn->lastState()->abortError());
    EXPECT_DOUBLE_EQ(t.engine->timeRemaining(), 0.0); // skipped all: nothing to estimate
}

// Builds its own engine because HandFed starts the update at once, and the figures before the
// start are checked too.
TEST(DataRequest, FreshFiguresAndTimeRemaining) {
    FakeScheduler clock;
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto engine = std::make_shared<GaiaUpdateManager>(GaiaDeviceVersion::v2, conn);
    EXPECT_DOUBLE_EQ(engine->percentProgress(), 0.0);
    EXPECT_DOUBLE_EQ(engine->timeRemaining(), 0.0);
    engine->startUpdate(file(1000));
    engine->dataReceived(v2Event(dataRequest(500, 0))); // first request: startTime = now
    EXPECT_DOUBLE_EQ(engine->timeRemaining(), 2.0 * 0.0); // elapsed 0
    clock.advanceSeconds(4);
    engine->dataReceived(kV2ControlAck); // 474 of 1000 bytes after 4 s
    // Two packets of 237 bytes are out after 4 s. At that rate the whole file takes about 8.44 s,
    // so about 4.44 s remain.
    EXPECT_NEAR(engine->timeRemaining(), 4.0 / (474.0 / 1000.0) - 4.0, 1e-9);
}

TEST(DataRequest, DfuPacketsArePacedByTime) {
    HandFed t(GaiaDeviceVersion::dfu);
    t.engine->dataReceived(dataRequest(1000, 0));
    EXPECT_EQ(t.dataPackets().size(), 1u);
    // The next packet is due after 10 ms, so at 9 ms there must still be one.
    t.clock.advance(std::chrono::milliseconds(9));
    EXPECT_EQ(t.dataPackets().size(), 1u);
    t.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(t.dataPackets().size(), 2u);
    // A request arriving while a pacing step is pending queues behind it without a second chain.
    t.engine->dataReceived(dataRequest(0, 0));
    EXPECT_EQ(t.dataPackets().size(), 2u);
    t.clock.advance(std::chrono::milliseconds(30));
    const auto packets = t.dataPackets();
    ASSERT_EQ(packets.size(), 5u);
    // A dfu packet carries up to 249 bytes after a four-byte header: 4 x 249 = 996, which leaves
    // 4.
    const int sizes[] = {249, 249, 249, 249, 4};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(packets[i].size() - 4, sizes[i]) << i;
    EXPECT_EQ(t.engine->updateProgress().progress, 1000u);
    // One more step finds the queue empty and moves on to validation, with no acknowledgement
    // needed.
    t.clock.advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(t.conn->states.back().isBusy(UpdateStateProgress::validating));
}
