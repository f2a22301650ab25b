#pragma once
#include "GaiaOTA/GaiaUpdateError.h"

#include <QString>
#include <cstddef>
#include <functional>

// Where a running upgrade stands.
enum class UpdateStateProgress {
    awaitingConfirmation,
    awaitingConfirmForceUpgrade,
    awaitingConfirmTransferRequired,
    awaitingConfirmBatteryLow,
    awaitingEarbudsInCase,
    awaitingEarbudsInCaseConfirmed,
    awaitingEarbudsInCaseTimedOut,
    startTransfer,
    transferring,
    validating,
    restarting,
    paused,
    unpausing,
};

// How an upgrade ended.
struct UpdateStateDone {
    enum class Kind { aborted, completed, completedAwaitingReboot, userAbortPending };
    Kind kind = Kind::completed;
    GaiaUpdateError error; // meaningful for `aborted` only

    static UpdateStateDone aborted(GaiaUpdateError error) { return {Kind::aborted, std::move(error)}; }
    static UpdateStateDone of(Kind kind) { return {kind, {}}; }
};

// What the engine reports to its owner: busy(progress), stopped(reason) or ready.
struct UpdateState {
    enum class Kind { busy, stopped, ready };
    Kind kind = Kind::ready;
    UpdateStateProgress progress = UpdateStateProgress::awaitingConfirmation; // for `busy`
    UpdateStateDone done;                                                     // for `stopped`

    static UpdateState busy(UpdateStateProgress p) { return {Kind::busy, p, {}}; }
    static UpdateState stopped(UpdateStateDone d) { return {Kind::stopped, UpdateStateProgress::awaitingConfirmation, std::move(d)}; }
    static UpdateState ready() { return {}; }

    bool isBusy(UpdateStateProgress p) const { return kind == Kind::busy && progress == p; }
    bool isStopped(UpdateStateDone::Kind k) const { return kind == Kind::stopped && done.kind == k; }
    // The aborted reason, for `stopped(aborted(...))`; nullptr otherwise.
    const GaiaUpdateError* abortError() const {
        return isStopped(UpdateStateDone::Kind::aborted) ? &done.error : nullptr;
    }
    // A readable form for log lines and test failures, e.g. "busy(transferring)".
    QString debugDescription() const;
};

QString caseName(UpdateStateProgress progress);

template <>
struct std::hash<UpdateStateProgress> {
    std::size_t operator()(UpdateStateProgress p) const noexcept { return static_cast<std::size_t>(p); }
};
