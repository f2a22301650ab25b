#pragma once
#include <QString>

// Where a command stands on its way through the queue, the dongle's write step and reply matching.
enum class CommandState {
    queued,          // waiting to be handed to the dongle (and the lasting state of a listener)
    preparing,       // chosen by the manager and handed to the dongle's write step
    sending,         // the dongle has begun writing it
    sendSuccess,     // the output report was written
    sendFailure,     // the write failed
    responseSuccess, // a reply (for a listener: a notification) was matched to it
    waitCallback,    // not written: an identical request is under way and its reply is shared
};

QString commandStateName(CommandState state);
