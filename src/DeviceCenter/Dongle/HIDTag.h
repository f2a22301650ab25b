#pragma once

// The primary usage pages of a dongle's two HID interfaces.
enum class HIDTag : int {
    firmwareDevice = 0xFF00, // reports 3, 5 (DFU out) and 6 (DFU in)
    protocolDevice = 0x0C,   // every other report
};
