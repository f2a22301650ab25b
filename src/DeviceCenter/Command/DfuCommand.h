/*
 * Holds one firmware message whose bytes never change after construction, while the report ID may
 * still be switched until it is encoded.
 */
#pragma once
#include "DeviceCenter/Command/Command.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"

#include <atomic>

// One DFU message for the dongle's firmware interface: report ID, length byte, message.
class DfuCommand : public Command {
public:
    explicit DfuCommand(PackageMessageReportId prefix = PackageMessageReportId::toDongleDFU, const QByteArray& value = {});

    const QByteArray& value() const { return m_value; }
    quint8 len() const { return m_len; }
    PackageMessageReportId prefix() const { return m_prefix.load(); }
    void setPrefix(PackageMessageReportId prefix) { m_prefix.store(prefix); }

    QByteArray bincode() const override;
    // One fixed key for all DFU messages, so it cannot tell two of them apart.
    QString uniqueId() const override { return QStringLiteral("uniqueId_DFU"); }
    // Follows the current prefix: setPrefix changes the padded length along with the report ID.
    int maxLength() const override { return prefix() == PackageMessageReportId::toDongleDFU63 ? 63 : 255; }
    int reportId() const override { return static_cast<int>(prefix()); }
    bool isSync() const override { return false; }

private:
    const QByteArray m_value;
    const quint8 m_len;
    std::atomic<PackageMessageReportId> m_prefix;
};
