#pragma once
#include "DeviceCenter/TarvoData/TLVVersion.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The hexadecimal traces of the device link as the run log keeps them. A payload that carries
// device names (a scan report, a pairing history, a link report with the partner's name) shows the
// bytes of each name field by their length, "<name, 12 bytes>", and every other byte as two
// upper-case hexadecimal digits, as `DataExtension::hexString` writes them. The names are other
// people's devices: a phone's or laptop's name often carries its owner's.
namespace PayloadTrace {

// The value of a TLV message of class `tag1` and setting tag `tag2`.
QString tlvValue(quint32 tag1, quint32 tag2, TLVVersion version, const QByteArray& value);
// The value of a legacy frame with `tag` (its reply bit set or not).
QString legacyValue(quint16 tag, const QByteArray& value);
// A whole HID report, report ID first, sent or received. Each TLV packet and legacy frame in it is
// read as far as its bytes go; a packet that continues a message of several packets shows its
// payload by its length ("<data, 40 bytes>") when the report does not hold the message's start,
// since what it continues cannot be told from it alone.
QString report(const QByteArray& report);

} // namespace PayloadTrace
