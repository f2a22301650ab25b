#pragma once
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"
#include "Platform/Hid/HidConfig.h"

// The dongle editions; raw values are their USB product IDs (CMake settings TARVO_PID_*).
enum class DongleType : int {
    Kivo470A = TARVO_PID_KIVO470A,
    Kivo470C = TARVO_PID_KIVO470C,
    Kivo480A = TARVO_PID_KIVO480A,
    Kivo480C = TARVO_PID_KIVO480C,
};

template <> struct EnumInfo<DongleType> {
    static constexpr std::array cases{EnumCase<DongleType>{DongleType::Kivo470A, "Kivo470A"},
        EnumCase<DongleType>{DongleType::Kivo470C, "Kivo470C"}, EnumCase<DongleType>{DongleType::Kivo480A, "Kivo480A"},
        EnumCase<DongleType>{DongleType::Kivo480C, "Kivo480C"}};
};

// The four editions in case order.
inline constexpr std::array<DongleType, 4> DonglePairs{DongleType::Kivo470A, DongleType::Kivo470C,
                                                       DongleType::Kivo480A, DongleType::Kivo480C};
