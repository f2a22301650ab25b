#pragma once
#include "support/SimDongle.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// A simulated Parlon2 headset: its settings state and its answers to legacy requests. A reply is
// one or more legacy values answered with the request tag | 0x8000; the pairing list comes as one
// frame per entry (value: 00, entry count, index, connected, address(6), name length, name).
class SimHeadsetMZK : public SimHeadsetEndpoint {
public:
    struct PairedEntry {
        QByteArray address;  // 6 bytes
        bool connected = false;
        QString name;
    };

    quint8 language = 0;
    quint8 eqMode = 0;       // EQMode1 raw
    bool multipoint = false;
    QByteArray versionBytes = QByteArray::fromHex("01020B");
    quint16 millivolts = 4000;
    QByteArray batteryOverride;      // when set, the battery reply value as given
    quint8 replyStatus = 0x00;
    bool emptySetReplies = false;    // answer set requests with an empty value
    std::vector<PairedEntry> history;
    std::optional<QByteArray> historyReply;   // when set, the pairing-list reply value as given
    int batteryReads = 0;
    int requests = 0;
    QByteArray lastValue;            // the value of the last request
    struct Seen {
        quint16 tag;
        QByteArray value;
    };
    std::vector<Seen> seen;          // every request, in order
    quint16 lastTag = 0;

    // Pairing: an accepted connect or disconnect (0x7002) marks the history entry, a delete
    // (0x7003) drops it; a refused one answers status 1.
    bool refuseConnect = false, refuseDisconnect = false, refuseDelete = false, refuseMultipoint = false;
    bool silentLinkChanges = false;            // accepted, but the history does not change
    std::vector<quint16> silentTags;           // requests never answered

    std::vector<QByteArray> handle(quint16 tag, const QByteArray& value);

    // SimHeadsetEndpoint: answers legacy requests on report 0x11, one frame per value.
    void handleTLVRequest(SimDongle&, const SimTLVRequest&) override {}
    void handleLegacyRequest(SimDongle& dongle, const LegacyData& request) override;
};
