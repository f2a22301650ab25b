#pragma once
#include <QColor>

// The platform's named colours that some controls start from, before a screen gives them its own.
namespace PlatformColors {
// The platform's plain grey: white at one half.
inline QColor gray() { return QColor(0x80, 0x80, 0x80); }
} // namespace PlatformColors
