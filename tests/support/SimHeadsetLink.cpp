/*
 * Answers requests about a dongle's headset link from fields that the caller can set. install
 * hooks handle into the dongle; on a Kivo480 handle tries handlePairing first, then serves class
 * 17 reads and class 16 sets, and it returns false for a request it does not know. The link state
 * lives in bluetoothConnected, sppOpen and history, which the reads report. State changes take
 * effect at once while the class 18 reports about them may be delayed, so a read can be ahead of
 * its report.
 */
#include "support/SimHeadsetLink.h"

#include <QTextBoundaryFinder>
#include <QtEndian>
#include <algorithm>

namespace {
QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(out.data()));
    return out;
}
QByteArray u16(quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(v, reinterpret_cast<uchar*>(out.data()));
    return out;
}
// A dongle keeps a history name back to front by character, as a reader sees characters: a letter
// with its combining marks, an emoji with its modifiers and joined parts, stays whole and in its
// own order; only the characters' order turns round. Read from the name's end to its start.
QString backToFront(const QString& name) {
    // For abc the boundaries come back as 2, 1 and 0, which appends c, b and a; the next call
    // returns -1 and ends the loop. An empty name gives -1 straight away and stays empty.
    QString out;
    out.reserve(name.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    finder.toEnd();
    qsizetype end = name.size();
    for (qsizetype start = finder.toPreviousBoundary(); start != -1; start = finder.toPreviousBoundary()) {
        out += QStringView(name).sliced(start, end - start);
        end = start;
    }
    return out;
}
} // namespace

std::shared_ptr<SimHeadsetLink> SimHeadsetLink::install(const std::shared_ptr<SimDongle>& dongle) {
    auto link = std::make_shared<SimHeadsetLink>();
    link->dongle = dongle;
    // The handler is stored in the dongle, so it holds the link weakly, and the link holds the
    // dongle weakly in turn: neither keeps the other alive. The caller must keep the returned
    // pointer, because once the link is gone the handler returns false for every request.
    std::weak_ptr<SimHeadsetLink> weak = link;
    dongle->dongleRequestHandler = [weak](SimDongle& d, const SimTLVRequest& request) {
        auto self = weak.lock();
        return self && self->handle(d, request);
    };
    return link;
}

// The order is the list size before the push, so the first entry gets 0. The entry copies
// headsetAddress as it is now and does not follow later changes to that field.
void SimHeadsetLink::addHeadsetToHistory(const QString& name, bool connected) {
    history.push_back({quint8(history.size()), connected, headsetAddress, name});
}

// The field changes now and the report follows after delayMs. Once the dongle is gone nothing
// happens, not even the field change.
void SimHeadsetLink::pushBluetoothStatus(bool connected, int delayMs) {
    auto d = dongle.lock();
    if (!d) return;
    bluetoothConnected = connected;
    SimReplyOptions options;
    options.delayMs = delayMs;
    d->pushTLV(0x13, 18, 1, headsetAddress + QByteArray(1, connected ? '\x01' : '\0'), options);
}

// After the address come a 2-byte UUID and a 4-byte state, both little-endian, so UUID 0x1101 goes
// out as 01 11.
void SimHeadsetLink::pushSppStatus(bool open, quint16 uuid, int delayMs) {
    auto d = dongle.lock();
    if (!d) return;
    sppOpen = open;
    SimReplyOptions options;
    options.delayMs = delayMs;
    d->pushTLV(0x13, 18, 2, headsetAddress + u16(uuid) + u32(open ? 1 : 0), options);
}

bool SimHeadsetLink::handle(SimDongle& d, const SimTLVRequest& request) {
    const bool kivo480 = d.isKivo480();
    const quint32 tag1 = request.tag1, tag2 = request.tag2;
    auto reply = [&](const QByteArray& value) {
        SimReplyOptions options;
        // A long history does not fit one report: it comes in several link packets.
        if (value.size() > 400) options.packetSize = 300;
        d.replyTLV(0x12, tag1, tag2, value, options);
    };
    // This has to come first: on a Kivo480 16/7 connects a history entry, while on the other model
    // the same tag is the SPP connect handled further down.
    if (kivo480 && handlePairing(d, request)) return true;
    if (tag1 == 17) {
        if (tag2 == 6) {
            // Each history read counts down the deleted entries before it lists. With
            // deleteStillListed 2 the counter starts at 3: two reads take it to 2 and 1 and still
            // show the entry, and the third reaches 0 and drops it before the list is built.
            for (auto it = m_removing.begin(); it != m_removing.end();) {
                if (--it->second > 0) { ++it; continue; }
                const QByteArray gone = it->first;
                std::erase_if(history, [&gone](const PairedEntry& e) { return e.address == gone; });
                it = m_removing.erase(it);
            }
            QByteArray value(1, char(history.size()));
            for (const auto& e : history) {
                // The name is turned round before the record is cut, and 31 bytes remain for it
                // after the 9 bytes in front. A longer name therefore loses its beginning, not its
                // end.
                const QByteArray name = backToFront(e.name).toUtf8();
                QByteArray record;
                record.append(char(e.order)).append(char(e.connected ? 1 : 0)).append(e.address.left(6));
                record.append(char(e.nameLength.value_or(quint8(name.size())))).append(name);
                record = record.leftJustified(40, '\0', true);
                value.append(record);
            }
            reply(value);
            return true;
        }
        if (tag2 == 7) {
            ++sppTableRequests;
            // Without Bluetooth the table reads as empty whatever sppOpen says. With it, the
            // headset is listed even while SPP is closed, and the byte before the address tells
            // open from closed.
            if (sppTableEmpty || !bluetoothConnected) {
                reply(QByteArray(1, '\0'));
            } else {
                QByteArray value = QByteArray::fromHex("0100");
                value.append(char(sppOpen ? 1 : 0)).append(headsetAddress);
                reply(value);
            }
            return true;
        }
        // The history and SPP table reads above serve both models; the reads below exist on a
        // Kivo480 alone.
        if (!kivo480) return false;
        switch (tag2) {
        case 3: reply(u32(autoSearch)); return true;
        case 4: reply(u32(remoteControl)); return true;
        case 5: reply(u32(ringtone)); return true;
        case 9: reply(u32(bluetoothConnected)); return true;
        case 12:
            ++typeRequests;
            reply(bluetoothConnected ? headsetTypeReply : QByteArray());
            return true;
        default: return false;
        }
    }
    if (tag1 != 16) return false;
    if (!kivo480) {
        if (tag2 == 7) {
            ++sppConnectRequests;
            sppConnectAddresses.push_back(request.value.left(6));
            // Acceptance is 00, or an empty value with repliesWithoutResult; a refusal is 01 in
            // both modes. No report is pushed on this path, so the opened link shows in the next
            // table read.
            reply(repliesWithoutResult && acceptSppConnect ? QByteArray() : QByteArray(1, acceptSppConnect ? '\0' : '\x01'));
            if (acceptSppConnect && sppOpensOnConnect) sppOpen = true;
            return true;
        }
        return false;
    }
    const bool on = !request.value.isEmpty() && request.value.at(0) == 1;
    switch (tag2) {
    case 3: autoSearch = on; reply(u32(autoSearch)); return true;
    case 4: remoteControl = on; reply(u32(remoteControl)); return true;
    case 11: ringtone = on; reply(u32(ringtone)); return true;
    case 5: {
        ++sppConnectRequests;
        // The UUID follows the 6-byte address in little-endian order: bytes 01 11 give 0x1101. A
        // value under 8 bytes is recorded with UUID 0.
        const quint16 uuid = request.value.size() >= 8
                                 ? qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(request.value.constData()) + 6)
                                 : 0;
        sppConnectUuids.push_back(uuid);
        sppConnectAddresses.push_back(request.value.left(6));
        reply(repliesWithoutResult && acceptSppConnect ? request.value.left(8)
                                                       : request.value.left(8) + u32(acceptSppConnect ? 0 : 1));
        // sppOpen turns true now, so a table read made before the report already shows the link
        // open. Without Bluetooth the request can still be answered as accepted, but nothing
        // opens.
        if (acceptSppConnect && sppOpensOnConnect && bluetoothConnected) {
            sppOpen = true;
            SimReplyOptions options;
            options.delayMs = sppOpenDelayMs;
            d.pushTLV(0x13, 18, 2, headsetAddress + u16(uuid) + u32(1), options);
        }
        return true;
    }
    case 6:
        // Answers as accepted and leaves sppOpen as it is.
        reply(repliesWithoutResult ? request.value.left(8) : request.value.left(8) + u32(0));
        return true;
    default: return false;
    }
}

// Sends the report and nothing more: history and bluetoothConnected stay as they are, so a caller
// that needs reads to agree changes them itself, as the connect case below does for history.
void SimHeadsetLink::pushLinkStatus(const QByteArray& address, bool connected, int delayMs) {
    auto d = dongle.lock();
    if (!d) return;
    SimReplyOptions options;
    options.delayMs = delayMs;
    d->pushTLV(0x13, 18, 1, address.left(6) + QByteArray(1, connected ? '\x01' : '\0'), options);
}

bool SimHeadsetLink::handlePairing(SimDongle& d, const SimTLVRequest& request) {
    if (request.tag1 != 16) return false;
    const quint32 tag2 = request.tag2;
    const QByteArray address = request.value.left(6);
    // Results here are 2 bytes wide, unlike the 4-byte result in the SPP replies.
    auto status16 = [](bool failed) { return u16(failed ? 1 : 0); };
    auto reply = [&](const QByteArray& value) { d.replyTLV(0x12, 16, tag2, value); };
    // An accepted request may be answered with the address alone: a missing result means accepted.
    auto replyResult = [&](bool failed) { reply(repliesWithoutResult && !failed ? address : address + status16(failed)); };
    switch (tag2) {
    case 1: {
        scanning = true;
        reply(QByteArray(1, '\0'));
        // Reports are spaced one step apart: three results at the default 300 ms are given delays
        // of 300, 600 and 900.
        int delay = scanReportDelayMs;
        for (const auto& found : scanResults) {
            const QByteArray name = found.name.toUtf8();
            SimReplyOptions options;
            options.delayMs = delay;
            d.pushTLV(0x13, 18, 3, found.address.left(6) + QByteArray(1, char(name.size())) + name, options);
            delay += scanReportDelayMs;
        }
        return true;
    }
    case 2:
        scanning = false;
        if (!silentLeaveScan) reply(QByteArray(1, '\0'));
        return true;
    case 7:
    case 8: {
        if (silentConnectionRequests) return true;
        const bool connect = tag2 == 7;
        const bool refused = connect ? refuseConnect : refuseDisconnect;
        replyResult(refused);
        if (refused || silentLinkEvents) return true;
        // Each report gets its own later slot, which keeps the disconnects ahead of the connect.
        // Connecting one device while another is connected reports the drop at 300 ms and the
        // connect at 600; a disconnect request skips the loop and reports at 300.
        int delay = linkEventDelayMs;
        if (connect) {
            for (auto& e : history) {
                if (!e.connected || e.address == address) continue;
                e.connected = false;
                pushLinkStatus(e.address, false, delay);
                delay += linkEventDelayMs;
            }
        }
        for (auto& e : history) {
            if (e.address == address) e.connected = connect;
        }
        // Sent even when the address matches no history entry.
        pushLinkStatus(address, connect, delay);
        return true;
    }
    case 13: {
        replyResult(refusePair);
        // With no outcome set, the request is answered but the device is neither listed nor
        // reported.
        if (!pairingOutcome) return true;
        if (*pairingOutcome) {
            // The name starts empty and is filled from the scan result with the same address, so a
            // device absent from scanResults stays nameless.
            history.push_back({quint8(history.size()), true, address, QString()});
            for (const auto& found : scanResults) {
                if (found.address == address) history.back().name = found.name;
            }
        }
        SimReplyOptions options;
        options.delayMs = linkEventDelayMs;
        // The replacement address goes into the report alone; the history keeps the address that
        // was asked for.
        const QByteArray reported = pairingReportAddress.isEmpty() ? address : pairingReportAddress.left(6);
        d.pushTLV(0x13, 18, 4, reported + status16(!*pairingOutcome), options);
        return true;
    }
    case 14:
        replyResult(refuseDelete);
        if (refuseDelete) return true;
        // The extra 1 is needed because the history read counts down before it lists; without it a
        // deleteStillListed of 1 would drop the entry at the first read.
        if (deleteStillListed > 0) m_removing.push_back({address, deleteStillListed + 1});
        else std::erase_if(history, [&address](const PairedEntry& e) { return e.address == address; });
        return true;
    default: return false;
    }
}
