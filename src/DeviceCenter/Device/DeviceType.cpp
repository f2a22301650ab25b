/*
 * Maps the two device enums to fixed text labels through two overloads of name.
 */
#include "DeviceCenter/Device/DeviceType.h"

namespace DeviceTypes {

QString name(DeviceType type) {
    switch (type) {
    case DeviceType::dongle470: return QStringLiteral("dongle470");
    case DeviceType::dongle480: return QStringLiteral("dongle480");
    case DeviceType::headsetMZK: return QStringLiteral("headsetMZK");
    case DeviceType::headsetJWN: return QStringLiteral("headsetJWN");
    case DeviceType::headsetKTQ: return QStringLiteral("headsetKTQ");
    case DeviceType::Invalid: return QStringLiteral("Invalid");
    }
    // Reached only by a value cast from outside the enumerators; without a default case, compilers
    // can warn about an enumerator left unhandled.
    return QStringLiteral("Invalid");
}

QString name(DeviceClassType type) {
    return type == DeviceClassType::dongle ? QStringLiteral("dongle") : QStringLiteral("headset");
}

} // namespace DeviceTypes
