/*
 * Collects the numbered packets of a list per source, under one lock, and returns a single
 * LegacyData once each index from 0 to count - 1 is stored. A list of fewer than two packets
 * passes straight through and clears whatever its source had pending. A changed packet count
 * starts the collection afresh, and no timer runs here: age is tested only when a packet comes in.
 */
#include "DeviceCenter/TarvoProtocol/MZKHistoryPairDataReceiver.h"

#include "Platform/Scheduler.h"
#include "Stability/Logger.h"

MZKHistoryPairDataReceiver& MZKHistoryPairDataReceiver::shared() {
    static MZKHistoryPairDataReceiver instance;
    return instance;
}

std::optional<LegacyData> MZKHistoryPairDataReceiver::receivePackage(const QByteArray& frame, Source source) {
    std::lock_guard lock(m_lock);
    const auto legacy = LegacyData::decode(frame);
    if (!legacy) return std::nullopt;
    const QByteArray& value = legacy->value;
    if (value.isEmpty()) return std::nullopt;
    const int invalid = static_cast<quint8>(value[0]);
    const int count = value.size() > 1 ? static_cast<quint8>(value[1]) : 0;
    const int index = value.size() > 2 ? static_cast<quint8>(value[2]) : 0;
    if (invalid == 1) {
        Logger::error(QStringLiteral("MZK配对列表无效数据: ") + QStringLiteral("%1 bytes").arg(frame.size()));
        return std::nullopt;
    }
    if (count < 2) {
        m_states.erase(source);
        return legacy;
    }
    if (index >= count) {
        Logger::warning(QStringLiteral("Dropped pairing-list packet %1 of %2: index out of range").arg(index).arg(count));
        return std::nullopt;
    }

    const auto now = Platform::Scheduler::instance().now();
    State& state = m_states[source];
    if (state.totalPackets != 0 && now - state.recordDate > std::chrono::seconds(12)) state = State{};
    if (state.totalPackets != 0 && state.totalPackets != count) {
        Logger::warning(QStringLiteral("A %1-packet pairing list replaces an incomplete %2-packet list")
                            .arg(count).arg(state.totalPackets));
        state = State{};
    }
    if (state.totalPackets == 0) {
        Logger::info(QStringLiteral("接收到MZK历史列表第1包-总包数:%1").arg(count));
        // The age runs from the first packet stored, whatever its index, and later packets do not
        // renew it.
        state.recordDate = now;
        state.totalPackets = count;
    }
    if (index == 0) state.tag = legacy->tag;
    // Values 00 02 00 AA and 00 02 01 BB join to 00 02 00 AA 01 BB. A repeated index overwrites
    // its entry and so does not bring completion closer.
    state.packetOrder[index] = index == 0 ? value : value.mid(2); // from the index byte on
    if (static_cast<int>(state.packetOrder.size()) < count) return std::nullopt;

    QByteArray joined;
    QStringList indices;
    for (const auto& [i, bytes] : state.packetOrder) {
        joined.append(bytes);
        indices.append(QString::number(i));
    }
    const double seconds = static_cast<double>((now - state.recordDate).count()) / 1000.0;
    Logger::info(QStringLiteral("接收到MZK历史列表全部包:[%1]  用时：%2").arg(indices.join(QStringLiteral(", "))).arg(seconds));
    LegacyData result(state.tag, joined);
    // Erased only after the result is built, since `state` refers into the map.
    m_states.erase(source);
    return result;
}

void MZKHistoryPairDataReceiver::reset() {
    std::lock_guard lock(m_lock);
    m_states.clear();
}

void MZKHistoryPairDataReceiver::reset(Source source) {
    std::lock_guard lock(m_lock);
    m_states.erase(source);
}
