#pragma once
#include "support/FakeBackend.h"

// A body that never ends: 16 bytes every 50 ms, for as long as the client reads.
inline FakeBackend::Reply tricklingReply() {
    FakeBackend::Reply trickle;
    trickle.endless = true;
    trickle.body = QByteArray(16, '\x01');
    trickle.chunkIntervalMs = 50;
    trickle.contentType = "application/octet-stream";
    return trickle;
}
