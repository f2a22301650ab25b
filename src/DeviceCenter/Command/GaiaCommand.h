#pragma once
#include "DeviceCenter/Command/Command.h"
#include "DeviceCenter/TarvoData/TLVVersion.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"

#include <QList>
#include <atomic>

// One packet of a GAIA message for a headset, written with the dongle's unpaced send.
class GaiaCommand : public Command {
public:
    GaiaCommand(PackageMessageReportId prefix = PackageMessageReportId::toMZK, quint8 totalPackets = 1,
                quint8 packetIndex = 1, const QByteArray& value = {}, TLVVersion version = TLVVersion::v480);

    // Prefixes the message with its transport header (length, CRC-16 of the message) and cuts the
    // stream into packets of 503 (v480) or 454 (v470) bytes. Empty for a message longer than 65,535
    // bytes, which the formats cannot carry (logged).
    static QList<std::shared_ptr<GaiaCommand>> createCommands(PackageMessageReportId prefix, const QByteArray& gaiaData,
                                                              TLVVersion version = TLVVersion::v480);
    // The whole message in one packet, 1 of 1, without transport header.
    static std::shared_ptr<GaiaCommand> createCommand(PackageMessageReportId prefix, const QByteArray& gaiaData,
                                                      TLVVersion version = TLVVersion::v480);
    static QString calculateUniqueId(quint16 tag);

    quint16 validLength() const { return m_validLength; }
    quint8 totalPackets() const { return m_totalPackets; }
    quint8 packetIndex() const { return m_packetIndex; }
    const QByteArray& value() const { return m_value; }
    TLVVersion version() const { return m_version; }
    PackageMessageReportId prefix() const { return m_prefix.load(); }
    void setPrefix(PackageMessageReportId prefix) { m_prefix.store(prefix); }

    QByteArray bincode() const override;
    QString uniqueId() const override { return QStringLiteral("uniqueId_GAIAOTA"); }
    int maxLength() const override { return m_version == TLVVersion::v480 ? 512 : 463; }
    int reportId() const override { return static_cast<int>(prefix()); }

private:
    const quint16 m_validLength;
    const quint8 m_totalPackets;
    const quint8 m_packetIndex;
    const QByteArray m_value;
    const TLVVersion m_version;
    std::atomic<PackageMessageReportId> m_prefix;
};
