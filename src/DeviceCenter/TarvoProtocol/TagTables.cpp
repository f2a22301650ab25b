/*
 * Names the setting tag of a message for the logs: the class, and for dongles the version too,
 * picks the enumeration in which the tag is looked up, and a tag it does not hold gives an empty
 * string.
 */
#include "DeviceCenter/TarvoProtocol/TagTables.h"

#include "DeviceCenter/Extension/DataExtension.h"

namespace {
template <class E>
QString nameOf(quint32 tag) {
    if (auto e = fromRaw<E>(tag)) return caseName(*e);
    return QString();
}
} // namespace

QString findTLVEnumNameFor(const QByteArray& v2, const QByteArray& v3, TLVVersion version) {
    const quint32 tag1 = v2.size() >= 4 ? DataExtension::toUInt32(v2) : 0;
    quint32 tag2 = v3.size() >= 4 ? DataExtension::toUInt32(v3) : 0;
    // Notifications of the dongle keep the top bit; every other class carries the reply bit there.
    if (tag1 != 18) tag2 &= ~0x8000u;
    const bool v480 = version == TLVVersion::v480;
    switch (tag1) {
    // Headset classes 1 to 3 use one enumeration each, whatever the version.
    case 1: return nameOf<PcSetParl3_Tag2>(tag2);
    case 2: return nameOf<PcGetParl3_Tag2>(tag2);
    case 3: return nameOf<PcSyncParl3_Tag2>(tag2);
    case 16: return v480 ? nameOf<PcSetDongle480_Tag2>(tag2) : nameOf<PcSetDongle470_Tag2>(tag2);
    // A reply to the pairing history request carries 0x8006, which the mask above has reduced to
    // 6.
    case 17: return v480 ? nameOf<PcGetDongle480_Tag2>(tag2) : nameOf<PcGetDongle470_Tag2>(tag2);
    case 18: return v480 ? nameOf<PcSyncDongle480_Tag2>(tag2) : nameOf<PcSyncDongle470_Tag2>(tag2);
    default: return QString();
    }
}

QString findLegacyEnumNameFor(quint16 tag) {
    // A reply tag 0xF004 becomes 0x7004, `getDevicePairingList`.
    if (auto e = fromRaw<Parl2_Tag>(static_cast<quint16>(tag & 0x7FFF))) return caseName(*e);
    return QString();
}
