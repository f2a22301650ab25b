/*
 * Builds outgoing frames and takes received reports apart. The builders with a transport header
 * encode the payload first, because that header carries its CRC. receivePackage() chooses a path
 * by the report id: DFU replies go to OtaDataSink, legacy and GAIA frames are split and decoded
 * one by one, and the remaining known ids take the TLV path, which splits the report, joins long
 * messages through PackageDataReceiver and then checks marker, length and CRC. One report can call
 * completion several times, and the last call carries nothing.
 */
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoData/Crc16.h"
#include "DeviceCenter/TarvoProtocol/MZKHistoryPairDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/OtaDataSink.h"
#include "DeviceCenter/TarvoProtocol/PackageDataReceiver.h"
#include "Stability/Logger.h"

PackageData PackageHandle::createPackageData(quint32 tag1, quint32 tag2, const QByteArray& value,
                                             std::optional<quint8> type, TLVVersion version) {
    TLVData tlv(tag1, tag2, value, version);
    const QByteArray encoded = tlv.encode();
    // The link length covers the 4-byte transport header and the TLV framing, which is 8 bytes for
    // the outer element plus 32 (v480) or 28 (v470). A 5-byte value in v480 encodes to 45 bytes
    // and gives a link length of 49.
    const auto extra = version == TLVVersion::v480 ? 44 : 40;
    const LinkData link(static_cast<quint16>(value.size() + extra), 1, 1, type.value_or(0));
    const TransPortData transport(static_cast<quint16>(encoded.size()), calculateCRC16(encoded));
    return PackageData(link, transport, std::move(tlv), std::nullopt, std::nullopt);
}

PackageData PackageHandle::createLegacyData(quint16 tag, const QByteArray& value) {
    LegacyData legacy(tag, value);
    const QByteArray encoded = legacy.encode();
    // The legacy framing counts as 8 bytes and the transport header adds 4: a 3-byte value gives a
    // link length of 15 and a transport length of 11.
    const LinkData link(static_cast<quint16>(value.size() + 12), 1, 1, 2);
    const TransPortData transport(static_cast<quint16>(value.size() + 8), calculateCRC16(encoded));
    return PackageData(link, transport, std::nullopt, std::nullopt, std::move(legacy));
}

QByteArray PackageHandle::createLegacyDataByV470(quint16 tag, const QByteArray& value) {
    const QByteArray frame = LegacyData(tag, value).encode();
    QByteArray out("\x5A\xA5", 2);
    // This length is big-endian, unlike those inside a TLV message, and leaves out the four
    // carrier bytes themselves.
    DataExtension::appendUInt16BigEndian(out, static_cast<quint16>(frame.size()));
    out.append(frame);
    return out;
}

GaiaPackageData PackageHandle::createGaiaData(quint16 validLength, quint8 totalPackets, quint8 packetIndex,
                                              const QByteArray& gaiaData) {
    return GaiaPackageData(LinkData(validLength, totalPackets, packetIndex, 2), std::nullopt, gaiaData);
}

QByteArray PackageHandle::createGaiaDataByV470(const QByteArray& gaiaData) {
    QByteArray out("\x5A\xA5", 2);
    DataExtension::appendUInt16BigEndian(out, static_cast<quint16>(gaiaData.size()));
    out.append(gaiaData);
    return out;
}

QByteArray PackageHandle::addReportIdToPackage(quint8 reportId, const QByteArray& encodedData) {
    QByteArray out;
    out.reserve(encodedData.size() + 1);
    out.append(static_cast<char>(reportId));
    out.append(encodedData);
    return out;
}

namespace {
// Splits at frame boundaries; `lengthOf` gives the frame length from its first four bytes. The first
// frame is always taken; after it, a 00 byte is the zero fill that ends the report. `atFrameStart` may
// move `pos` to where the next frame really starts, or refuse to go on.
template <class LengthOf, class AtFrameStart>
QList<QByteArray> splitFrames(const QByteArray& data, LengthOf lengthOf, AtFrameStart atFrameStart) {
    QList<QByteArray> out;
    qsizetype pos = 0;
    const auto* p = reinterpret_cast<const quint8*>(data.constData());
    while (pos < data.size()) {
        if (!out.isEmpty() && p[pos] == 0x00) break;
        if (!atFrameStart(p, pos, data.size(), out.isEmpty())) break;
        // atFrameStart may have moved `pos` to the very end, when nothing follows a carrier
        // header.
        if (pos >= data.size()) break;
        if (data.size() - pos < 4) {
            Logger::warning(QStringLiteral("Dropped %1 trailing bytes: too short for a frame length").arg(data.size() - pos));
            break;
        }
        // A length that runs past the report is cut to what is left, so a cut-off frame becomes
        // the last piece. Both callers return at least 8 here, so `pos` moves on in each round and
        // the loop ends.
        const qsizetype length = std::min<qsizetype>(lengthOf(p + pos), data.size() - pos);
        out.append(data.mid(pos, length));
        pos += length;
    }
    return out;
}

// A legacy or GAIA frame of report 0x11 opens with FF, version, flag, length, then 00 and the id
// byte 0A (legacy) or 1D (GAIA).
bool opensLegacyFrame(const quint8* p, qsizetype pos, qsizetype size) {
    return size - pos >= 6 && p[pos] == 0xFF && p[pos + 4] == 0x00 && (p[pos + 5] == 0x0A || p[pos + 5] == 0x1D);
}
} // namespace

std::optional<QList<QByteArray>> PackageHandle::getTLVSubPackageDatas(const std::optional<QByteArray>& data) {
    if (!data) return std::nullopt;
    // Bytes 2 and 3 hold the length, low byte first, without the first 8 bytes of the frame: 31 00
    // is 49, so the frame takes 57 bytes.
    return splitFrames(
        *data, [](const quint8* f) { return static_cast<qsizetype>((f[2] | (f[3] << 8)) + 8); },
        [](const quint8*, qsizetype&, qsizetype, bool) { return true; });
}

std::optional<QList<QByteArray>> PackageHandle::getLegacySubPackageDatas(const std::optional<QByteArray>& data) {
    if (!data) return std::nullopt;
    // Byte 3 leaves out the first 8 bytes of the frame, so lengths here run from 8 to 263.
    return splitFrames(
        *data, [](const quint8* f) { return static_cast<qsizetype>(f[3] + 8); },
        [](const quint8* p, qsizetype& pos, qsizetype size, bool first) {
            // The older dongle's carrier header (5A A5 and a two-byte length) only ever stands in
            // front of a frame; the same bytes inside a value are data.
            while (size - pos >= 2 && p[pos] == 0x5A && p[pos + 1] == 0xA5) {
                if (size - pos < 4) {
                    Logger::warning(QStringLiteral("数据长度不足，无法删除后续字节"));
                    return false;
                }
                pos += 4;
            }
            if (pos >= size || opensLegacyFrame(p, pos, size)) return true;
            // splitFrames() tested for zero fill before any carrier header was skipped, so the
            // byte now at `pos` has to be tested again.
            if (!first && p[pos] == 0x00) return false;
            // Bytes that open no frame (line noise, a cut-off frame): resume at the next frame header
            // rather than losing the frames behind them.
            for (qsizetype next = pos + 1; next < size; ++next) {
                if (opensLegacyFrame(p, next, size)) {
                    Logger::warning(QStringLiteral("Skipped %1 bytes that open no frame").arg(next - pos));
                    pos = next;
                    return true;
                }
            }
            return first;  // a lone first piece is still handed on, and dropped by the decoders
        });
}

void PackageHandle::receivePackage(const QByteArray& report, const Completion& completion, Source source) {
    // Three bytes or more leave a body of at least two, which the read of body[0] below relies on.
    if (report.size() <= 2) {
        completion(std::nullopt);
        return;
    }
    const auto reportId = fromRaw<PackageMessageReportId>(static_cast<quint8>(report[0]));
    if (!reportId) {
        completion(std::nullopt);
        return;
    }
    const QByteArray body = report.mid(1);

    switch (*reportId) {
    case PackageMessageReportId::fromDongleDFU: {
        const int n = static_cast<quint8>(body[0]);
        if (n > body.size() - 1) {
            Logger::warning(QStringLiteral("Dropped a DFU reply: its length byte %1 runs past the report (%2 bytes left)")
                                .arg(n).arg(body.size() - 1));
        } else {
            // Bytes beyond the count are left out: a body of 02 10 20 00 00 delivers 10 20.
            OtaDataSink::deliverDfuData(body.mid(1, n));
        }
        break;
    }
    case PackageMessageReportId::fromMZK: {
        const auto frames = getLegacySubPackageDatas(body);
        for (const QByteArray& frame : frames.value_or(QList<QByteArray>())) {
            auto legacy = LegacyData::decode(frame);
            if (!legacy) {
                if (auto gaia = GaiaPackageData::decode(frame)) OtaDataSink::deliverData(*gaia);
                continue;
            }
            // The mask ignores the top bit, so 0xF004 is handled like 0x7004. Such packets reach
            // completion only as a whole list, not one by one.
            if ((legacy->tag & 0x7FFF) == 0x7004) {
                if (auto whole = MZKHistoryPairDataReceiver::shared().receivePackage(frame, source))
                    completion(ReceivedPackage{*reportId, std::move(*whole)});
                continue;
            }
            completion(ReceivedPackage{*reportId, std::move(*legacy)});
        }
        break;
    }
    default: {
        const auto frames = getTLVSubPackageDatas(body);
        if (frames && frames->size() > 1 && Logger::isLogging(LogLevel::verbose))
            Logger::verbose(QStringLiteral("getSubPackageDatas %1").arg(frames->size()));
        for (const QByteArray& piece : frames.value_or(QList<QByteArray>())) {
            // Joining comes before the checks because the CRC is computed over the joined payload.
            // A piece that leaves its message incomplete gives nothing and is skipped.
            const auto whole = PackageDataReceiver::shared().receivePackage(piece, source);
            if (!whole || whole->size() < 12) continue;
            const auto link = LinkData::decode(*whole);
            const auto transport = TransPortData::decode(*whole, LinkData::kSize);
            if (!link || !transport) continue;
            if (!LinkData::hasMarker(*whole)) {
                Logger::warning(QStringLiteral("Dropped a received frame without the link marker A5 5A"));
                continue;
            }
            const qsizetype payloadSize = whole->size() - 12;
            // The length is tested first so that the CRC does not read past the frame. The 0 used
            // otherwise only fills the log line, since the length alone already rejects the frame.
            const quint16 crc = transport->tlvLength <= payloadSize
                                    ? CRC16_MAXIM(reinterpret_cast<const quint8*>(whole->constData()) + 12,
                                                  transport->tlvLength)
                                    : 0;
            if (transport->tlvLength > payloadSize || crc != transport->crc) {
                Logger::warning(QStringLiteral("Received frame fails its check: length %1 of %2 bytes, CRC %3, computed %4")
                                    .arg(transport->tlvLength).arg(payloadSize)
                                    .arg(transport->crc, 4, 16, QLatin1Char('0')).arg(crc, 4, 16, QLatin1Char('0')));
            }
            std::optional<TLVData> tlv;
            std::optional<QByteArray> at;
            // A type 0 payload that does not decode is still handed on, with an empty `tlv`, and
            // types other than 0 and 1 arrive with their headers only.
            if (link->type == 0) tlv = TLVData::decode(*whole, 12);
            else if (link->type == 1) at = whole->mid(12);
            completion(ReceivedPackage{*reportId, PackageData(*link, *transport, std::move(tlv), std::move(at), std::nullopt)});
        }
        break;
    }
    }
    // Runs after whatever the switch delivered, even if that was nothing, so a caller can take the
    // empty result as the end of the report.
    completion(std::nullopt);
}
