#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// The kind of a headset. Stored (device cache) and compared as its raw number.
enum class HeadsetType : quint32 {
    KTQ = 0,     // Dialon conference headset
    MZK = 1,     // Parlon2 headset (legacy protocol)
    JWN = 2,     // Parlon3 headset
    Invalid = 3, // not recognised
};

namespace HeadsetTypes {
// A raw value above 3 makes no HeadsetType.
std::optional<HeadsetType> fromRaw(quint32 raw);
// The case name, as log lines print it.
QString name(HeadsetType type);
} // namespace HeadsetTypes
