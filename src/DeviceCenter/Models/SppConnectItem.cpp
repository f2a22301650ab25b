/*
 * Decodes a dongle's table of 8-byte slots and a single link report into the same item type, where
 * only a status of exactly 1 becomes true.
 */
#include "DeviceCenter/Models/SppConnectItem.h"

#include "Stability/Logger.h"

#include <QtEndian>

std::optional<std::vector<SppConnectItem>> SppConnectItem::decodeTable(const QByteArray& value) {
    if (value.isEmpty()) {
        Logger::warning(QStringLiteral("SPP table reply without count"));
        return std::nullopt;
    }
    const int count = quint8(value.at(0));
    std::vector<SppConnectItem> items;
    for (int i = 0; i < count; ++i) {
        const qsizetype start = 1 + qsizetype(i) * 8;
        // A count of 3 with 17 bytes ends here with two items. With 20 bytes the third slot has
        // only 3 bytes, and the whole reply is rejected below.
        if (start >= value.size()) break;
        const QByteArray record = value.mid(start, 8);
        if (record.size() < 8) {
            Logger::warning(QStringLiteral("SPP table record cut short: %1 bytes").arg(record.size()));
            return std::nullopt;
        }
        items.emplace_back(quint8(record.at(0)), QString(), quint8(record.at(1)) == 1,
                           QString::fromLatin1(record.mid(2, 6).toHex()).toUpper());
    }
    return items;
}

std::optional<SppConnectItem> SppConnectItem::decodeReport(const QByteArray& value) {
    if (value.size() < 12) {
        Logger::warning(QStringLiteral("SPP report too short: %1 bytes").arg(value.size()));
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const uchar*>(value.constData());
    const quint16 uuid = qFromLittleEndian<quint16>(p + 6);
    const quint32 status = qFromLittleEndian<quint32>(p + 8);
    // Padding to four digits keeps leading zeros: the bytes 0B 01 read as 0x010B and give 010B. A
    // report carries no slot number, so order is 0.
    return SppConnectItem(0, QStringLiteral("%1").arg(uuid, 4, 16, QLatin1Char('0')).toUpper(), status == 1,
                          QString::fromLatin1(value.left(6).toHex()).toUpper());
}
