#pragma once
#include "DeviceCenter/Command/Command.h"
#include "DeviceCenter/Command/CommandManagerDelegate.h"
#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"

#include <QByteArray>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The per-dongle queue of commands waiting for their replies. `addCommand` hands each new command to
// the delegate at once (the dongle's write queue orders and paces the writes); every input report is
// split, decoded and matched on "dongle.handle.queue"; completions run on the main queue. Commands
// with identical bytes share one write and one reply. Listeners stay until `removeCommand`.
// Stale commands are swept at every report and by a timer once their time-out has passed; the
// timers are dropped while only listeners are queued.
class CommandManager : public std::enable_shared_from_this<CommandManager> {
public:
    static std::shared_ptr<CommandManager> create();
    ~CommandManager();

    // Any thread. A command for report 5 (DFU) is marked queued and goes no further.
    void addCommand(const std::shared_ptr<Command>& command);
    // Removes this very object, later, on the handle queue.
    void removeCommand(const std::shared_ptr<Command>& command);
    // One input report, report ID first, as received; the work runs on the handle queue.
    void handleReceiveData(const QByteArray& binData);

    std::shared_ptr<CommandManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CommandManagerDelegate> delegate);
    Platform::SerialQueue& commandHandleQueue() { return *m_handleQueue; }

    // A snapshot of the queue, oldest first (tests, developer tools).
    std::vector<std::shared_ptr<Command>> commands() const;

private:
    CommandManager();
    void executeNextCommand();
    void removeInvalidCommand();
    void receiveData(const QByteArray& binData);
    void scheduleSweep(double afterSeconds);
    // The pending sweeps, taken when the queue holds listeners only; m_lock held.
    std::vector<Platform::Scheduler::TimerId> takeIdleSweeps();
    // Cancels `ids` after releasing `lock`.
    static void cancelTimers(const std::vector<Platform::Scheduler::TimerId>& ids, std::unique_lock<std::mutex>& lock);
    // Removes the commands `pred` selects; m_lock held.
    void eraseIf(const std::function<bool(const std::shared_ptr<Command>&)>& pred);

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Command>> m_commands;
    // The bytes of each queued command as they were when it was queued, parallel to m_commands:
    // identical requests are found without re-encoding the queue.
    std::vector<QByteArray> m_commandBytes;
    // The reply key of each queued command, parallel to m_commands, as a number (see `replyKey`).
    std::vector<quint64> m_commandKeys;
    std::set<Platform::Scheduler::TimerId> m_sweeps; // sweeps scheduled and not yet run
    std::weak_ptr<CommandManagerDelegate> m_delegate;
    std::unique_ptr<Platform::SerialQueue> m_handleQueue;
};
