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

// The keys of one notice: a key pressed while the notice has shown for less than the settle time,
// an auto-repeat, and the release of any key it did not see pressed reach none of its controls.
// Time is the scheduler's, so a fake clock moves it in tests.
class Holder : public QObject {
public:
    explicit Holder(QWidget* notice) : QObject(notice), m_notice(notice) {
        setObjectName(QLatin1String(kHolderName));
        m_shownAt = Platform::Scheduler::instance().now();
        qApp->installEventFilter(this);
    }
    ~Holder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_notice && type == QEvent::Show) {
            // Shown again (its window restored): the keys on their way then are not its either.
            m_shownAt = Platform::Scheduler::instance().now();
            m_pressed.clear();
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !m_notice || (target != m_notice && !m_notice->isAncestorOf(target))) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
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
    QPointer<QWidget> m_notice;
    std::chrono::milliseconds m_shownAt{0};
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
