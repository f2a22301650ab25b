/*
 * Gathers the packets of a long message per source and hands back one rebuilt frame when the last
 * missing index arrives; frames that announce a single packet never touch the stored state. That
 * state is also reached from delayed blocks on the main queue, so m_lock guards it. Each message
 * gets a fresh generation number, by which its own timeout recognises it.
 */
#include "DeviceCenter/TarvoProtocol/PackageDataReceiver.h"

#include "DeviceCenter/TarvoData/LinkData.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

PackageDataReceiver& PackageDataReceiver::shared() {
    static PackageDataReceiver instance;
    return instance;
}

std::optional<QByteArray> PackageDataReceiver::receivePackage(const QByteArray& frame, Source source) {
    const auto header = LinkData::decode(frame);
    if (!header || header->totalPackets <= 1) return frame;
    const int total = header->totalPackets;
    const int index = header->packetIndex;
    if (index < 1 || index > total) {
        Logger::warning(QStringLiteral("Dropped packet %1 of a %2-packet message: index out of range").arg(index).arg(total));
        return std::nullopt;
    }

    std::lock_guard lock(m_lock);
    State& state = m_states[source];
    if (!state.packetOrder.empty() && state.totalPackets != total) {
        Logger::warning(QStringLiteral("A %1-packet message replaces an incomplete %2-packet message")
                            .arg(total).arg(state.totalPackets));
        state.packetOrder.clear();
    }
    if (state.packetOrder.empty()) {
        state.totalPackets = total;
        state.generation = ++m_nextGeneration;
        // The reset belongs to this message only: a later message keeps its own 10 s.
        const quint64 generation = state.generation;
        // Nothing cancels this block. If generation 7 starts at 0 s and completes at 3 s, and
        // generation 8 starts at 4 s, the block that runs at 10 s finds 8 instead of 7 and leaves
        // the entry alone.
        Platform::Dispatch::main().after(std::chrono::seconds(10), [this, source, generation] {
            std::lock_guard innerLock(m_lock);
            auto it = m_states.find(source);
            if (it != m_states.end() && it->second.generation == generation) m_states.erase(it);
        });
    }
    // Storing by index makes a repeated packet overwrite itself without raising the count: of
    // three packets, 1, 2, 2 still waits for 3.
    state.packetOrder[index] = index == 1 ? frame : frame.mid(LinkData::kSize);
    if (static_cast<int>(state.packetOrder.size()) < state.totalPackets) return std::nullopt;

    QByteArray total_data;
    qsizetype size = 0;
    for (const auto& [i, bytes] : state.packetOrder) size += bytes.size();
    total_data.reserve(size);
    for (const auto& [i, bytes] : state.packetOrder) total_data.append(bytes);
    // `state` refers to this entry and must not be used after the erase.
    m_states.erase(source);
    return total_data;
}

void PackageDataReceiver::reset() {
    std::lock_guard lock(m_lock);
    m_states.clear();
}

void PackageDataReceiver::reset(Source source) {
    std::lock_guard lock(m_lock);
    m_states.erase(source);
}

int PackageDataReceiver::packetsReceived(Source source) const {
    std::lock_guard lock(m_lock);
    auto it = m_states.find(source);
    return it == m_states.end() ? 0 : static_cast<int>(it->second.packetOrder.size());
}
