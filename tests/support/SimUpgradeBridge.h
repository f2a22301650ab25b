#pragma once
#include "support/SimUpgradeTarget.h"

#include <memory>

class SimDongle;
class SimHeadsetEndpoint;
class SimHeadsetLink;
class SimHidBackend;

// Puts a simulated upgrade target behind a simulated dongle, so the update runs over the real link:
// DFU messages on the dongle's firmware reports (3 and 5) reach the target, the target's answers come
// back as DFU replies on report 6, and the target's reboot is the dongle's unplug and replug with the
// same serial number. For a headset, GAIA packets on report 0x10 (reassembled from the Kivo480's
// transport header, or whole on a Kivo470) reach a v2 or v3 target, its frames come back on report
// 0x11, and its reboot is the headset's Bluetooth link going down and up again. The dongle's own
// answers (current mode, OTA mode, SPP) stay with SimDongle and SimHeadsetLink.
class SimUpgradeBridge {
public:
    // Attaches a DFU target to `dongle`; `backend` carries out the reboot.
    static std::unique_ptr<SimUpgradeBridge> dfu(SimHidBackend& backend, std::shared_ptr<SimDongle> dongle);
    // A GAIA target inside the headset `inner`: plug the returned endpoint in its place. `link` carries
    // out the reboot.
    static std::unique_ptr<SimUpgradeBridge> gaia(SimHidBackend& backend, SimUpgradeTarget::Protocol protocol,
                                                  std::shared_ptr<SimHeadsetEndpoint> inner,
                                                  std::shared_ptr<SimHeadsetLink> link);
    std::shared_ptr<SimHeadsetEndpoint> endpoint() const { return m_endpoint; }
    // The link that reboots the headset, when it is known only after the endpoint was made.
    void setLink(std::shared_ptr<SimHeadsetLink> link) { m_link = std::move(link); }
    ~SimUpgradeBridge();

    SimUpgradeTarget& target() { return *m_target; }
    // The target's reboot does not bring the dongle back (a dongle lost after its restart).
    void setStaysAwayAfterReboot(bool away) { m_staysAway = away; }

private:
    class GaiaEndpoint;
    SimUpgradeBridge(SimHidBackend& backend, std::shared_ptr<SimDongle> dongle);
    void receiveGaiaPacket(const std::shared_ptr<SimDongle>& dongle, const QByteArray& packet);

    SimHidBackend& m_backend;
    std::shared_ptr<SimDongle> m_dongle;
    std::unique_ptr<SimUpgradeTarget> m_target;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_staysAway = false;
    std::shared_ptr<SimHeadsetEndpoint> m_endpoint;
    std::shared_ptr<SimHeadsetLink> m_link;
    std::weak_ptr<SimDongle> m_gaiaDongle;
    QByteArray m_pending;        // a Kivo480 message being reassembled
    int m_pendingLength = -1;
};
