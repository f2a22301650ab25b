/*
 * Plays a headset that holds its settings and paired devices in plain fields and answers tagged
 * requests from them. handleTLVRequest takes a request of class 1 or 2, gets the reply value from
 * handle and sends it through the dongle. It then schedules the class 3 reports that follow an
 * accepted connect, disconnect or pairing-mode request. handle changes the state before the reply
 * leaves, so a read that follows sees the new value even while the matching report is still
 * pending.
 */
#include "support/SimHeadsetJWNKTQ.h"

#include <QtEndian>
#include <algorithm>

namespace {

QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(out.data()));
    return out;
}

// Packs two decimal digits into one byte as hex digits: 12 becomes 0x12, and 7 is padded to 07
// first. Keep n within 0 to 99, because 123 would give two bytes and shift whatever follows it in
// a reply.
QByteArray bcd(int n) { return QByteArray::fromHex(QByteArray::number(n).rightJustified(2, '0')); }

// Just the value 1 in the first byte counts as on; an empty value or another byte, such as 2,
// switches off.
bool on(const QByteArray& value) { return !value.isEmpty() && value.at(0) == 1; }

} // namespace

SimHeadsetJWNKTQ::SimHeadsetJWNKTQ(bool dialon_) : dialon(dialon_) {}

QByteArray SimHeadsetJWNKTQ::linkReport(const QByteArray& address, bool connected, const QByteArray& name) {
    QByteArray out = address.left(6);
    out.append(char(connected ? 1 : 0)).append(char(name.size())).append(name);
    return out;
}

// Byte 0 is inverted: 0 stands for promptOn true and 1 for false, while byte 2 is 1 when
// promptTone is set. The set 1/28 decodes the same two positions, so the two must change together.
QByteArray SimHeadsetJWNKTQ::promptTypeValue() const {
    QByteArray out(4, '\0');
    out[0] = promptOn ? '\0' : '\x01';
    out[2] = promptTone ? '\x01' : '\0';
    return out;
}

// The value starts with the status and the entry count. In each record the order, address,
// connected flag and length byte take 9 bytes, which leaves 31 for the name; a 35-byte name is cut
// there while its length byte still says 35.
QByteArray SimHeadsetJWNKTQ::historyValue() const {
    if (historyReply) return *historyReply;
    QByteArray out;
    out.append(char(replyStatus)).append(char(history.size()));
    for (const auto& e : history) {
        QByteArray record;
        const QByteArray name = e.name.toUtf8();
        record.append(char(e.order)).append(e.address.left(6)).append(char(e.connected ? 1 : 0));
        record.append(char(e.nameLength.value_or(quint8(name.size())))).append(name);
        out.append(record.leftJustified(40, '\0', true));
    }
    return out;
}

std::optional<QByteArray> SimHeadsetJWNKTQ::handle(quint32 tag1, quint32 tag2, const QByteArray& value) {
    ++requests;
    const std::size_t recorded = seen.size();
    if (keepsRecords) seen.push_back({tag1, tag2, value});
    // Tested before the refusals, so a request listed in both sets gets no answer. It has already
    // been counted by now.
    if (silent.count({tag1, tag2})) return std::nullopt;
    if (refused.count({tag1, tag2})) {
        // Sets 22..28 mirror the gets 18..24: the refusal reports the value left in place.
        if (tag1 == 1 && tag2 >= 22 && tag2 <= 28) {
            // The nested get runs through the counting and recording above, so both are put back
            // and the caller's request counts once. The min matters when records are off: seen has
            // not grown then, and a plain resize to recorded + 1 would add an empty record.
            const int before = requests;
            auto unchanged = handle(2, tag2 - 4, {});
            requests = before;
            seen.resize(std::min(seen.size(), recorded + 1));
            return unchanged;
        }
        return QByteArray(1, '\x01');
    }
    const QByteArray status(1, char(replyStatus));
    if (tag1 == 1 && (tag2 == 11 || tag2 == 12)) {
        // A connect reply carries a second byte 04, a disconnect reply just the status. An address
        // that is not in the history is still answered as accepted.
        const bool refused = tag2 == 11 ? refuseConnect : refuseDisconnect;
        const QByteArray answer(1, char(refused ? 0x01 : replyStatus));
        if (refused || replyStatus != 0 || silentLinkEvents) return tag2 == 11 ? answer + QByteArray(1, '\x04') : answer;
        for (auto& e : history)
            if (e.address == value.left(6)) e.connected = tag2 == 11;
        return tag2 == 11 ? answer + QByteArray(1, '\x04') : answer;
    }
    // A nonzero replyStatus keeps the entry, and the switch further down then returns that status.
    if (tag1 == 1 && tag2 == 9 && !refuseDelete && replyStatus == 0)
        std::erase_if(history, [&value](const PairedEntry& e) { return e.address == value.left(6); });
    if (tag1 == 1 && tag2 == 9 && refuseDelete) return QByteArray(1, '\x01');
    if (tag1 == 1 && (tag2 == 16 || tag2 == 17)) {
        // A nonzero multipointStatus wins over replyStatus, and the flag moves only when the
        // answer is 0. With multipointStatus 0 and replyStatus 2 the reply is 2 and multipoint
        // keeps its value.
        const quint8 answer = multipointStatus ? multipointStatus : replyStatus;
        if (answer == 0) multipoint = tag2 == 17;
        return QByteArray(1, char(answer));
    }
    if (tag1 == 2) {
        switch (tag2) {
        case 2: return version;
        case 3:
            ++batteryReads;
            if (silentBattery) return std::nullopt;
            // A failed read is status 01 with zero data; a step of 7 with status 0 gives 00 07 00
            // instead.
            if (!batteryStep) return QByteArray::fromHex("010000");
            return status + bcd(*batteryStep) + QByteArray(1, '\0');
        case 4: return historyValue();
        case 6: return status + bcd(language);
        case 8: return status + QByteArray(1, char(eqMode));
        case 16: return status + QByteArray(1, char(multipoint ? 1 : 0)) + QByteArray(1, char(multipoint ? 1 : 0));
        case 17: return QByteArray(1, char(volumeByte)) + QByteArray(3, '\0');
        case 18: return u32(keyClick);
        case 19: return u32(autoReject);
        case 20: return u32(busylight);
        case 21: return u32(muteReminder);
        case 22: return u32(audioPriority);
        case 23: return u32(sleepMinutes);
        case 24: return promptTypeValue();
        // The last byte is inverted, as in chargingReport: 0 while charging, 1 when not.
        case 25: return QByteArray(2, '\0') + QByteArray(1, charging ? '\0' : '\x01');
        case 30: return QByteArray(1, '\0') + QByteArray(1, calling ? '\x01' : '\0');
        default: return std::nullopt;
        }
    }
    if (tag1 == 1) {
        switch (tag2) {
        case 2:
            // The request carries a plain byte but the reply gives decimal digits: 0x0C is stored
            // as 12 and answered as 0x12 after the status.
            if (value.size() >= 1) language = quint8(value.at(0));
            return status + bcd(language);
        case 9: return status;
        case 11: return status + QByteArray(1, '\x04');
        case 12: return status;
        case 14:
            if (!value.isEmpty()) eqMode = quint8(value.at(0));
            return status;
        case 16: multipoint = false; return status;
        case 17: multipoint = true; return status;
        case 18: return status;
        case 21:
            if (!value.isEmpty()) volumeByte = quint8(value.at(0));
            return QByteArray(1, char(volumeByte)) + QByteArray(3, '\0');
        case 22: keyClick = on(value); return u32(keyClick);
        case 23: autoReject = on(value); return u32(autoReject);
        case 24: busylight = on(value); return u32(busylight);
        case 25: muteReminder = on(value); return u32(muteReminder);
        case 26: audioPriority = on(value); return u32(audioPriority);
        case 27:
            // F0 00 00 00 reads as 240. A value under 4 bytes leaves the setting alone and gets
            // the current one back.
            if (value.size() >= 4) sleepMinutes = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(value.constData()));
            return u32(sleepMinutes);
        case 28:
            if (value.size() >= 4) {
                promptOn = value.at(0) == 0;
                promptTone = value.at(2) == 1;
            }
            return promptTypeValue();
        case 29: pairingMode = true; return u32(replyStatus);
        case 30: return value.left(4);
        case 35: pairingMode = false; return status;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

void SimHeadsetJWNKTQ::handleTLVRequest(SimDongle& dongle, const SimTLVRequest& request) {
    if (request.tag1 != 1 && request.tag1 != 2) return;
    if (const auto reply = handle(request.tag1, request.tag2, request.value)) {
        // An encoded history is 2 bytes plus 40 per entry, so 9 entries (362 bytes) stay under the
        // limit below and 10 (402 bytes) pass it.
        SimReplyOptions options;
        // A long history does not fit one report: it comes in several link packets.
        if (reply->size() > 400) options.packetSize = 300;
        if (auto delay = replyDelays.find({request.tag1, request.tag2}); delay != replyDelays.end()) options.delayMs = delay->second;
        dongle.replyTLV(0x14, request.tag1, request.tag2, *reply, options);
        const bool link = request.tag1 == 1 && (request.tag2 == 11 || request.tag2 == 12);
        // The first reply byte is the status, so a refused request leads to no report.
        // silentLinkEvents needs its own test because handle can answer 0 in that mode too.
        if (link && !reply->isEmpty() && reply->at(0) == 0 && !silentLinkEvents) {
            QByteArray name;
            for (const auto& e : history)
                if (e.address == request.value.left(6)) name = e.name.toUtf8();
            SimReplyOptions later;
            later.delayMs = linkEventDelayMs;
            dongle.pushTLV(0x15, 3, 11, linkReport(request.value.left(6), request.tag2 == 11, name), later);
        }
        if (request.tag1 == 1 && request.tag2 == 29 && secondDeviceJoins && !reply->isEmpty() && reply->at(0) == 0) joinSecondDevice(dongle);
    }
}

void SimHeadsetJWNKTQ::joinSecondDevice(SimDongle& dongle) {
    const auto connected = [this](const QByteArray& address) {
        return std::any_of(history.begin(), history.end(), [&address](const PairedEntry& e) { return e.connected && e.address == address; });
    };
    // Entering pairing mode again while the device is connected neither lists it twice nor repeats
    // the report.
    if (connected(secondDeviceJoins->address)) return;
    // The dongle the headset is linked to is listed connected.
    if (std::none_of(history.begin(), history.end(), [](const PairedEntry& e) { return e.connected; }))
        history.push_back({quint8(history.size()), QByteArray::fromHex("5C8A3E1F0D01"), true, QStringLiteral("Kivo480")});
    // The order is the list size at this point: from an empty history the dongle's entry gets 0
    // and this one 1. The entry is listed as connected at once; just the report waits for
    // secondDeviceDelayMs.
    PairedEntry joined = *secondDeviceJoins;
    joined.order = quint8(history.size());
    joined.connected = true;
    history.push_back(joined);
    SimReplyOptions later;
    later.delayMs = secondDeviceDelayMs;
    dongle.pushTLV(0x15, 3, 11, linkReport(joined.address, true, joined.name.toUtf8()), later);
}

// Static, so batteryStep does not follow the report: a later battery read still returns the stored
// step unless the caller sets it too. The same split between report and state holds for the push
// functions below.
void SimHeadsetJWNKTQ::pushBattery(SimDongle& dongle, quint8 step, int delayMs) {
    SimReplyOptions options;
    options.delayMs = delayMs;
    dongle.pushTLV(0x15, 3, 3, batteryReport(step), options);
}

void SimHeadsetJWNKTQ::pushCharging(SimDongle& dongle, bool chargingNow, int delayMs) {
    SimReplyOptions options;
    options.delayMs = delayMs;
    dongle.pushTLV(0x15, 3, 2, chargingReport(chargingNow), options);
}

void SimHeadsetJWNKTQ::pushLink(SimDongle& dongle, const QByteArray& address, bool connected, const QByteArray& name) {
    dongle.pushTLV(0x15, 3, 11, linkReport(address, connected, name));
}

void SimHeadsetJWNKTQ::pushEQ(SimDongle& dongle, quint8 mode) { dongle.pushTLV(0x15, 3, 9, QByteArray(1, char(mode))); }
