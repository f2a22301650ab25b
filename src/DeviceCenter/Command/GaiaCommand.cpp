/*
 * Cuts a GAIA message into numbered packets, or wraps it whole in one, and encodes each packet for
 * the dongle in the framing its version asks for.
 */
#include "DeviceCenter/Command/GaiaCommand.h"

#include "DeviceCenter/TarvoData/Crc16.h"
#include "DeviceCenter/TarvoData/TransPortData.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "Stability/Logger.h"

GaiaCommand::GaiaCommand(PackageMessageReportId prefix, quint8 totalPackets, quint8 packetIndex, const QByteArray& value,
                         TLVVersion version)
    : m_validLength(static_cast<quint16>(value.size())), m_totalPackets(totalPackets), m_packetIndex(packetIndex),
      m_value(value), m_version(version), m_prefix(prefix) {}

QList<std::shared_ptr<GaiaCommand>> GaiaCommand::createCommands(PackageMessageReportId prefix,
                                                                 const QByteArray& gaiaData, TLVVersion version) {
    QList<std::shared_ptr<GaiaCommand>> out;
    if (gaiaData.size() > 0xFFFF) {
        Logger::error(QStringLiteral("GAIA message of %1 bytes is longer than its transport header can say; not sent")
                          .arg(gaiaData.size()));
        return out;
    }
    // The header goes in front of the stream before the cut, so it takes up room in the first
    // packet and the later ones carry message bytes only.
    QByteArray stream = TransPortData(static_cast<quint16>(gaiaData.size()), calculateCRC16(gaiaData)).encode();
    stream.append(gaiaData);
    const qsizetype size = version == TLVVersion::v480 ? 503 : 454;
    // Rounds up: a stream of 1,000 bytes at 503 gives 1502 / 503 = 2 packets, of 503 and 497
    // bytes. The length limit above keeps the count within the single byte of totalPackets.
    const auto count = static_cast<int>((stream.size() + size - 1) / size);
    for (int i = 0; i < count; ++i) {
        // Packet numbers start at 1; mid() shortens the last piece to what is left.
        out.append(std::make_shared<GaiaCommand>(prefix, static_cast<quint8>(count), static_cast<quint8>(i + 1),
                                                 stream.mid(i * size, size), version));
    }
    return out;
}

std::shared_ptr<GaiaCommand> GaiaCommand::createCommand(PackageMessageReportId prefix, const QByteArray& gaiaData,
                                                        TLVVersion version) {
    return std::make_shared<GaiaCommand>(prefix, 1, 1, gaiaData, version);
}

QString GaiaCommand::calculateUniqueId(quint16 tag) { return QString::asprintf("%04X", tag | 0x8000); }

// Only the v480 frame carries length, packet total and index; the v470 one is built from the value
// alone.
QByteArray GaiaCommand::bincode() const {
    const QByteArray frame =
        m_version == TLVVersion::v480
            ? PackageHandle::createGaiaData(m_validLength, m_totalPackets, m_packetIndex, m_value).encode()
            : PackageHandle::createGaiaDataByV470(m_value);
    return PackageHandle::addReportIdToPackage(static_cast<quint8>(reportId()), frame);
}
