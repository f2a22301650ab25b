#pragma once
#include "support/SimDongle.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// A simulated Parlon3 or Dialon headset behind a simulated Kivo480: its settings state and its
// answers to TLV requests (message classes 1 set and 2 get; replies carry the tag with 0x8000).
// A set changes the state and a get reads it back.
class SimHeadsetJWNKTQ : public SimHeadsetEndpoint {
public:
    struct PairedEntry {
        quint8 order = 0;
        QByteArray address;   // 6 bytes
        bool connected = false;
        QString name;
        // The name-length byte as sent, when it should differ from the name's size; the record is
        // always cut to 40 bytes.
        std::optional<quint8> nameLength = std::nullopt;
    };

    explicit SimHeadsetJWNKTQ(bool dialon);

    bool dialon;
    quint8 language = 0;          // LanguageCode raw
    quint8 eqMode = 1;            // EQMode2 raw
    quint8 volumeByte = 0x00;     // PromptSoundVolume raw (01 high, 00 medium, 02 low)
    bool keyClick = false, autoReject = false, busylight = false, muteReminder = false, audioPriority = false;
    quint32 sleepMinutes = 240;
    bool promptOn = true;
    bool promptTone = false;
    bool charging = false;
    bool calling = false;
    bool multipoint = false;
    bool pairingMode = false;
    QByteArray version = QByteArray("1.2.3\0\0", 7);
    std::optional<quint8> batteryStep = 7;     // none: a failed battery status
    bool silentBattery = false;                // never answers the battery read
    int batteryReads = 0;                      // battery reads seen
    quint8 replyStatus = 0x00;                 // status byte of set/get replies that carry one
    std::vector<PairedEntry> history;
    std::optional<QByteArray> historyReply;    // when set, sent instead of the encoded history
    int requests = 0;                          // every request seen
    struct Seen {
        quint32 tag1, tag2;
        QByteArray value;
    };
    std::vector<Seen> seen;                    // every request, in order
    // Requests (class, tag) the headset refuses: a refused set changes nothing and a switch,
    // sleep or prompt-type set answers with the unchanged value; any other refused request
    // answers the single status byte 01.
    std::set<std::pair<quint32, quint32>> refused;
    // Requests (class, tag) the headset never answers.
    std::set<std::pair<quint32, quint32>> silent;

    // Pairing: an accepted connect (1/11) or disconnect (1/12) marks the history entry at once and
    // reports the link change (3/11) `linkEventDelayMs` later; a delete (1/9) drops the entry.
    bool refuseConnect = false, refuseDisconnect = false, refuseDelete = false;
    bool silentLinkEvents = false;   // accepted, but nothing changes and nothing is reported
    int linkEventDelayMs = 300;
    quint8 multipointStatus = 0x00;  // status of the multipoint open (1/17) and close (1/16) replies
    // Replies to (class, tag) sent this many ms late, on the Scheduler.
    std::map<std::pair<quint32, quint32>, int> replyDelays;
    // A second device that connects `secondDeviceDelayMs` after the headset enters pairing mode (1/29):
    // it joins the history connected, beside the dongle's own entry (added connected first when the
    // history has none), and the link change (3/11) is reported. Once per time pairing mode is entered.
    std::optional<PairedEntry> secondDeviceJoins;
    int secondDeviceDelayMs = 3000;

    // The reply value for a request, or nothing (silent).
    std::optional<QByteArray> handle(quint32 tag1, quint32 tag2, const QByteArray& value);

    // SimHeadsetEndpoint: answers requests of classes 1 and 2 on report 0x15.
    void handleTLVRequest(SimDongle& dongle, const SimTLVRequest& request) override;
    void handleLegacyRequest(SimDongle&, const LegacyData&) override {}

    // The headset's own reports (message class 3) on report 0x15.
    static void pushBattery(SimDongle& dongle, quint8 step, int delayMs = 0);
    static void pushCharging(SimDongle& dongle, bool chargingNow, int delayMs = 0);
    static void pushLink(SimDongle& dongle, const QByteArray& address, bool connected, const QByteArray& name);
    static void pushEQ(SimDongle& dongle, quint8 mode);

    // Values of the headset's own reports (message class 3).
    static QByteArray batteryReport(quint8 step) { return QByteArray(1, char(step)).append('\0'); }
    static QByteArray chargingReport(bool chargingNow) { return QByteArray(1, chargingNow ? '\0' : '\x01'); }
    static QByteArray linkReport(const QByteArray& address, bool connected, const QByteArray& name);

private:
    void joinSecondDevice(SimDongle& dongle);
    QByteArray historyValue() const;
    QByteArray promptTypeValue() const;
};
