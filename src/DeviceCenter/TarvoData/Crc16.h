#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <cstddef>

// CRC-16/MAXIM (reflected 0x8005, initial 0, final XOR 0xFFFF) of the transport header. The CRC of
// no bytes is 0xFFFF.
quint16 CRC16_MAXIM(const quint8* data, std::size_t count);
quint16 calculateCRC16(const QByteArray& data);
