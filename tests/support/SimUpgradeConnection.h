#pragma once
#include "GaiaOTA/GaiaDeviceConnectionProtocol.h"

#include <functional>
#include <vector>

// The engine's side of a simulated link: records what the engine and its updater hand over and
// forwards outgoing payloads (typically to a SimUpgradeTarget's receive()).
class SimUpgradeConnection final : public GaiaDeviceConnectionProtocol {
public:
    struct Sent {
        GaiaDeviceConnectionChannel channel;
        QByteArray payload;
    };

    void sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload) override;
    void upgradeProgress(float percent) override;
    void upgradeStateUpdate(const UpdateState& state) override;

    // Called for every outgoing payload, inside sendData.
    std::function<void(GaiaDeviceConnectionChannel, const QByteArray&)> onSend;
    std::function<void(const UpdateState&)> onState;

    // Off: nothing is kept (benchmarks).
    bool record = true;
    std::vector<Sent> sent;
    std::vector<UpdateState> states;
    std::vector<float> progress;
    std::size_t sendCount = 0;

    void clear();
    // The states as their debug descriptions, e.g. "busy(transferring)".
    std::vector<QString> stateNames() const;
    const UpdateState* lastState() const { return states.empty() ? nullptr : &states.back(); }
};
