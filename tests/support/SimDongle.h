#pragma once
#include "DeviceCenter/Dongle/DongleType.h"
#include "DeviceCenter/TarvoData/LegacyData.h"
#include "DeviceCenter/TarvoData/TLVVersion.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Platform/Hid/HidDeviceInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SimHidBackend;
class SimDongle;

// A TLV request as the simulated dongle received it.
struct SimTLVRequest {
    int reportId = 0; // 0x12 (to the dongle) or 0x14 (to a headset)
    quint32 tag1 = 0;
    quint32 tag2 = 0;
    QByteArray value;
    TLVVersion version = TLVVersion::v480;
};

// How to send one reply or notification.
struct SimReplyOptions {
    int delayMs = 0;           // on the Scheduler (the fake clock in tests)
    bool silent = false;       // send nothing
    int packetSize = 0;        // > 0: split the frame into link packets carrying this many bytes each
    bool packWithNext = false; // hold this frame and send it in one report with the next frame

    static SimReplyOptions delayed(int ms) { SimReplyOptions o; o.delayMs = ms; return o; }
    static SimReplyOptions silence() { SimReplyOptions o; o.silent = true; return o; }
    static SimReplyOptions split(int packetSize, int ms = 0) { SimReplyOptions o; o.packetSize = packetSize; o.delayMs = ms; return o; }
    static SimReplyOptions packed() { SimReplyOptions o; o.packWithNext = true; return o; }
};

// A scripted answer to a dongle request (class 16/17 on report 0x12).
struct SimAnswer {
    SimAnswer(QByteArray value = {}, SimReplyOptions options = {}, int times = -1)
        : value(std::move(value)), options(options), times(times) {}
    QByteArray value;
    SimReplyOptions options;
    int times = -1; // how many requests it answers; -1 for every one
    static SimAnswer status(StatusCode code, SimReplyOptions options = {}) {
        return SimAnswer(QByteArray(1, static_cast<char>(toRaw(code))), options);
    }
    static SimAnswer silence() { return SimAnswer({}, SimReplyOptions::silence()); }
};

// What stands behind the dongle: a simulated headset (tests/support/SimHeadset*) or an upgrade
// target. Called on the dongle's write thread with the dongle's state unlocked; answer through
// `dongle.replyTLV`, `dongle.replyLegacy`, `dongle.push*`.
class SimHeadsetEndpoint {
public:
    virtual ~SimHeadsetEndpoint() = default;
    // A TLV request on report 0x14.
    virtual void handleTLVRequest(SimDongle& dongle, const SimTLVRequest& request) = 0;
    // A legacy frame on report 0x10 (framed for this dongle's model).
    virtual void handleLegacyRequest(SimDongle& dongle, const LegacyData& request) = 0;
    // A GAIA packet on report 0x10 (the link payload, or the older carrier's bytes). Default: ignored.
    virtual void handleGaiaPacket(SimDongle& /*dongle*/, const QByteArray& /*packet*/) {}
    // Whether the headset keeps its record of every request (a long measure turns it off).
    std::atomic<bool> keepsRecords{true};
};

// One simulated Kivo470 or Kivo480 dongle: two HID interfaces (usage pages 0x0C and 0xFF00, one
// location), a serial number and a version number. It answers on report ID + 1 with the reply bit,
// zero-filled to 512 bytes, in its model's framing (TLV v480 or v470; legacy frames bare on a
// Kivo480, in the 5A A5 carrier on a Kivo470).
//
// Routing of every output report, in order: `reportInterceptor` (any report; return true to take
// it), then by report ID: 0x12 -> the answer table, `dongleRequestHandler`, then the virtual
// `handleDongleRequest` (built-in answers); 0x14 and 0x10 -> the headset endpoint; 3 and 5 ->
// `dfuHandler`. Thread-safe: output reports arrive on the dongle's write thread.
class SimDongle : public std::enable_shared_from_this<SimDongle> {
public:
    SimDongle(DongleType type, QString serialNumber);
    virtual ~SimDongle() = default;

    DongleType type() const { return m_type; }
    bool isKivo480() const { return m_type == DongleType::Kivo480A || m_type == DongleType::Kivo480C; }
    TLVVersion tlvVersion() const { return isKivo480() ? TLVVersion::v480 : TLVVersion::v470; }
    const QString& serialNumber() const { return m_serial; }
    QString location() const;
    int versionNumber = 0x0102;
    QString product;
    QString manufacturer = QStringLiteral("Tarvo");

    // --- scripting (any thread) ---
    void setAnswer(quint32 tag1, quint32 tag2, SimAnswer answer);
    void clearAnswer(quint32 tag1, quint32 tag2);
    std::function<bool(SimDongle&, const SimTLVRequest&)> dongleRequestHandler;
    std::function<bool(SimDongle&, const QByteArray& report)> reportInterceptor;
    std::function<void(SimDongle&, int reportId, const QByteArray& message)> dfuHandler;
    void setHeadset(std::shared_ptr<SimHeadsetEndpoint> headset);
    std::shared_ptr<SimHeadsetEndpoint> headset() const;
    // Built-in state behind the built-in answers.
    quint8 currentMode = 0;
    QByteArray bluetoothAddress = QByteArray::fromHex("A1B2C3D4E5F6");
    QString firmwareVersion = QStringLiteral("1.0.0");
    StatusCode otaStatus = StatusCode::success;
    // Opening the interfaces fails (a permission problem); writes fail.
    bool failOpen = false;
    bool failWrites = false;

    // --- sending (any thread) ---
    // A TLV reply (tag with the reply bit) to a request of `requestReport` (0x12 or 0x14).
    void replyTLV(int requestReport, quint32 tag1, quint32 tag2, const QByteArray& value, SimReplyOptions options = {});
    // An unsolicited TLV notification (tag unchanged) on `report` (0x13 or 0x15).
    void pushTLV(int report, quint32 tag1, quint32 tag2, const QByteArray& value, SimReplyOptions options = {});
    // A legacy frame on report 0x11 (tag as given), framed for this model.
    void pushLegacy(quint16 tag, const QByteArray& value, SimReplyOptions options = {});
    void replyLegacy(quint16 requestTag, const QByteArray& value, SimReplyOptions options = {});
    // A DFU reply on report 6: length byte, message.
    void pushDfu(const QByteArray& message, SimReplyOptions options = {});
    // Any frame bytes on a report (zero-filled to 512), or several frames packed into one report.
    void pushFrame(int report, const QByteArray& frame, SimReplyOptions options = {});
    void pushFrames(int report, const QList<QByteArray>& frames, SimReplyOptions options = {});
    // A raw input report, exactly as given.
    void pushReport(const QByteArray& report, int delayMs = 0);

    // The frame bytes of a TLV message in this dongle's layout.
    QByteArray tlvFrame(quint32 tag1, quint32 tag2, const QByteArray& value) const;
    // One link frame cut into packets of `packetSize` bytes after each link header.
    static QList<QByteArray> splitIntoPackets(const QByteArray& frame, int packetSize);

    // --- inspection ---
    QList<QByteArray> writtenReports() const;
    QList<SimTLVRequest> dongleRequests() const;
    void clearRecords();
    // From now on neither the dongle nor its headset keeps a record of what it is sent, and the
    // dongle's records go: a long run (a memory measure) holds no more than its devices' state.
    void forgetRecords();

protected:
    // Built-in answers: get current mode (8), enter/exit OTA (9/10), version (get 10, v470 get 1),
    // Bluetooth address (get 1 on a Kivo480); any other set gets status success, any other get an
    // empty value; a listener class (18) is never asked. Return false to stay silent.
    virtual bool handleDongleRequest(const SimTLVRequest& request);

private:
    friend class SimHidBackend;
    void handleOutputReport(Platform::HidDeviceId interface, const QByteArray& report);
    void routeTLVReport(int reportId, const QByteArray& body);
    void routeLegacyReport(const QByteArray& body);
    void send(int report, const QByteArray& frame, const SimReplyOptions& options);
    void deliver(int report, const QByteArray& fullReport, int delayMs);

    DongleType m_type;
    QString m_serial;
    mutable std::recursive_mutex m_mutex;
    std::map<std::pair<quint32, quint32>, SimAnswer> m_answers;
    std::shared_ptr<SimHeadsetEndpoint> m_headset;
    QList<QByteArray> m_written;
    QList<SimTLVRequest> m_requests;
    bool m_keepsRecords = true;
    std::optional<QByteArray> m_heldFrame;
    int m_heldReport = 0;
    // Set while plugged into a backend.
    SimHidBackend* m_backend = nullptr;
    int m_slot = 0;
    Platform::HidDeviceInfo m_protocolInterface;
    Platform::HidDeviceInfo m_firmwareInterface;
};
