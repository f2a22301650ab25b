/*
 * Encodes a tagged request for either dongle generation and derives the key its reply is matched
 * on; tag, framing and report ID are read at each call, so a setter used before encoding still
 * takes effect.
 */
#include "DeviceCenter/Command/LegacyCommand.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Stability/Logger.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

LegacyCommand::LegacyCommand(quint16 tag, const QByteArray& value, PackageMessageReportId prefix, bool isV480)
    : m_tag(tag), m_value(value), m_prefix(prefix), m_isV480(isV480) {}

// Tag 0x0012 gives "8012"; a tag that already has bit 0x8000 stays as it is.
QString LegacyCommand::calculateUniqueId(quint16 tag) { return QString::asprintf("%04X", tag | 0x8000); }

QByteArray LegacyCommand::bincode() const {
    const QByteArray frame = isV480() ? PackageHandle::createLegacyData(tag(), m_value).encode()
                                      : PackageHandle::createLegacyDataByV470(tag(), m_value);
    return PackageHandle::addReportIdToPackage(static_cast<quint8>(reportId()), frame);
}

QString LegacyCommand::uniqueId() const { return calculateUniqueId(tag()); }

void LegacyCommand::printSendData() const {
    if (!Logger::isLogging(LogLevel::info)) return;
    // Read once, so the name, number and value in the line belong to one tag even if setTag runs
    // meanwhile.
    const quint16 t = tag();
    Logger::info(QStringLiteral("发送Legacy数据: ") + findLegacyEnumNameFor(t) + QStringLiteral(" tag:") +
                 QString::asprintf("%04X", t) + QStringLiteral("  value:") + PayloadTrace::legacyValue(t, m_value));
}
