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

// The keys of one notice. A key pressed before it showed (its own time, InputAwareApplication::
// pressedAt) but delivered while it is up, late because the application was busy, reaches no
// control at all, whatever window or sheet it is addressed to: the sheet under the notice does not
// take the rest of a burst either. Of the keys pressed since, a key delivered while the notice has
// shown for less than the settle time, an auto-repeat, and the release of any key it did not see
// pressed reach none of its controls. The settle time is the scheduler's, so a fake clock moves it
// in tests; a key's time is the window system's, moved onto the application's own clock.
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
        if (pressedBeforeShown(key)) {
            // Taken here, so no shortcut answers it either.
            if (type == QEvent::ShortcutOverride) event->accept();
            return true;
        }
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || (target != m_notice && !m_notice->isAncestorOf(target))) return false;
        if (type == QEvent::KeyRelease) {
            // Only the release of a press it took answers it.
            if (key->isAutoRepeat() || !m_pressed.contains(key->key())) return true;
            m_pressed.remove(key->key());
            return false;
        }
        const bool settled = Platform::Scheduler::instance().now() - m_shownAt >= std::chrono::milliseconds(NoticeKeys::kSettleMs);
        if (key->isAutoRepeat() || !settled) return true;
        if (type == QEvent::KeyPress) m_pressed.insert(key->key());
        return false;
    }

private:
    void markShown() {
        m_shownAt = Platform::Scheduler::instance().now();
        m_shownAtSteady = InputAwareApplication::steadyNow();
    }
    // Pressed before the notice showed, by the key's own time; a key without a time the application
    // can read is judged by its delivery alone.
    bool pressedBeforeShown(const QKeyEvent* key) const {
        const auto pressed = InputAwareApplication::pressedAt(key);
        return pressed && *pressed < m_shownAtSteady;
    }

    QPointer<QWidget> m_notice;
    std::chrono::milliseconds m_shownAt{0};
    std::chrono::milliseconds m_shownAtSteady{0};
    QSet<int> m_pressed;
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

bool isNotice(const QWidget* view) {
    return view && view->findChild<QObject*>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly);
}

}  // namespace NoticeKeys
