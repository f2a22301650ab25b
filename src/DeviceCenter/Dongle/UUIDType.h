#pragma once
#include <QtGlobal>
#include <optional>

// The service of an SPP link.
enum class UUIDType : quint16 {
    Private = 0xFEF0, // Parlon3 and Dialon headsets
    Common = 0x1101,  // Parlon2 headsets (and the update engine)
};

inline std::optional<UUIDType> uuidTypeFromRaw(quint32 raw) {
    if (raw == 0xFEF0) return UUIDType::Private;
    if (raw == 0x1101) return UUIDType::Common;
    return std::nullopt;
}
