#pragma once
#include "DeviceCenter/TarvoData/LegacyData.h"

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

// Joins the Parlon2 headset's paired-device list (legacy tag 0x7004), which arrives in several
// frames. Each value starts with an invalid flag, the packet count and the packet index (from 0).
// One state per source. The rebuilt frame carries the first packet's value followed by every later
// packet's entries (from its third byte on), in index order, whatever the first frame's length byte
// says. A partial list older than 12 s is dropped when the next packet arrives.
class MZKHistoryPairDataReceiver {
public:
    using Source = quintptr;
    static MZKHistoryPairDataReceiver& shared();

    std::optional<LegacyData> receivePackage(const QByteArray& frame, Source source = 0);
    void reset();
    void reset(Source source);

private:
    struct State {
        int totalPackets = 0;
        std::chrono::milliseconds recordDate{0};
        std::map<int, QByteArray> packetOrder; // index -> value (index 0: whole value)
        quint16 tag = 0;
    };
    std::mutex m_lock;
    std::unordered_map<Source, State> m_states;
};
