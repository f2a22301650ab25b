#include "DeviceCenter/Command/CommandManager.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoProtocol/MZKHistoryPairDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/PackageDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Scheduler.h"
#include "Stability/Logger.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

#include <algorithm>
#include <atomic>

namespace {
// Reply keys as numbers, so a report is matched without building texts. A received TLV frame is
// keyed by its two 16-bit tags, a legacy frame by its tag, in separate ranges; a command's key is
// read once from its `uniqueId` ("XXXX,XXXX" or "XXXX", four upper-case hexadecimal digits each, as
// the received keys are written). Any other `uniqueId` can never equal a received key: 0.
constexpr quint64 kNoKey = 0;
constexpr quint64 kTlvKey = quint64(1) << 32;
constexpr quint64 kLegacyKey = quint64(2) << 32;

constexpr quint64 tlvKey(quint16 tag1, quint16 tag2) { return kTlvKey | (quint64(tag1) << 16) | tag2; }
constexpr quint64 legacyKey(quint16 tag) { return kLegacyKey | tag; }

std::optional<quint16> fourHexDigits(QStringView s) {
    if (s.size() != 4) return std::nullopt;
    quint16 v = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= u'0' && u <= u'9') d = u - u'0';
        else if (u >= u'A' && u <= u'F') d = u - u'A' + 10;
        if (d < 0) return std::nullopt;
        v = static_cast<quint16>((v << 4) | d);
    }
    return v;
}

quint64 replyKey(const QString& uniqueId) {
    const QStringView id(uniqueId);
    const qsizetype comma = id.indexOf(QLatin1Char(','));
    if (comma < 0) {
        const auto tag = fourHexDigits(id);
        return tag ? legacyKey(*tag) : kNoKey;
    }
    const auto tag1 = fourHexDigits(id.left(comma));
    const auto tag2 = fourHexDigits(id.mid(comma + 1));
    return tag1 && tag2 ? tlvKey(*tag1, *tag2) : kNoKey;
}

QString hex4(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }
} // namespace

std::shared_ptr<CommandManager> CommandManager::create() {
    return std::shared_ptr<CommandManager>(new CommandManager());
}

CommandManager::CommandManager() : m_handleQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("dongle.handle.queue"))) {}

CommandManager::~CommandManager() {
    const auto source = reinterpret_cast<PackageHandle::Source>(this);
    PackageDataReceiver::shared().reset(source);
    MZKHistoryPairDataReceiver::shared().reset(source);
}

std::shared_ptr<CommandManagerDelegate> CommandManager::delegate() const {
    std::lock_guard lock(m_lock);
    return m_delegate.lock();
}

void CommandManager::setDelegate(std::weak_ptr<CommandManagerDelegate> delegate) {
    std::lock_guard lock(m_lock);
    m_delegate = std::move(delegate);
}

std::vector<std::shared_ptr<Command>> CommandManager::commands() const {
    std::lock_guard lock(m_lock);
    return m_commands;
}

void CommandManager::addCommand(const std::shared_ptr<Command>& command) {
    if (!command) return;
    command->setState(CommandState::queued);
    if (command->reportId() == 5) return;

    const QByteArray bytes = command->bincode();
    const quint64 key = replyKey(command->uniqueId());
    {
        // Finding the leader and joining the queue are one step under the lock that reply matching
        // also holds: a follower is either in the queue when the leader's reply is matched (and is
        // matched with it), or it finds the leader answered and goes out on its own.
        std::lock_guard lock(m_lock);
        std::shared_ptr<Command> leader;
        for (std::size_t i = m_commands.size(); i-- > 0;) {
            if (m_commandBytes[i] == bytes) {
                leader = m_commands[i];
                break;
            }
        }
        // Share the reply of an identical request already handed to the dongle and not yet stale.
        const bool follows = leader && leader->prepareTime() && !leader->isTimedOut() && !leader->timeoutReported() &&
                             !leader->hasReply() && !leader->isSync();
        command->setState(follows ? CommandState::waitCallback : CommandState::queued);
        if (follows) leader->addFollower(command);
        m_commands.push_back(command);
        m_commandBytes.push_back(bytes);
        m_commandKeys.push_back(key);
    }
    std::weak_ptr<CommandManager> weakSelf = weak_from_this();
    command->setStateChange([weakSelf, weakCommand = std::weak_ptr<Command>(command)](CommandState state) {
        if (state != CommandState::sendSuccess && state != CommandState::sendFailure) return;
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto c = weakCommand.lock()) self->scheduleSweep(c->timeoutInterval());
        self->executeNextCommand();
    });
    executeNextCommand();
}

void CommandManager::eraseIf(const std::function<bool(const std::shared_ptr<Command>&)>& pred) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        if (pred(m_commands[i])) continue;
        if (kept != i) {
            m_commands[kept] = std::move(m_commands[i]);
            m_commandBytes[kept] = std::move(m_commandBytes[i]);
            m_commandKeys[kept] = m_commandKeys[i];
        }
        ++kept;
    }
    m_commands.resize(kept);
    m_commandBytes.resize(kept);
    m_commandKeys.resize(kept);
}

void CommandManager::executeNextCommand() {
    std::shared_ptr<Command> next;
    {
        std::lock_guard lock(m_lock);
        for (const auto& c : m_commands) {
            if (c->state() == CommandState::queued && !c->isSync()) {
                next = c;
                break;
            }
        }
        if (!next) return;
        next->setPrepareTime(Platform::Scheduler::instance().now());
        next->setState(CommandState::preparing);
    }
    if (auto d = delegate()) d->didSendCommand(next);
}

void CommandManager::removeCommand(const std::shared_ptr<Command>& command) {
    m_handleQueue->async([weakSelf = weak_from_this(), command] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::unique_lock lock(self->m_lock);
        self->eraseIf([&command](const std::shared_ptr<Command>& c) { return c == command; });
        cancelTimers(self->takeIdleSweeps(), lock);
    });
}

void CommandManager::handleReceiveData(const QByteArray& binData) {
    m_handleQueue->async([weakSelf = weak_from_this(), binData] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Matched before the sweep, so a late reply that arrives in the sweeping report still wins
        // over a time-out that has not been reported yet.
        self->receiveData(binData);
        self->removeInvalidCommand();
    });
}

void CommandManager::scheduleSweep(double afterSeconds) {
    auto slot = std::make_shared<std::atomic<Platform::Scheduler::TimerId>>(0);
    // Just past the time-out, so that `isTimedOut` (strictly greater) holds when the sweep runs.
    const auto timer = Platform::Dispatch::main().after(
        Platform::seconds(afterSeconds) + std::chrono::milliseconds(1), [weakSelf = weak_from_this(), slot] {
            auto self = weakSelf.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->m_lock);
                self->m_sweeps.erase(slot->load());
            }
            self->m_handleQueue->async([weakSelf] {
                if (auto s = weakSelf.lock()) s->removeInvalidCommand();
            });
        });
    slot->store(timer);
    std::unique_lock lock(m_lock);
    m_sweeps.insert(timer);
    // Its command may have been answered while the sweep was being set up.
    cancelTimers(takeIdleSweeps(), lock);
}

std::vector<Platform::Scheduler::TimerId> CommandManager::takeIdleSweeps() {
    // A sweep finds nothing to do in a queue of listeners only (they are never timed out nor
    // dropped), so pending sweeps are not left to wake the process for nothing; the next command
    // written schedules its own.
    const bool onlyListeners = std::all_of(m_commands.begin(), m_commands.end(), [](const auto& c) { return c->isSync(); });
    if (!onlyListeners || m_sweeps.empty()) return {};
    std::vector<Platform::Scheduler::TimerId> ids(m_sweeps.begin(), m_sweeps.end());
    m_sweeps.clear();
    return ids;
}

void CommandManager::cancelTimers(const std::vector<Platform::Scheduler::TimerId>& ids, std::unique_lock<std::mutex>& lock) {
    if (ids.empty()) return;
    lock.unlock(); // the scheduler's own lock is never taken under the queue's
    for (const auto id : ids) Platform::Scheduler::instance().cancel(id);
}

void CommandManager::removeInvalidCommand() {
    std::vector<std::shared_ptr<Command>> snapshot;
    {
        std::lock_guard lock(m_lock);
        if (m_commands.empty()) return;
        snapshot = m_commands;
    }
    const auto stale = [](const std::shared_ptr<Command>& c) {
        if (c->isSync()) return false;
        if (c->state() == CommandState::sendSuccess && !c->completion()) return true;
        return c->isTimedOut() || c->timeoutReported();
    };
    bool anyStale = false;
    for (const auto& c : snapshot) {
        if (!c->isSync() && c->isTimedOut()) c->fireTimeout();
        anyStale = anyStale || stale(c);
    }
    if (!anyStale) return;
    // After the current report has been matched, so a late reply still reaches its command. A
    // command that ran out of time only since the pass above is told its time-out as it goes: no
    // command leaves the queue without an outcome.
    m_handleQueue->async([weakSelf = weak_from_this(), stale] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::unique_lock lock(self->m_lock);
        self->eraseIf([&stale](const std::shared_ptr<Command>& c) {
            if (!stale(c)) return false;
            if (c->isTimedOut()) c->fireTimeout();
            return true;
        });
        cancelTimers(self->takeIdleSweeps(), lock);
    });
}

void CommandManager::receiveData(const QByteArray& binData) {
    const auto source = reinterpret_cast<PackageHandle::Source>(this);
    // The completions of one report go to the main queue together, in the order they matched.
    std::vector<std::pair<std::shared_ptr<Command>, QByteArray>> replies;
    PackageHandle::receivePackage(
        binData,
        [this, &binData, &replies](const std::optional<ReceivedPackage>& package) {
            if (!package) return;
            quint64 key = kNoKey;
            QByteArray value;
            const bool log = Logger::isLogging(LogLevel::info);
            if (const auto* legacy = std::get_if<LegacyData>(&package->data)) {
                if (package->prefix != PackageMessageReportId::fromMZK) return;
                key = legacyKey(legacy->tag);
                value = legacy->value;
                if (log)
                    Logger::info(QStringLiteral("收到Legacy数据: ") + findLegacyEnumNameFor(legacy->tag) +
                                 QStringLiteral(" tag:") + hex4(legacy->tag) + QStringLiteral(" value:") +
                                 PayloadTrace::legacyValue(legacy->tag, value));
            } else if (const auto* frame = std::get_if<PackageData>(&package->data)) {
                if (!frame->tlvData) return;
                const TLVData& tlv = *frame->tlvData;
                key = tlvKey(tlv.v2Int, tlv.v3Int);
                value = tlv.value;
                if (log)
                    Logger::info(QStringLiteral("收到TLV数据") +
                                 (tlv.version == TLVVersion::v470 ? QStringLiteral("v470") : QString()) +
                                 QStringLiteral(": ") + findTLVEnumNameFor(tlv.v2, tlv.v3, tlv.version) +
                                 QStringLiteral(" tag1:") + hex4(tlv.v2Int) + QStringLiteral(" tag2:") + hex4(tlv.v3Int) +
                                 QStringLiteral(" value:") + PayloadTrace::tlvValue(tlv.v2Int, tlv.v3Int, tlv.version, value));
            }
            const int requestReport = static_cast<int>(package->prefix) - 1;
            std::vector<std::shared_ptr<Command>> matched;
            {
                std::lock_guard lock(m_lock);
                for (std::size_t i = 0; i < m_commands.size(); ++i) {
                    const auto& c = m_commands[i];
                    // A command whose time-out was already reported has ended: the late reply is dropped.
                    if (m_commandKeys[i] == key && c->reportId() == requestReport && c->markReplied())
                        matched.push_back(c);
                }
            }
            if (matched.empty()) return;
            const auto now = Platform::Scheduler::instance().now();
            for (const auto& c : matched) {
                c->setState(CommandState::responseSuccess);
                c->setResultBin(binData);
                c->setResultDate(now);
                replies.emplace_back(c, value);
            }
            std::unique_lock lock(m_lock);
            eraseIf([&matched](const std::shared_ptr<Command>& c) {
                return !c->isSync() && std::find(matched.begin(), matched.end(), c) != matched.end();
            });
            cancelTimers(takeIdleSweeps(), lock);
        },
        source);
    if (replies.empty()) return;
    Platform::Dispatch::main().async([replies = std::move(replies)] {
        for (const auto& [c, value] : replies) {
            if (auto fn = c->completion()) fn(value);
        }
    });
}
