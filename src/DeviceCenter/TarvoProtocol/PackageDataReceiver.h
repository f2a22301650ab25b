#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

// Joins the packets of a multi-packet link-frame message. One state per source (the receiving
// dongle's command manager), so two dongles sending long messages at once do not mix. A message
// completes when every distinct index 1...N has arrived; it is rebuilt as packet 1 whole followed by
// the bytes after the link header of packets 2...N, in index order. A message left incomplete is
// dropped 10 s after its first packet.
class PackageDataReceiver {
public:
    using Source = quintptr;
    static PackageDataReceiver& shared();

    // The frame itself for a single-packet frame (or one without a link header), the rebuilt message
    // once complete, nothing while packets are missing or for a packet that cannot belong.
    std::optional<QByteArray> receivePackage(const QByteArray& frame, Source source = 0);
    // Empties every message in progress.
    void reset();
    // Empties the message in progress of one source (its dongle is gone).
    void reset(Source source);
    // Packets stored for `source` (tests).
    int packetsReceived(Source source) const;

private:
    struct State {
        int totalPackets = 0;
        quint64 generation = 0;
        std::map<int, QByteArray> packetOrder;
    };
    mutable std::mutex m_lock;
    std::unordered_map<Source, State> m_states;
    quint64 m_nextGeneration = 0;
};
