#pragma once
#include "GaiaOTA/Base/GaiaError.h"

#include <QByteArray>
#include <optional>
#include <variant>

// Which framing a device speaks; chooses the packet type and the updater.
enum class GaiaDeviceVersion { unknown, v2, v3, dfu };

enum class ConnectionKind : int { iap2 = 0, ble = 1, spp = 2 };
namespace ConnectionKindInfo {
inline std::optional<ConnectionKind> fromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<ConnectionKind>(raw);
}
} // namespace ConnectionKindInfo

enum class GaiaDeviceType { unknown, earbud, headset, chargingCase };

// A connection's state; any two `failed` states are equal whatever their reasons.
struct GaiaDeviceState {
    enum class Kind { failed, disconnected, awaitingTransportSetUp, settingUpTransport, transportReady, settingUpGaia, gaiaReady };
    Kind kind = Kind::disconnected;
    GaiaError reason; // for `failed`

    static GaiaDeviceState failed(GaiaError reason) { return {Kind::failed, std::move(reason)}; }
    static GaiaDeviceState of(Kind kind) { return {kind, {}}; }
    bool operator==(const GaiaDeviceState& other) const { return kind == other.kind; }
};

// The answer to the device's transfer-complete indication; the value is the action byte on the wire.
enum class UpdateCommitOptions : quint8 { interactive = 0, cancel = 1, silent = 2 };

// Transport settings of an upgrade, one alternative per transport.
struct UpdateTransportOptions {
    struct Constants {
        static constexpr int rwcpMaxWindow = 31;
        static constexpr int maxSizeWithoutDLE = 23;
    };
    struct Ble { bool useDLE = false; int maxMessageSize = 0; };
    struct BleRWCP { bool useDLE = false; int maxMessageSize = 0; int initialWindowSize = 0; int maxWindowSize = 0; };
    struct Iap2 { bool useDLE = false; int maxMessageSize = 0; bool expectACKs = false; };
    struct Spp { int maxMessageSize = 0; };
    std::variant<Ble, BleRWCP, Iap2, Spp> value;
};

// What a transport offers.
struct UpdateTransportCapabilities {
    struct Ble { bool lengthExtensionAvailable = false; bool rwcpAvailable = false; int maxMessageSize = 0; int optimumMessageSize = 0; };
    struct Iap2 { bool lengthExtensionAvailable = false; int maxMessageSize = 0; int optimumMessageSize = 0; };
    struct None {};
    std::variant<None, Ble, Iap2> value;
};

struct DFUState {
    struct Active { UpdateTransportOptions settings; QByteArray data; };
    struct None {};
    std::variant<None, Active> value;
};
