#include "common/View/NoticeKeys.h"

#include "Platform/Scheduler.h"
#include "common/View/InputAwareApplication.h"

#include <QKeyEvent>
#include <QPointer>
#include <QApplication>
#include <QSet>
#include <QWidget>

namespace {
const char* const kHolderName = "tarvoNoticeKeys";
const char* const kNoticeOverride = "tarvoNotice";
// A key delivered within this of its press was delivered at once.
constexpr int kPromptMs = 100;

// The keys of one notice. A key pressed before it showed (its own time, InputAwareApplication::
// keyPressedAt) but delivered while it is up, late because the application was busy, reaches no
// control at all, whatever window or sheet it is addressed to: the sheet under the notice does not
// take the rest of a burst either. A key held down as it shows answers nothing anywhere, its
// repeats and release included, until it is let go and pressed again (InputAwareApplication::
// setAsideKeysDown), also once the notice has gone. Of the keys pressed since, a key pressed or
// delivered while the notice has shown for less than the settle time, a repeat (InputAwareApplication::
// isRepeat: marked, or of one time with the release before it), and the
// release of any key it did not see pressed reach none of its controls. The settle time is the
// scheduler's, so a fake clock moves it in tests; a key's time is the window system's, moved onto
// the application's own clock, and how long it waited to be delivered is taken off the scheduler's;
// a key without a time the application can read is judged by its delivery alone.
class Holder : public QObject {
public:
    explicit Holder(QWidget* notice) : QObject(notice), m_notice(notice) {
        setObjectName(QLatin1String(kHolderName));
        markShown();
        qApp->installEventFilter(this);
    }
    ~Holder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_notice && type == QEvent::Show) {
            // Shown again (its window restored): the keys on their way then are not its either.
            markShown();
            m_pressed.clear();
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        if (!m_notice || !m_notice->isVisible()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (InputAwareApplication::pressedBefore(key, m_shownAtSteady)) {
            // Its repeats and release answer nothing either, here or elsewhere, once it goes.
            if (type == QEvent::KeyPress) InputAwareApplication::setAside(key);
            // Taken here, so no shortcut answers it either.
            if (type == QEvent::ShortcutOverride) event->accept();
            return true;
        }
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || (target != m_notice && !m_notice->isAncestorOf(target))) return false;
        if (type == QEvent::KeyRelease) {
            // Only the release of a press it took answers it.
            if (InputAwareApplication::isRepeat(key) || !m_pressed.contains(key->key())) return true;
            m_pressed.remove(key->key());
            return false;
        }
        // Settled by the key's own time as well as its delivery: a key pressed just after it
        // showed but delivered late is no more deliberate than one delivered at once. A key that
        // waited to be delivered (beyond the few milliseconds any key takes) is taken as pressed
        // as long before now, on the scheduler's clock, as it waited.
        const auto waited = InputAwareApplication::deliveryDelay(key);
        const auto pressed = Platform::Scheduler::instance().now() - (waited > std::chrono::milliseconds(kPromptMs) ? waited : std::chrono::milliseconds(0));
        const bool settled = pressed - m_shownAt >= std::chrono::milliseconds(NoticeKeys::kSettleMs);
        if (InputAwareApplication::isRepeat(key) || !settled) return true;
        if (type == QEvent::KeyPress) m_pressed.insert(key->key());
        return false;
    }

private:
    void markShown() {
        m_shownAt = Platform::Scheduler::instance().now();
        m_shownAtSteady = InputAwareApplication::steadyNow();
        InputAwareApplication::setAsideKeysDown();
    }

    QPointer<QWidget> m_notice;
    std::chrono::milliseconds m_shownAt{0};
    std::chrono::milliseconds m_shownAtSteady{0};
    QSet<int> m_pressed;
};

const char* const kCameBackName = "tarvoCameBackKeys";

// The keys that press a control back from waiting: one pressed before it came back (the Returns of
// a stall, delivered once the answer is read) reaches it not, nor do the repeats of one held from
// before; those pressed since do. Other keys (Tab held to walk the window) pass as ever.
class CameBack : public QObject {
public:
    explicit CameBack(QWidget* control) : QObject(control) {
        setObjectName(QLatin1String(kCameBackName));
        control->installEventFilter(this);
    }
    void mark() {
        m_since = InputAwareApplication::steadyNow();
        m_pressed.clear();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space && k != Qt::Key_Select) return false;
        const bool before = InputAwareApplication::pressedBefore(key, m_since);
        if (!before && !InputAwareApplication::isRepeat(key)) {
            if (type == QEvent::KeyPress) m_pressed.insert(k);
            return false;
        }
        if (!before && m_pressed.contains(k)) return false;
        event->accept();
        return true;
    }

private:
    std::chrono::milliseconds m_since{0};
    QSet<int> m_pressed;  // pressed since it came back
};
}  // namespace

namespace NoticeKeys {

void applyRule(QWidget* view) {
    if (!view || isNotice(view)) return;
    const QVariant given = view->property(kNoticeOverride);
    const bool notice = given.isValid() ? given.toBool() : !InputAwareApplication::answeringInput();
    if (notice) new Holder(view);
}

void setNotice(QWidget* view, std::optional<bool> notice) {
    if (!view) return;
    view->setProperty(kNoticeOverride, notice ? QVariant(*notice) : QVariant());
}

void cameBack(QWidget* control) {
    if (!control) return;
    // Found by its name: it is no class Qt can tell.
    auto* since = static_cast<CameBack*>(control->findChild<QObject*>(QLatin1String(kCameBackName), Qt::FindDirectChildrenOnly));
    if (!since) since = new CameBack(control);
    since->mark();
}

bool isNotice(const QWidget* view) {
    return view && view->findChild<QObject*>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly);
}

}  // namespace NoticeKeys
