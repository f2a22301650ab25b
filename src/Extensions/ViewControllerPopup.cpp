/*
 * Presents a screen by nesting widgets: a dimming mask on the presenter, a scrolling frame on the
 * mask and the screen inside that frame. The static functions keep no state of their own; dynamic
 * properties link the parts, the mask carrying its mark and its screen, the screen its fitting
 * directions and least height. Looking up a presenter and dismissing both go through the mask
 * found from these. Once up, the frame lays itself out again when the mask is resized or the least
 * height changes.
 */
#include "Extensions/ViewControllerPopup.h"

#include "Extensions/ViewAccessibility.h"
#include "common/View/MaskView.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kControllerMask = "tarvoControllerMask";
const char* const kPresented = "tarvoPresentedController";
const char* const kFits = "tarvoFitsTheWindow";
const char* const kLeastHeight = "tarvoLeastHeight";

// The frame a presented screen sits in: the screen's own size, centred on the mask, and never larger
// than the mask; when the screen does not fit, it scrolls. A screen that fits the window in a
// direction takes the room the mask leaves there (beside the frame's scroll bar) instead; up and
// down never less than its least height, below which the frame scrolls.
class PopupFrame : public QScrollArea {
public:
    // Wanted size and fitting directions are read once, here, so the child must have its full size
    // before the frame is made, and directions set later don't reach it.
    PopupFrame(MaskView* mask, QWidget* child)
        : QScrollArea(mask), m_mask(mask), m_wanted(child->size()),
          m_fits(Qt::Orientations::fromInt(child->property(kFits).toInt())) {
        setObjectName(QStringLiteral("PopupFrame"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(false);
        setAlignment(Qt::AlignCenter);
        if (m_fits & Qt::Horizontal) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (m_fits & Qt::Vertical) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(child);
        mask->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_mask && event->type() == QEvent::Resize) place();
        // The child's events arrive because QScrollArea::setWidget installs the area as an event
        // filter on its widget.
        if (watched == widget() && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kLeastHeight)
            place();
        return QScrollArea::eventFilter(watched, event);
    }

    void place() {
        // Resizing the child or switching scroll bars below may send events that lead back here;
        // the flag ends such a nested call at once.
        if (!m_mask || !widget() || m_placing) return;
        m_placing = true;
        // A fitted screen is measured from its first size, not its present one, so it grows back
        // when the window does.
        QSize want = m_fits ? m_wanted : widget()->size();
        const QSize room = m_mask->size();
        const int bar = verticalScrollBar()->sizeHint().width();
        if (m_fits & Qt::Vertical) {
            const int least = std::max(0, widget()->property(kLeastHeight).toInt());
            // With 700 wanted and a least height of 500, a room of 600 gives 600 and no scrolling;
            // a room of 400 gives 500, and the frame scrolls.
            want.setHeight(std::max(least, std::min(want.height(), room.height())));
            setVerticalScrollBarPolicy(least > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        }
        bool vertical = want.height() > room.height();
        if (m_fits & Qt::Horizontal) want.setWidth(std::max(0, std::min(want.width(), room.width() - (vertical ? bar : 0))));
        if (m_fits) widget()->setFixedSize(want);
        const bool horizontal = want.width() + (vertical ? bar : 0) > room.width();
        // One bar can force the other: 810 x 690 in a room of 800 x 700 needs a horizontal bar,
        // and if that is 15 high, 705 no longer fits, so a vertical one is counted too.
        if (horizontal && !vertical) vertical = want.height() + bar > room.height();
        const QSize frame(std::min(want.width() + (vertical ? bar : 0), room.width()),
                          std::min(want.height() + (horizontal ? bar : 0), room.height()));
        setGeometry(QRect(QPoint((room.width() - frame.width()) / 2, (room.height() - frame.height()) / 2), frame));
        m_placing = false;
    }

private:
    bool m_placing = false;
    QPointer<MaskView> m_mask;
    const QSize m_wanted;
    const Qt::Orientations m_fits;
};
}

// Only the nearest marked mask counts, and only for the very screen it presents: a widget inside
// that screen gets null.
MaskView* ViewControllerPopup::maskOf(const QWidget* controller) {
    for (QWidget* w = controller ? controller->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto* mask = qobject_cast<MaskView*>(w);
        if (mask && mask->property(kControllerMask).toBool()) {
            return mask->property(kPresented).value<QObject*>() == controller ? mask : nullptr;
        }
    }
    return nullptr;
}

QWidget* ViewControllerPopup::presenterOf(const QWidget* controller) {
    MaskView* mask = maskOf(controller);
    return mask ? mask->parentWidget() : nullptr;
}

bool ViewControllerPopup::presentAsPopupViewController(QWidget* presenter, QWidget* child, std::optional<QSize> size) {
    if (!presenter || !child || !presenter->window() || !presenter->window()->isVisible()) return false;
    for (MaskView* mask : presenter->findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!mask->property(kControllerMask).toBool()) continue;
        auto* shown = qobject_cast<QWidget*>(mask->property(kPresented).value<QObject*>());
        // A shown subclass of the child's class also blocks it, but a shown base class doesn't. On
        // refusal the child is left untouched, still the caller's.
        if (shown && shown->inherits(child->metaObject()->className())) {
            mask->raise();
            shown->activateWindow();
            return false;
        }
    }
    ViewAccessibility::nameAsSheet(child);
    auto* mask = new MaskView(presenter->rect(), presenter);
    mask->setProperty(kControllerMask, true);
    mask->setProperty(kPresented, QVariant::fromValue<QObject*>(child));
    mask->setDimColor(QColor(0, 0, 0, 128));
    QSize wanted = child->size();
    if (size && !(size->width() == 0 && size->height() == 0)) wanted = *size;
    // Must come before the frame is made, which takes this size as the wanted one.
    child->setFixedSize(wanted);
    new PopupFrame(mask, child);
    mask->raise();
    mask->show();
    child->show();
    return true;
}

void ViewControllerPopup::fitsTheWindow(QWidget* child, Qt::Orientations directions) {
    if (child) child->setProperty(kFits, directions.toInt());
}

void ViewControllerPopup::setLeastHeight(QWidget* child, int height) {
    if (child) child->setProperty(kLeastHeight, height);
}

void ViewControllerPopup::dismissPopupViewController(QWidget* controller) {
    if (!controller) return;
    if (MaskView* mask = maskOf(controller)) {
        // Hidden at once but deleted later, so a screen can dismiss itself from its own handler;
        // the frame and the screen go with the mask as its descendants.
        mask->hide();
        mask->deleteLater();
    } else {
        controller->hide();
        controller->deleteLater();
    }
}
