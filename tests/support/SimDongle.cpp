/*
 * Plays the device side of a dongle for the simulated HID backend. An output report enters at
 * handleOutputReport, which passes it to the interceptor, the scripted answers, the built-in
 * answers or the headset. Replies and notifications are framed for the model, then go through send
 * or pushFrames to deliver, which picks the HID interface. One mutex guards the answers, records,
 * held frame and backend pointer; code here takes what it needs under the lock and calls handlers,
 * headset and backend after releasing it.
 */
#include "support/SimDongle.h"

#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoData/TLVData.h"
#include "DeviceCenter/TarvoData/TransPortData.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "support/SimHidBackend.h"

namespace {
constexpr int kReportLength = 512;
} // namespace

SimDongle::SimDongle(DongleType type, QString serialNumber) : m_type(type), m_serial(std::move(serialNumber)) {
    product = isKivo480() ? QStringLiteral("Kivo480") : QStringLiteral("Kivo470");
}

QString SimDongle::location() const { return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(m_slot); }

// Replaces an earlier answer for the same tag pair, along with whatever was left of its count.
void SimDongle::setAnswer(quint32 tag1, quint32 tag2, SimAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[{tag1, tag2}] = std::move(answer);
}

void SimDongle::clearAnswer(quint32 tag1, quint32 tag2) {
    std::lock_guard lock(m_mutex);
    m_answers.erase({tag1, tag2});
}

void SimDongle::setHeadset(std::shared_ptr<SimHeadsetEndpoint> headset) {
    std::lock_guard lock(m_mutex);
    m_headset = std::move(headset);
    // A headset attached after forgetRecords() must stop recording too, or a long run would keep
    // growing through it.
    if (m_headset && !m_keepsRecords) m_headset->keepsRecords = false;
}

std::shared_ptr<SimHeadsetEndpoint> SimDongle::headset() const {
    std::lock_guard lock(m_mutex);
    return m_headset;
}

QList<QByteArray> SimDongle::writtenReports() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

QList<SimTLVRequest> SimDongle::dongleRequests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SimDongle::clearRecords() {
    std::lock_guard lock(m_mutex);
    m_written.clear();
    m_requests.clear();
}

void SimDongle::forgetRecords() {
    std::lock_guard lock(m_mutex);
    m_keepsRecords = false;
    if (m_headset) m_headset->keepsRecords = false;
    m_written.clear();
    // clear() may keep the allocated capacity; squeeze() gives it back.
    m_written.squeeze();
    m_requests.clear();
    m_requests.squeeze();
}

QByteArray SimDongle::tlvFrame(quint32 tag1, quint32 tag2, const QByteArray& value) const {
    return PackageHandle::createPackageData(tag1, tag2, value, std::nullopt, tlvVersion()).encode();
}

// The count rounds up: 100 bytes after the link header with a packet size of 40 give (100 + 39) /
// 40 = 3 packets of 40, 40 and 20 bytes, numbered 1 to 3. A frame whose link header does not
// decode, or a size of zero or less, comes back whole.
QList<QByteArray> SimDongle::splitIntoPackets(const QByteArray& frame, int packetSize) {
    // Packet 1 keeps the transport header; every packet gets its own link header.
    const auto link = LinkData::decode(frame);
    const QByteArray afterHeader = frame.mid(LinkData::kSize);
    QList<QByteArray> out;
    if (!link || packetSize <= 0) return {frame};
    const auto count = static_cast<int>((afterHeader.size() + packetSize - 1) / packetSize);
    for (int i = 0; i < count; ++i) {
        const QByteArray part = afterHeader.mid(static_cast<qsizetype>(i) * packetSize, packetSize);
        QByteArray packet = LinkData(static_cast<quint16>(part.size()), static_cast<quint8>(count),
                                     static_cast<quint8>(i + 1), link->type).encode();
        packet.append(part);
        out.append(packet);
    }
    return out;
}

// Request report 0x12 is answered on 0x13 and 0x14 on 0x15; the reply bit turns tag 8 into 0x8008.
void SimDongle::replyTLV(int requestReport, quint32 tag1, quint32 tag2, const QByteArray& value, SimReplyOptions options) {
    send(requestReport + 1, tlvFrame(tag1, tag2 | 0x8000, value), options);
}

void SimDongle::pushTLV(int report, quint32 tag1, quint32 tag2, const QByteArray& value, SimReplyOptions options) {
    send(report, tlvFrame(tag1, tag2, value), options);
}

void SimDongle::pushLegacy(quint16 tag, const QByteArray& value, SimReplyOptions options) {
    const QByteArray frame = isKivo480() ? LegacyData(tag, value).encode() : PackageHandle::createLegacyDataByV470(tag, value);
    send(0x11, frame, options);
}

void SimDongle::replyLegacy(quint16 requestTag, const QByteArray& value, SimReplyOptions options) {
    pushLegacy(static_cast<quint16>(requestTag | 0x8000), value, options);
}

// The length is a single byte, so a message can have at most 255 bytes.
void SimDongle::pushDfu(const QByteArray& message, SimReplyOptions options) {
    QByteArray frame(1, static_cast<char>(message.size()));
    frame.append(message);
    send(6, frame, options);
}

void SimDongle::pushFrame(int report, const QByteArray& frame, SimReplyOptions options) { send(report, frame, options); }

// The frames follow the report ID back to back and zeros fill the rest: 60 bytes of frames make 61
// with the ID, then 451 zeros. Of the options only silence and delay count here; splitting and
// holding happen in send().
void SimDongle::pushFrames(int report, const QList<QByteArray>& frames, SimReplyOptions options) {
    if (options.silent) return;
    QByteArray body;
    for (const auto& f : frames) body.append(f);
    QByteArray full(1, static_cast<char>(report));
    full.append(body);
    if (full.size() < kReportLength) full.append(QByteArray(kReportLength - full.size(), '\0'));
    deliver(report, full, options.delayMs);
}

// The first byte is the report ID, which also decides the interface it arrives on.
void SimDongle::pushReport(const QByteArray& report, int delayMs) {
    if (report.isEmpty()) return;
    deliver(static_cast<quint8>(report[0]), report, delayMs);
}

// Silence is checked first, so a silent reply neither releases nor replaces a held frame.
void SimDongle::send(int report, const QByteArray& frame, const SimReplyOptions& options) {
    if (options.silent) return;
    std::optional<QByteArray> held;
    {
        std::lock_guard lock(m_mutex);
        if (options.packWithNext) {
            // There is one slot: holding a second frame replaces the first.
            m_heldFrame = frame;
            m_heldReport = report;
            return;
        }
        // Only a frame for the same report takes the held one along; a frame for another report
        // leaves it waiting.
        if (m_heldFrame && m_heldReport == report) held.swap(m_heldFrame);
    }
    const QList<QByteArray> packets =
        options.packetSize > 0 ? splitIntoPackets(frame, options.packetSize) : QList<QByteArray>{frame};
    for (int i = 0; i < packets.size(); ++i) {
        QList<QByteArray> frames;
        // The held frame travels ahead of the first packet and takes on this frame's delay;
        // further packets get reports of their own.
        if (i == 0 && held) frames.append(*held);
        frames.append(packets[i]);
        pushFrames(report, frames, SimReplyOptions::delayed(options.delayMs));
    }
}

void SimDongle::deliver(int report, const QByteArray& fullReport, int delayMs) {
    SimHidBackend* backend;
    Platform::HidDeviceId id;
    {
        std::lock_guard lock(m_mutex);
        backend = m_backend;
        // Reports 3, 5 and 6 belong to the firmware interface, all others to the protocol
        // interface.
        const bool firmware = report == 3 || report == 5 || report == 6;
        id = firmware ? m_firmwareInterface.id : m_protocolInterface.id;
    }
    // Without a backend the report is dropped.
    if (backend) backend->deliver(id, fullReport, delayMs);
}

void SimDongle::handleOutputReport(Platform::HidDeviceId /*interface*/, const QByteArray& report) {
    std::function<bool(SimDongle&, const QByteArray&)> interceptor;
    {
        std::lock_guard lock(m_mutex);
        if (m_keepsRecords) m_written.append(report);
        // Copied so that it runs without the lock held.
        interceptor = reportInterceptor;
    }
    if (report.isEmpty()) return;
    if (interceptor && interceptor(*this, report)) return;
    const int reportId = static_cast<quint8>(report[0]);
    const QByteArray body = report.mid(1);
    switch (reportId) {
    case 0x12:
    case 0x14: routeTLVReport(reportId, body); break;
    case 0x10: routeLegacyReport(body); break;
    case 3:
    case 5: {
        // The length byte cuts off the zero fill, so the handler sees only the message.
        const int n = body.isEmpty() ? 0 : static_cast<quint8>(body[0]);
        if (dfuHandler) dfuHandler(*this, reportId, body.mid(1, n));
        break;
    }
    default: break;
    }
}

void SimDongle::routeTLVReport(int reportId, const QByteArray& body) {
    const auto link = LinkData::decode(body);
    if (!link || link->type != 0) return;
    const auto tlv = TLVData::decode(body, 12);
    if (!tlv) return;
    SimTLVRequest request{reportId, tlv->v2Int, tlv->v3Int, tlv->value, tlv->version};
    // Headset requests are not entered in the dongle's own records, and without a headset they get
    // no reply.
    if (reportId == 0x14) {
        if (auto h = headset()) h->handleTLVRequest(*this, request);
        return;
    }
    std::optional<SimAnswer> answer;
    {
        std::lock_guard lock(m_mutex);
        if (m_keepsRecords) m_requests.append(request);
        auto it = m_answers.find({request.tag1, request.tag2});
        if (it != m_answers.end()) {
            // Copied before the count goes down, because the last use erases the entry. With times
            // = 2 the first request leaves 1, the second erases it and the third falls through to
            // the handlers; -1 is never counted down.
            answer = it->second;
            if (it->second.times > 0 && --it->second.times == 0) m_answers.erase(it);
        }
    }
    if (answer) {
        replyTLV(0x12, request.tag1, request.tag2, answer->value, answer->options);
        return;
    }
    if (dongleRequestHandler && dongleRequestHandler(*this, request)) return;
    handleDongleRequest(request);
}

void SimDongle::routeLegacyReport(const QByteArray& body) {
    QByteArray payload;
    if (isKivo480()) {
        const auto link = LinkData::decode(body);
        const auto transport = TransPortData::decode(body, LinkData::kSize);
        if (!link || !transport || link->type != 2) return;
        // GAIA packets carry no transport header after packet 1; take what the link header counts.
        payload = body.mid(LinkData::kSize, link->validLength);
        // A legacy frame is tried first, behind the transport header. If it does not decode, the
        // whole link payload goes on as a GAIA packet, transport bytes included.
        if (auto legacy = LegacyData::decode(payload.mid(TransPortData::kSize))) {
            if (auto h = headset()) h->handleLegacyRequest(*this, *legacy);
            return;
        }
        if (auto h = headset()) h->handleGaiaPacket(*this, payload);
        return;
    }
    if (body.size() < 4 || static_cast<quint8>(body[0]) != 0x5A || static_cast<quint8>(body[1]) != 0xA5) return;
    // The length is big-endian: bytes 01 04 mean 260. It keeps the report's zero fill out of the
    // payload.
    const int length = (static_cast<quint8>(body[2]) << 8) | static_cast<quint8>(body[3]);
    payload = body.mid(4, length);
    if (auto legacy = LegacyData::decode(payload)) {
        if (auto h = headset()) h->handleLegacyRequest(*this, *legacy);
        return;
    }
    if (auto h = headset()) h->handleGaiaPacket(*this, payload);
}

bool SimDongle::handleDongleRequest(const SimTLVRequest& request) {
    const quint32 tag1 = request.tag1;
    const quint32 tag2 = request.tag2;
    if (tag1 == 16) {
        if (tag2 == 9 || tag2 == 10) {
            // Bit 0x04 marks the mode: 0x01 becomes 0x05 on tag 9 and 0x01 again on tag 10. It
            // changes whatever otaStatus says, so a test can script a failing status and still see
            // the mode move.
            if (tag2 == 9) currentMode = static_cast<quint8>(currentMode | 0x04);
            else currentMode = static_cast<quint8>(currentMode & ~0x04);
            replyTLV(0x12, tag1, tag2, QByteArray(1, static_cast<char>(toRaw(otaStatus))));
            return true;
        }
        replyTLV(0x12, tag1, tag2, QByteArray(1, static_cast<char>(toRaw(StatusCode::success))));
        return true;
    }
    if (tag1 == 17) {
        if (tag2 == 8) {
            // Tag 1 depends on the model: the version on a Kivo470, the Bluetooth address on a
            // Kivo480, whose version is under tag 10.
            replyTLV(0x12, tag1, tag2, QByteArray(1, static_cast<char>(currentMode)));
        } else if ((isKivo480() && tag2 == 10) || (!isKivo480() && tag2 == 1)) {
            replyTLV(0x12, tag1, tag2, firmwareVersion.toUtf8());
        } else if (isKivo480() && tag2 == 1) {
            replyTLV(0x12, tag1, tag2, bluetoothAddress);
        } else {
            replyTLV(0x12, tag1, tag2, QByteArray());
        }
        return true;
    }
    return false;
}
