/*
 * Encodes a firmware message as report ID, length byte and message; the ID is read at encoding
 * time, the other two are fixed at construction.
 */
#include "DeviceCenter/Command/DfuCommand.h"

DfuCommand::DfuCommand(PackageMessageReportId prefix, const QByteArray& value)
    : m_value(value), m_len(static_cast<quint8>(std::min<qsizetype>(value.size(), 0xFF))), m_prefix(prefix) {}

QByteArray DfuCommand::bincode() const {
    QByteArray out;
    out.reserve(2 + m_value.size());
    out.append(static_cast<char>(reportId()));
    out.append(static_cast<char>(m_len));
    out.append(m_value);
    return out;
}
