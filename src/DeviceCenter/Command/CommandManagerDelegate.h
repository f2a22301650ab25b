#pragma once
#include <memory>

class Command;

// The writer of a command manager's commands: the dongle.
class CommandManagerDelegate {
public:
    virtual ~CommandManagerDelegate() = default;
    // Write this command now (paced, on the dongle's write queue); returns at once.
    virtual void didSendCommand(const std::shared_ptr<Command>& command) = 0;
};
