/*
 * Glues a widget to its parent's full area with an event filter on both: parent changes seen on
 * the cover move the filter to the new parent, and each resize of that parent copies its rect to
 * the cover.
 */
#include "common/View/ParentCover.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
class CoverFollower : public QObject {
public:
    explicit CoverFollower(QWidget* cover) : QObject(cover), m_cover(cover) {
        cover->installEventFilter(this);
        watch(cover->parentWidget());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_cover) {
            if (event->type() == QEvent::ParentAboutToChange) watch(nullptr);
            else if (event->type() == QEvent::ParentChange) watch(m_cover->parentWidget());
        } else if (watched == m_parent && event->type() == QEvent::Resize) {
            m_cover->setGeometry(m_parent->rect());
        }
        return false;
    }

private:
    void watch(QWidget* parent) {
        if (m_parent) m_parent->removeEventFilter(this);
        m_parent = parent;
        if (!m_parent) return;
        m_parent->installEventFilter(this);
        m_cover->setGeometry(m_parent->rect());
    }
    // A plain pointer is enough: the follower is the cover's child and goes with it.
    QWidget* m_cover;
    QPointer<QWidget> m_parent;
};
} // namespace

void ParentCover::install(QWidget* cover) {
    if (cover) new CoverFollower(cover);
}
