/*
 * Stores what the engine reports before calling the optional hooks, so a hook run while `record`
 * is on already finds its own payload or state at the end of the lists; clear() empties them but
 * leaves the hooks and `record` as set.
 */
#include "support/SimUpgradeConnection.h"

void SimUpgradeConnection::sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload) {
    ++sendCount;
    if (record) sent.push_back({channel, payload});
    if (onSend) onSend(channel, payload);
}

void SimUpgradeConnection::upgradeProgress(float percent) {
    if (record) progress.push_back(percent);
}

void SimUpgradeConnection::upgradeStateUpdate(const UpdateState& state) {
    states.push_back(state);
    if (onState) onState(state);
}

void SimUpgradeConnection::clear() {
    sent.clear();
    states.clear();
    progress.clear();
    sendCount = 0;
}

std::vector<QString> SimUpgradeConnection::stateNames() const {
    std::vector<QString> names;
    names.reserve(states.size());
    for (const auto& s : states) names.push_back(s.debugDescription());
    return names;
}
