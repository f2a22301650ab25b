/*
 * Turns upgrade states into short text for logs and tests. debugDescription() picks the outer word
 * from the state's kind and nests the detail in parentheses: the progress name from caseName() for
 * a busy state, the way it ended for a stopped one. Both functions depend only on their input and
 * keep nothing between calls.
 */
#include "GaiaOTA/UpdateState.h"

QString caseName(UpdateStateProgress progress) {
    switch (progress) {
    case UpdateStateProgress::awaitingConfirmation: return QStringLiteral("awaitingConfirmation");
    case UpdateStateProgress::awaitingConfirmForceUpgrade: return QStringLiteral("awaitingConfirmForceUpgrade");
    case UpdateStateProgress::awaitingConfirmTransferRequired: return QStringLiteral("awaitingConfirmTransferRequired");
    case UpdateStateProgress::awaitingConfirmBatteryLow: return QStringLiteral("awaitingConfirmBatteryLow");
    case UpdateStateProgress::awaitingEarbudsInCase: return QStringLiteral("awaitingEarbudsInCase");
    case UpdateStateProgress::awaitingEarbudsInCaseConfirmed: return QStringLiteral("awaitingEarbudsInCaseConfirmed");
    case UpdateStateProgress::awaitingEarbudsInCaseTimedOut: return QStringLiteral("awaitingEarbudsInCaseTimedOut");
    case UpdateStateProgress::startTransfer: return QStringLiteral("startTransfer");
    case UpdateStateProgress::transferring: return QStringLiteral("transferring");
    case UpdateStateProgress::validating: return QStringLiteral("validating");
    case UpdateStateProgress::restarting: return QStringLiteral("restarting");
    case UpdateStateProgress::paused: return QStringLiteral("paused");
    case UpdateStateProgress::unpausing: return QStringLiteral("unpausing");
    }
    // Reached only when progress holds a value that matches no enumerator, for example after a
    // cast; the result is then a null string.
    return QString();
}

QString UpdateState::debugDescription() const {
    switch (kind) {
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::busy:
        return QStringLiteral("busy(%1)").arg(caseName(progress));
    case Kind::stopped:
        switch (done.kind) {
        case UpdateStateDone::Kind::aborted:
            // The error is read in this case alone, since the other ways of ending leave it at its
            // default.
            return QStringLiteral("stopped(aborted(%1))").arg(done.error.userVisibleName());
        case UpdateStateDone::Kind::completed:
            return QStringLiteral("stopped(completed)");
        case UpdateStateDone::Kind::completedAwaitingReboot:
            return QStringLiteral("stopped(completedAwaitingReboot)");
        case UpdateStateDone::Kind::userAbortPending:
            return QStringLiteral("stopped(userAbortPending)");
        }
    }
    // Also reached from a stopped state whose done.kind matches none of the inner cases, because
    // the inner switch then simply ends.
    return QString();
}
