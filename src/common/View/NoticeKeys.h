#pragma once
#include <optional>

class QWidget;

// Every sheet, alert and popup that opens by itself — from a timer, a reply, a device's event, not
// synchronously in answer to a key, a mouse press or release or a shortcut — is a notice: keys
// already on their way as it opens (the rest of a burst, a key held down) do not answer it. It
// takes only a key pressed once it has shown for kSettleMs, measured on Platform::Scheduler's clock
// and by the key's own time, and never a key's repeat; a key held down as it shows answers
// nothing until it is let go and pressed again. One opened while the application delivers a press
// answers that press and takes the next keys at once.
namespace NoticeKeys {
inline constexpr int kSettleMs = 500;

// Applies the rule to `view` as it opens: it becomes a notice when it opens by itself, or when its
// owner said so (setNotice); InputAwareApplication tells whether it answers a press. Once a
// notice, it stays one while it lives.
void applyRule(QWidget* view);
// Overrides the rule for `view`: true, always a notice; false, never; none, the rule decides.
void setNotice(QWidget* view, std::optional<bool> notice);
// `control` comes back from waiting (its request answered): of the keys that press it (Return,
// Enter, Space, Select) it takes only those pressed after now, not the repeats of one held from
// before.
void cameBack(QWidget* control);
// Whether `view` takes its keys as a notice.
bool isNotice(const QWidget* view);
}  // namespace NoticeKeys
