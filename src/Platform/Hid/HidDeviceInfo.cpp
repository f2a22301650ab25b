/*
 * Formats a HID interface's properties as one line of text, with a dash or an empty string for
 * values that are not set.
 */
#include "Platform/Hid/HidDeviceInfo.h"

namespace Platform {

QString HidDeviceInfo::description() const {
    // Pads to four hex digits: 418 becomes 0x01a2.
    auto hex = [](const std::optional<int>& v) {
        return v ? QStringLiteral("0x%1").arg(*v, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
    };
    return QStringLiteral("<HID %1 vid=%2 pid=%3 usagePage=%4 product=\"%5\" serial=\"%6\" location=%7 version=%8>")
        .arg(path, hex(vendorID), hex(productID), hex(primaryUsagePage), product.value_or(QString()),
             serialNumber.value_or(QString()), locationID.value_or(QStringLiteral("-")), hex(versionNumber));
}

} // namespace Platform
