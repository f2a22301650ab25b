// The upgrade engine's incoming messages in the middle of a transfer: an engine of each GAIA
// version (v2, v3, DFU) is started with a file and driven into its transfer by a well-behaved
// opening, then handed the input as frames from the device.
//
// Input: byte 0 picks the version; the rest is repeated [length][frame bytes...].
#include "FuzzEnvironment.h"

#include "GaiaOTA/GaiaUpdateManager.h"
#include "support/FakeScheduler.h"
#include "support/SimUpgradeConnection.h"
#include "support/SimUpgradeTarget.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static FakeScheduler* clock = new FakeScheduler;
    const int pick = data[0] % 3;
    const GaiaDeviceVersion version = pick == 0 ? GaiaDeviceVersion::v2 : pick == 1 ? GaiaDeviceVersion::v3 : GaiaDeviceVersion::dfu;
    const SimUpgradeTarget::Protocol protocol =
        pick == 0 ? SimUpgradeTarget::Protocol::v2 : pick == 1 ? SimUpgradeTarget::Protocol::v3 : SimUpgradeTarget::Protocol::dfu;

    QByteArray image(3000, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    auto connection = std::make_shared<SimUpgradeConnection>();
    auto engine = std::make_shared<GaiaUpdateManager>(version, connection);
    // A real target answers the opening, so the fuzzed frames arrive mid-transfer.
    SimUpgradeTarget target(protocol, 200);
    target.setExpectedImage(image);
    target.setRequestSize(500);
    connection->onSend = [&target](GaiaDeviceConnectionChannel channel, const QByteArray& payload) { target.receive(channel, payload); };
    std::weak_ptr<GaiaUpdateManager> weak = engine;
    target.onOutput = [weak](const QByteArray& frame) {
        if (auto e = weak.lock()) e->dataReceived(frame);
    };
    engine->startUpdate(image);
    for (int i = 0; i < 40 && target.dataPacketCount() < 2; ++i) clock->advance(std::chrono::milliseconds(50));
    target.onOutput = nullptr;

    std::size_t pos = 1;
    int frames = 0;
    while (pos < size && frames < 64) {
        const std::size_t length = std::min<std::size_t>(data[pos], size - pos - 1);
        ++pos;
        engine->dataReceived(QByteArray(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(length)));
        pos += length;
        ++frames;
        clock->advance(std::chrono::milliseconds(30));
    }
    engine->abort();
    engine->detach();
    clock->advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    return 0;
}
