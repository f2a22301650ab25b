#pragma once
#include "DeviceCenter/Command/Command.h"
#include "DeviceCenter/TarvoData/TLVVersion.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"

#include <atomic>

// A request of the TLV protocol: message class `tag1`, setting tag `tag2`, value, frame version.
// Classes 3 and 18 make a listener.
class TLVCommand : public Command {
public:
    TLVCommand(quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion version, PackageMessageReportId prefix);
    TLVCommand(quint32 tag1, quint32 tag2, PackageMessageReportId prefix)
        : TLVCommand(tag1, tag2, {}, TLVVersion::v480, prefix) {}

    static std::shared_ptr<TLVCommand> make(quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion version,
                                            PackageMessageReportId prefix) {
        return std::make_shared<TLVCommand>(tag1, tag2, value, version, prefix);
    }

    quint32 tag1() const { return m_tag1; }
    quint32 tag2() const { return m_tag2; }
    const QByteArray& value() const { return m_value; }
    TLVVersion version() const { return m_version; }
    PackageMessageReportId prefix() const { return m_prefix.load(); }
    void setPrefix(PackageMessageReportId prefix) { m_prefix.store(prefix); }

    // The reply form of a tag: bit 0x8000 set, four upper-case hexadecimal digits.
    static QString calculateUniqueId(quint16 tag);

    QByteArray bincode() const override;
    QString uniqueId() const override;
    int maxLength() const override;
    int reportId() const override;
    bool isSync() const override;
    void printSendData() const override;

private:
    const quint32 m_tag1;
    const quint32 m_tag2;
    const QByteArray m_value;
    const TLVVersion m_version;
    std::atomic<PackageMessageReportId> m_prefix;
    const QString m_uniqueId;
    const QByteArray m_frame; // the encoded link frame; the fields it is made of never change
};
