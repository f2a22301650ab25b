/*
 * Encodes a TLV request once, at construction, and derives the two-part key that ties a reply or a
 * notification to it. Later calls only put the current report ID in front of the stored frame.
 * Message classes 3 and 18 are listeners, which changes both the key and the way the command is
 * handled.
 */
#include "DeviceCenter/Command/TLVCommand.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Stability/Logger.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

namespace {
// A request expects the reply form of its tag, a listener the tag as sent: (1, 0x0012) gives
// "0001,8012", (3, 0x0012) gives "0003,0012".
QString keyFor(quint32 tag1, quint32 tag2) {
    const bool listener = tag1 == 3 || tag1 == 18;
    return QString::asprintf("%04X", tag1) + QLatin1Char(',') +
           (listener ? QString::asprintf("%04X", tag2) : TLVCommand::calculateUniqueId(static_cast<quint16>(tag2)));
}
} // namespace

// The prefix is not part of the stored frame, so setPrefix needs no new encoding.
TLVCommand::TLVCommand(quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion version,
                       PackageMessageReportId prefix)
    : m_tag1(tag1), m_tag2(tag2), m_value(value), m_version(version), m_prefix(prefix), m_uniqueId(keyFor(tag1, tag2)),
      m_frame(PackageHandle::createPackageData(tag1, tag2, value, std::nullopt, version).encode()) {}

QString TLVCommand::calculateUniqueId(quint16 tag) { return QString::asprintf("%04X", tag | 0x8000); }

QByteArray TLVCommand::bincode() const {
    return PackageHandle::addReportIdToPackage(static_cast<quint8>(reportId()), m_frame);
}

QString TLVCommand::uniqueId() const { return m_uniqueId; }
int TLVCommand::maxLength() const { return m_version == TLVVersion::v480 ? 512 : 463; }
int TLVCommand::reportId() const { return static_cast<int>(prefix()); }
// Must name the same classes as keyFor, or a listener would wait on a request's key.
bool TLVCommand::isSync() const { return m_tag1 == 3 || m_tag1 == 18; }

void TLVCommand::printSendData() const {
    if (!Logger::isLogging(LogLevel::info)) return;
    Logger::info(QStringLiteral("发送TLV数据") + (m_version == TLVVersion::v470 ? QStringLiteral("v470") : QString()) +
                 QStringLiteral(": ") +
                 findTLVEnumNameFor(DataExtension::fromUInt32(m_tag1), DataExtension::fromUInt32(m_tag2), m_version) +
                 QStringLiteral(" tag1:") + QString::asprintf("%04X", m_tag1) + QStringLiteral(" tag2:") +
                 QString::asprintf("%04X", m_tag2) + QStringLiteral(" value:") + PayloadTrace::tlvValue(m_tag1, m_tag2, m_version, m_value));
}
