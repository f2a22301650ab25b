/*
 * Models a headset that is addressed by 16-bit tags and answers from its own fields.
 * handleLegacyRequest passes each request to handle and sends the returned values one by one under
 * the same tag. An empty list means no answer, while a list holding one empty value is an answer
 * without data. Connects, disconnects and deletes change history, which 0x7004 then lists.
 */
#include "support/SimHeadsetMZK.h"

#include <algorithm>

namespace {
QByteArray bcd(int n) { return QByteArray::fromHex(QByteArray::number(n).rightJustified(2, '0')); }
} // namespace

std::vector<QByteArray> SimHeadsetMZK::handle(quint16 tag, const QByteArray& value) {
    ++requests;
    lastTag = tag;
    lastValue = value;
    if (keepsRecords) seen.push_back({tag, value});
    if (std::find(silentTags.begin(), silentTags.end(), tag) != silentTags.end()) return {};
    const QByteArray status(1, char(replyStatus));
    // The language set 0x7008 does not use this: it answers with status and language even when
    // emptySetReplies is on.
    const QByteArray setReply = emptySetReplies ? QByteArray() : status;
    const QByteArray address = value.mid(1, 6);
    // Byte 0 is 1 for connect and anything else for disconnect, with the address behind it. A
    // value under 7 bytes falls through to the switch, which answers without touching the history.
    if (tag == 0x7002 && value.size() >= 7) {
        const bool connect = value.at(0) == 1;
        if (connect ? refuseConnect : refuseDisconnect) return {QByteArray(1, '\x01')};
        if (!silentLinkChanges)
            for (auto& e : history)
                if (e.address == address) e.connected = connect;
        return {setReply};
    }
    if (tag == 0x7003 && value.size() >= 7) {
        if (refuseDelete) return {QByteArray(1, '\x01')};
        std::erase_if(history, [&address](const PairedEntry& e) { return e.address == address; });
        return {setReply};
    }
    if (tag == 0x700E && refuseMultipoint) return {QByteArray(1, '\x01')};
    switch (tag) {
    case 0x7006: return {status + versionBytes};
    case 0x0302:
        ++batteryReads;
        // Testing isNull rather than isEmpty lets an empty but non-null override be sent as it is.
        // Otherwise the voltage goes high byte first: 3700 is 0x0E74, sent as 0E 74.
        if (!batteryOverride.isNull()) return {batteryOverride};
        return {status + QByteArray(1, char(millivolts >> 8)) + QByteArray(1, char(millivolts & 0xFF))};
    case 0x7007: return {status + bcd(language)};
    case 0x7008:
        if (!value.isEmpty()) language = quint8(value.at(0));
        return {status + bcd(language)};
    case 0x7009: return {status + QByteArray(1, char(eqMode))};
    case 0x700A:
        if (!value.isEmpty()) eqMode = quint8(value.at(0));
        return {setReply};
    case 0x700D: return {status + QByteArray(1, char(multipoint ? 1 : 0))};
    case 0x700E:
        if (!value.isEmpty()) multipoint = value.at(0) == 1;
        return {setReply};
    case 0x7002:
    case 0x7003:
    case 0x7005: return {setReply};
    case 0x7004: {
        if (historyReply) return {*historyReply};
        // A refusal has the shape of the empty list, with the status in its first byte.
        if (replyStatus != 0) return {QByteArray(1, char(replyStatus)) + QByteArray(2, '\0')};
        if (history.empty()) return {QByteArray::fromHex("000000")};
        std::vector<QByteArray> packets;
        for (std::size_t i = 0; i < history.size(); ++i) {
            const QByteArray name = history[i].name.toUtf8();
            QByteArray packet;
            // Each packet repeats the total and gives its own index from 0, so two entries start
            // with 00 02 00 and 00 02 01.
            packet.append('\0').append(char(history.size())).append(char(i));
            packet.append(char(history[i].connected ? 1 : 0)).append(history[i].address.left(6));
            packet.append(char(name.size())).append(name);
            packets.push_back(packet);
        }
        return packets;
    }
    default: return {};
    }
}

void SimHeadsetMZK::handleLegacyRequest(SimDongle& dongle, const LegacyData& request) {
    for (const QByteArray& value : handle(request.tag, request.value)) dongle.replyLegacy(request.tag, value);
}
