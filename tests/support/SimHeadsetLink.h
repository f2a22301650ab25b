#pragma once
#include "support/SimDongle.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <memory>
#include <optional>
#include <vector>

// The dongle's side of its link to a headset, for a simulated Kivo480 or Kivo470: Bluetooth link,
// SPP link table, SPP connect requests, the headset-type answer, the dongle's paired-device history
// and its three switches. Install it on a SimDongle; it answers those requests and leaves the rest
// to the dongle's built-in answers.
class SimHeadsetLink : public std::enable_shared_from_this<SimHeadsetLink> {
public:
    struct PairedEntry {
        quint8 order = 0;
        bool connected = false;
        QByteArray address; // 6 bytes
        QString name;
        // The name-length byte as sent, when it should differ from the name's size (a length past
        // the 40-byte record); the record is always cut to 40 bytes.
        std::optional<quint8> nameLength = std::nullopt;
    };

    static std::shared_ptr<SimHeadsetLink> install(const std::shared_ptr<SimDongle>& dongle);

    bool bluetoothConnected = true;
    QByteArray headsetAddress = QByteArray::fromHex("112233AABBCC");
    QByteArray headsetTypeReply = "R480";      // "R830"/"480" Dialon, "R480" Parlon3, "470" Parlon2
    bool sppOpen = false;
    bool sppTableEmpty = false;
    bool acceptSppConnect = true;
    bool sppOpensOnConnect = true;             // an accepted request opens the link and reports it
    int sppOpenDelayMs = 200;
    bool autoSearch = false, remoteControl = false, ringtone = false;
    std::vector<PairedEntry> history;
    // Set requests answered without their result field: the Kivo480 sends back the address and UUID
    // (SPP) or the address alone, the Kivo470 an empty value. Both mean accepted.
    bool repliesWithoutResult = false;

    // Seen by the dongle.
    int sppConnectRequests = 0;
    std::vector<quint16> sppConnectUuids;
    std::vector<QByteArray> sppConnectAddresses;
    int typeRequests = 0;
    int sppTableRequests = 0;

    // Unsolicited reports of the dongle.
    void pushBluetoothStatus(bool connected, int delayMs = 0);
    void pushSppStatus(bool open, quint16 uuid, int delayMs = 0);

    // A connected history entry for the headset (its name as given).
    void addHeadsetToHistory(const QString& name, bool connected = true);

    // --- pairing on a Kivo480 ---
    // Connect (16/7) and disconnect (16/8) of a history entry: an accepted request marks the entry
    // and reports the link change (18/1) `linkEventDelayMs` later; a connect first drops the entry
    // connected before (its disconnect is reported first). Scan (16/1, 16/2) reports `scanResults`
    // (18/3); pairing (16/13) reports its outcome (18/4) and lists the device; delete (16/14)
    // removes the entry, or lists it `deleteStillListed` more times first.
    struct ScanResult {
        QByteArray address; // 6 bytes
        QString name;
    };
    std::vector<ScanResult> scanResults;
    int scanReportDelayMs = 300;
    int linkEventDelayMs = 300;
    bool refuseConnect = false, refuseDisconnect = false, refuseDelete = false, refusePair = false;
    bool silentLinkEvents = false;      // requests accepted, nothing changes and nothing is reported
    bool silentConnectionRequests = false; // connect and disconnect requests never answered
    bool silentLeaveScan = false;
    std::optional<bool> pairingOutcome = true; // none: the pairing never reports
    QByteArray pairingReportAddress;            // set: the report names this address instead
    int deleteStillListed = 0;
    bool scanning = false;
    // Pushes a link change (18/1) for any address, as the dongle does when a device comes or goes.
    void pushLinkStatus(const QByteArray& address, bool connected, int delayMs = 0);

    std::weak_ptr<SimDongle> dongle;

private:
    bool handle(SimDongle& dongle, const SimTLVRequest& request);
    bool handlePairing(SimDongle& dongle, const SimTLVRequest& request);
    std::vector<std::pair<QByteArray, int>> m_removing; // deleted entries still listed: address, fetches left
};
