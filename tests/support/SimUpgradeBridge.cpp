/*
 * Carries upgrade traffic between a simulated dongle or headset and an upgrade target, and turns
 * the target's reboot into a loss and return of the device. Incoming messages hop from the
 * dongle's write thread to the main queue, where the target handles them; its answers go back
 * through callbacks set when the bridge is made. A DFU bridge holds its dongle from the start,
 * while a GAIA bridge learns its dongle from each packet that arrives. Both guard queued work with
 * a weak pointer that expires with the bridge.
 */
#include "support/SimUpgradeBridge.h"

#include "Platform/Dispatch.h"
#include "DeviceCenter/TarvoData/TransPortData.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetLink.h"
#include "support/SimHidBackend.h"

SimUpgradeBridge::SimUpgradeBridge(SimHidBackend& backend, std::shared_ptr<SimDongle> dongle)
    : m_backend(backend), m_dongle(std::move(dongle)) {}

SimUpgradeBridge::~SimUpgradeBridge() {
    *m_alive = false;
    // The dongle is shared and may outlive the bridge, while its handler holds a raw pointer to
    // it. A GAIA bridge has no dongle here, hence the test.
    if (m_dongle) m_dongle->dfuHandler = nullptr;
}

std::unique_ptr<SimUpgradeBridge> SimUpgradeBridge::dfu(SimHidBackend& backend, std::shared_ptr<SimDongle> dongle) {
    // The constructor is private, so std::make_unique can't reach it.
    std::unique_ptr<SimUpgradeBridge> bridge(new SimUpgradeBridge(backend, std::move(dongle)));
    SimUpgradeBridge* self = bridge.get();
    self->m_target = std::make_unique<SimUpgradeTarget>(SimUpgradeTarget::Protocol::dfu);
    std::weak_ptr<bool> alive = self->m_alive;

    // Output reports arrive on the dongle's write thread; the target lives on the main thread.
    self->m_dongle->dfuHandler = [self, alive](SimDongle&, int reportId, const QByteArray& message) {
        Platform::Dispatch::main().async([self, alive, reportId, message] {
            // A message queued before the bridge went is dropped here, before the raw pointer is
            // used.
            if (alive.expired()) return;
            self->m_target->receive(reportId == 3 ? GaiaDeviceConnectionChannel::dfu63 : GaiaDeviceConnectionChannel::dfu,
                                    message);
        });
    };
    self->m_target->onOutput = [self](const QByteArray& frame) { self->m_dongle->pushDfu(frame); };
    self->m_target->onDisappear = [self] { self->m_backend.unplug(self->m_dongle); };
    self->m_target->onReappear = [self] {
        // Read when the target reappears, so a test may still change it after the bridge is made.
        if (!self->m_staysAway) self->m_backend.plug(self->m_dongle);
    };
    return bridge;
}

// The headset as the dongle sees it: its own requests to the wrapped headset, GAIA to the target.
class SimUpgradeBridge::GaiaEndpoint final : public SimHeadsetEndpoint {
public:
    GaiaEndpoint(SimUpgradeBridge* bridge, std::shared_ptr<SimHeadsetEndpoint> inner, std::weak_ptr<bool> alive)
        : m_bridge(bridge), m_inner(std::move(inner)), m_alive(std::move(alive)) {}
    void handleTLVRequest(SimDongle& dongle, const SimTLVRequest& request) override { m_inner->handleTLVRequest(dongle, request); }
    void handleLegacyRequest(SimDongle& dongle, const LegacyData& request) override {
        m_inner->handleLegacyRequest(dongle, request);
    }
    void handleGaiaPacket(SimDongle& dongle, const QByteArray& packet) override {
        // On the dongle's write thread; the target lives on the main thread.
        Platform::Dispatch::main().async([bridge = m_bridge, alive = m_alive, d = dongle.shared_from_this(), packet] {
            if (!alive.expired()) bridge->receiveGaiaPacket(d, packet);
        });
    }

private:
    SimUpgradeBridge* m_bridge;
    std::shared_ptr<SimHeadsetEndpoint> m_inner;
    std::weak_ptr<bool> m_alive;
};

std::unique_ptr<SimUpgradeBridge> SimUpgradeBridge::gaia(SimHidBackend& backend, SimUpgradeTarget::Protocol protocol,
                                                         std::shared_ptr<SimHeadsetEndpoint> inner,
                                                         std::shared_ptr<SimHeadsetLink> link) {
    std::unique_ptr<SimUpgradeBridge> bridge(new SimUpgradeBridge(backend, nullptr));
    SimUpgradeBridge* self = bridge.get();
    self->m_link = std::move(link);
    self->m_target = std::make_unique<SimUpgradeTarget>(protocol);
    self->m_endpoint = std::make_shared<GaiaEndpoint>(self, std::move(inner), self->m_alive);
    self->m_target->onOutput = [self](const QByteArray& frame) {
        // Until a first packet has come in there is no dongle to answer on, and the frame is
        // dropped.
        if (auto d = self->m_gaiaDongle.lock()) d->pushFrame(0x11, frame);
    };
    self->m_target->onDisappear = [self] {
        if (self->m_link) self->m_link->pushBluetoothStatus(false);
    };
    self->m_target->onReappear = [self] {
        // The link is looked up at each reboot, so one given later through setLink still takes
        // effect.
        if (self->m_link && !self->m_staysAway) self->m_link->pushBluetoothStatus(true);
    };
    return bridge;
}

void SimUpgradeBridge::receiveGaiaPacket(const std::shared_ptr<SimDongle>& dongle, const QByteArray& packet) {
    m_gaiaDongle = dongle;
    if (!dongle->isKivo480()) {
        m_target->receive(GaiaDeviceConnectionChannel::command, packet);
        return;
    }
    // A Kivo480 message: the transport header (length, CRC) leads the first packet only.
    if (m_pendingLength < 0) {
        const auto header = TransPortData::decode(packet);
        // The length stays -1, so the next packet is tried as a first one again.
        if (!header) return;
        m_pendingLength = header->tlvLength;
        m_pending = packet.mid(TransPortData::kSize);
    } else {
        m_pending.append(packet);
    }
    // With a length of 100 and 60 bytes after the header, this waits; a second packet of 60 makes
    // 120, of which the first 100 go to the target and the surplus is discarded.
    if (m_pending.size() < m_pendingLength) return;
    const QByteArray frame = m_pending.left(m_pendingLength);
    m_pending.clear();
    m_pendingLength = -1;
    m_target->receive(GaiaDeviceConnectionChannel::command, frame);
}
