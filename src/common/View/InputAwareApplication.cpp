#include "common/View/InputAwareApplication.h"

#include <QScopeGuard>

namespace {
// What the code running now answers: nothing yet (outside any event), the user's input, or what
// the event loop started by itself. The innermost of these wins; other events (a show, a paint, a
// focus change) are sent inside their cause and keep its answer.
enum class Cause { none, input, loop };
thread_local Cause t_cause = Cause::none;

Cause causeOf(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return Cause::input;
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
        return Cause::loop;
    default:
        // The application's own posted events come from the loop too.
        return type >= QEvent::User && type <= QEvent::MaxUser ? Cause::loop : Cause::none;
    }
}
}  // namespace

bool InputAwareApplication::notify(QObject* receiver, QEvent* event) {
    const Cause cause = event ? causeOf(event->type()) : Cause::none;
    if (cause == Cause::none) return QApplication::notify(receiver, event);
    const Cause outer = t_cause;
    t_cause = cause;
    const auto restore = qScopeGuard([outer] { t_cause = outer; });
    return QApplication::notify(receiver, event);
}

bool InputAwareApplication::answeringInput() {
    if (!dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return true;
    return t_cause == Cause::input;
}
