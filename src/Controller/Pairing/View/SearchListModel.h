#pragma once
#include <QString>
#include <optional>

// The state of one device found by a scan.
enum class PairState : int { unpaired = 0, pairing = 1, paired = 2 };

inline std::optional<PairState> pairStateFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<PairState>(raw);
}

inline QString pairStateName(PairState state) {
    switch (state) {
    case PairState::unpaired: return QStringLiteral("unpaired");
    case PairState::pairing: return QStringLiteral("pairing");
    case PairState::paired: return QStringLiteral("paired");
    }
    return {};
}

// One device found by a scan, keyed by its address (12 upper-case hex digits as reported).
struct SearchListModel {
    SearchListModel(QString deviceName, QString bluetoothAddress)
        : deviceName(std::move(deviceName)), bluetoothAddress(std::move(bluetoothAddress)) {}
    QString deviceName;
    QString bluetoothAddress;
    PairState state = PairState::unpaired;
};
