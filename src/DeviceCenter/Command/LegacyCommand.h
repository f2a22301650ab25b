#pragma once
#include "DeviceCenter/Command/Command.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"

#include <atomic>

// A request of the Parlon2 headset's tagged protocol. `isV480` picks the framing: a legacy frame in
// a link frame (behind a Kivo480) or the older dongle's carrier (behind a Kivo470). Never a listener.
class LegacyCommand : public Command {
public:
    explicit LegacyCommand(quint16 tag, const QByteArray& value = {},
                           PackageMessageReportId prefix = PackageMessageReportId::toMZK, bool isV480 = true);

    quint16 tag() const { return m_tag.load(); }
    void setTag(quint16 tag) { m_tag.store(tag); }
    const QByteArray& value() const { return m_value; }
    PackageMessageReportId prefix() const { return m_prefix.load(); }
    void setPrefix(PackageMessageReportId prefix) { m_prefix.store(prefix); }
    bool isV480() const { return m_isV480.load(); }
    void setIsV480(bool v) { m_isV480.store(v); }

    static QString calculateUniqueId(quint16 tag);

    QByteArray bincode() const override;
    QString uniqueId() const override;
    int maxLength() const override { return 280; }
    int reportId() const override { return static_cast<int>(prefix()); }
    void printSendData() const override;

private:
    std::atomic<quint16> m_tag;
    const QByteArray m_value;
    std::atomic<PackageMessageReportId> m_prefix;
    std::atomic<bool> m_isV480;
};
