#include "support/SimHeadsetLink.h"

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
} // namespace

std::shared_ptr<SimHeadsetLink> SimHeadsetLink::install(const std::shared_ptr<SimDongle>& dongle) {
    auto link = std::make_shared<SimHeadsetLink>();
    link->dongle = dongle;
    std::weak_ptr<SimHeadsetLink> weak = link;
    dongle->dongleRequestHandler = [weak](SimDongle& d, const SimTLVRequest& request) {
        auto self = weak.lock();
        return self && self->handle(d, request);
    };
    return link;
}

void SimHeadsetLink::addHeadsetToHistory(const QString& name, bool connected) {
    history.push_back({quint8(history.size()), connected, headsetAddress, name});
}

void SimHeadsetLink::pushBluetoothStatus(bool connected, int delayMs) {
    auto d = dongle.lock();
    if (!d) return;
    bluetoothConnected = connected;
    SimReplyOptions options;
    options.delayMs = delayMs;
    d->pushTLV(0x13, 18, 1, headsetAddress + QByteArray(1, connected ? '\x01' : '\0'), options);
}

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
    if (tag1 == 17) {
        if (tag2 == 6) {
            QByteArray value(1, char(history.size()));
            for (const auto& e : history) {
                QString reversed = e.name;
                std::reverse(reversed.begin(), reversed.end());
                const QByteArray name = reversed.toUtf8();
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
            if (sppTableEmpty || !bluetoothConnected) {
                reply(QByteArray(1, '\0'));
            } else {
                QByteArray value = QByteArray::fromHex("0100");
                value.append(char(sppOpen ? 1 : 0)).append(headsetAddress);
                reply(value);
            }
            return true;
        }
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
        const quint16 uuid = request.value.size() >= 8
                                 ? qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(request.value.constData()) + 6)
                                 : 0;
        sppConnectUuids.push_back(uuid);
        sppConnectAddresses.push_back(request.value.left(6));
        reply(repliesWithoutResult && acceptSppConnect ? request.value.left(8)
                                                       : request.value.left(8) + u32(acceptSppConnect ? 0 : 1));
        if (acceptSppConnect && sppOpensOnConnect && bluetoothConnected) {
            sppOpen = true;
            SimReplyOptions options;
            options.delayMs = sppOpenDelayMs;
            d.pushTLV(0x13, 18, 2, headsetAddress + u16(uuid) + u32(1), options);
        }
        return true;
    }
    case 6:
        reply(repliesWithoutResult ? request.value.left(8) : request.value.left(8) + u32(0));
        return true;
    case 7: case 8: case 13: case 14:
        reply(repliesWithoutResult ? request.value.left(6) : request.value.left(6) + u16(0));
        return true;
    default: return false;
    }
}
