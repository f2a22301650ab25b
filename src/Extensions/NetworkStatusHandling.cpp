#include "Extensions/NetworkStatusHandling.h"

#include "Components/MacToggle.h"
#include "Components/NetworkMonitor.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/NotificationCenter.h"
#include "View/NetworkErrorView.h"
#include "common/View/MaskView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kBanner = "tarvoNetworkStatusView";
const char* const kPlacerName = "tarvoBannerPlacer";
constexpr int kInset = 6;
constexpr int kHeight = 36;
constexpr int kLeastWidth = 220;

// What the user clicks or types into: buttons, switches, choosers, fields and sliders, and the views
// the pointing hand marks as clickable (device tiles, tabs).
bool takesInput(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const MacToggle*>(w))
        return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Whether `upper` is drawn over `lower` (neither inside the other): at the parent they share, the
// branch of `upper` comes later among the children, which is higher.
bool stackedAbove(const QWidget* upper, const QWidget* lower) {
    for (const QWidget* a = upper; a; a = a->parentWidget()) {
        const QWidget* parent = a->parentWidget();
        if (!parent) break;
        if (parent != lower && !parent->isAncestorOf(lower)) continue;
        const QWidget* b = lower;
        while (b->parentWidget() != parent) b = b->parentWidget();
        const QObjectList& children = parent->children();
        return children.indexOf(const_cast<QWidget*>(a)) > children.indexOf(const_cast<QWidget*>(b));
    }
    return false;
}

class BannerPlacer;
QList<BannerPlacer*> placersIn(QWidget* window);

// Whether a page (a mask and what it holds) shows an offline banner of its own, shown now or not.
bool holdsABanner(const QWidget* page) { return !page->findChildren<NetworkErrorView*>().isEmpty(); }

// Places a screen's banner and keeps it there. On the screen alone it sits in the screen's
// bottom-right corner, where the screen may keep a strip free for it (reserveBannerRoom), or in the
// first other corner free of the screen's controls (top right, bottom left, top left). Pages and
// sheets opened over the window (or over the screen) cover the screen whole with their masks, and
// the banner with it: it stays in its corner under them and never covers their controls, dimmed
// whole with the screen, or out of sight while a page on a mask would hide a part of it. A page
// over it with a banner of its own (a sign-in screen, the region chooser) speaks for the network
// there: the screen's banner gives way, out of sight and out of the screen reader's reach, and
// comes back when that page goes, if the network is still unusable and no one closed it.
class BannerPlacer : public QObject {
public:
    BannerPlacer(QWidget* controller) : QObject(controller), m_controller(controller) {
        setObjectName(QLatin1String(kPlacerName));
        controller->installEventFilter(this);
        watchWindow();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Placed again when the screen changes size and when the banner's own size changes (its
        // texts in another language).
        if (watched == m_controller && (type == QEvent::Resize || type == QEvent::LayoutRequest)) place();
        // A screen made before it is presented learns its window once it is put in it.
        if (watched == m_controller && (type == QEvent::ParentChange || type == QEvent::Show)) {
            watchWindow();
            placeSoon();
        }
        // A page or sheet opened over the window or the screen, or gone: every banner of the window
        // is placed once it is shown or removed.
        if ((watched == m_window || watched == m_controller) && (type == QEvent::ChildAdded || type == QEvent::ChildRemoved))
            placeAllSoon();
        if (watched == m_window && type == QEvent::Resize) placeSoon();
        // Shown or closed: the screen's strip for it follows.
        if (watched == m_banner && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) keepRoom();
        return false;
    }
    void setRoom(QWidget* area) {
        m_room = area;
        m_roomBottom = area && area->layout() ? area->layout()->contentsMargins().bottom() : 0;
        keepRoom();
    }
    // "networkDidBecomeUnstable": the banner is shown, unless a page over the screen shows its own.
    void reveal() {
        NetworkErrorView* banner = m_controller ? NetworkStatusHandling::networkStatusView(m_controller) : nullptr;
        if (!banner) return;
        if (banner->isHidden()) m_givingWay = true;
        place();
    }
    // "networkDidBecomeStable": the banner is removed, also one that was giving way.
    void remove() {
        m_givingWay = false;
        if (NetworkErrorView* banner = m_controller ? NetworkStatusHandling::networkStatusView(m_controller) : nullptr) banner->hide();
    }
    // Looked up once the event loop runs again: the window may be in the middle of being built or
    // torn down now.
    void placeAllSoon() {
        if (m_placingAll) return;
        m_placingAll = true;
        QMetaObject::invokeMethod(this, [this] {
            m_placingAll = false;
            if (!m_window) {
                place();
                return;
            }
            for (BannerPlacer* placer : placersIn(m_window)) placer->place();
        }, Qt::QueuedConnection);
    }
    void placeSoon() {
        if (m_placing) return;
        m_placing = true;
        QMetaObject::invokeMethod(this, [this] {
            m_placing = false;
            place();
        }, Qt::QueuedConnection);
    }
    void place() {
        NetworkErrorView* banner = m_controller ? NetworkStatusHandling::networkStatusView(m_controller) : nullptr;
        if (!banner) return;
        watchWindow();
        if (m_banner != banner) {
            m_banner = banner;
            banner->installEventFilter(this);
            keepRoom();
        }
        const QSize size(std::max(kLeastWidth, banner->sizeHint().width()), kHeight);
        const QList<MaskView*> masks = masksOver();
        if (std::any_of(masks.begin(), masks.end(), [](MaskView* mask) { return holdsABanner(mask); })) {
            // Out of sight on its screen until the page goes.
            giveWay(banner);
            putOn(m_controller, corners(m_controller->rect(), size).front());
            return;
        }
        const QList<QRect> spots = corners(m_controller->rect(), size);
        if (masks.isEmpty()) {
            comeBack(banner);
            const QRect spot = freeCorner(m_controller, m_controller, size).value_or(spots.front());
            m_corner = std::max<int>(0, int(spots.indexOf(spot)));
            putOn(m_controller, spot);
            return;
        }
        // Pages over the screen cover its banner with the rest of it: the banner keeps its corner
        // on the screen, under their masks, dimmed whole as the rest of the screen. Where a page on
        // a mask would hide a part of it, it gives way, until that page goes or the window grows
        // enough that the page leaves its corner free: it is never seen cut in two.
        const QRect spot = spots.value(m_corner, spots.front());
        if (partlyUnderAPage(masks, spot)) giveWay(banner);
        else comeBack(banner);
        putOn(m_controller, spot);
        MaskView* lowest = nullptr;
        const QObjectList& children = m_controller->children();
        for (MaskView* mask : masks) {
            if (mask->parentWidget() == m_controller && (!lowest || children.indexOf(mask) < children.indexOf(lowest))) lowest = mask;
        }
        if (lowest) banner->stackUnder(lowest);
    }

private:
    // Out of sight while what lies over the screen speaks for it or would hide a part of it.
    void giveWay(NetworkErrorView* banner) {
        if (banner->isHidden()) return;
        m_givingWay = true;
        banner->hide();
    }
    void comeBack(NetworkErrorView* banner) {
        if (!m_givingWay) return;
        m_givingWay = false;
        banner->show();
    }
    // Whether what a mask over the screen holds (its page or popup) meets `spot` on the screen.
    bool partlyUnderAPage(const QList<MaskView*>& masks, const QRect& spot) const {
        const QRect onScreen(m_controller->mapToGlobal(spot.topLeft()), spot.size());
        for (MaskView* mask : masks) {
            for (QWidget* page : mask->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!page->isVisibleTo(mask) || page->isWindow()) continue;
                if (QRect(page->mapToGlobal(QPoint(0, 0)), page->size()).intersects(onScreen)) return true;
            }
        }
        return false;
    }
    void watchWindow() {
        QWidget* window = m_controller ? m_controller->window() : nullptr;
        if (window == m_controller) window = nullptr;
        if (window == m_window) return;
        if (m_window) m_window->removeEventFilter(this);
        m_window = window;
        if (m_window) m_window->installEventFilter(this);
    }
    void putOn(QWidget* host, const QRect& spot) {
        if (m_banner->parentWidget() != host) {
            const bool shown = !m_banner->isHidden();
            m_banner->setParent(host);
            m_banner->setVisible(shown);
        }
        m_banner->setGeometry(spot);
        m_banner->raise();
    }
    void keepRoom() {
        if (!m_room || !m_room->layout()) return;
        QMargins margins = m_room->layout()->contentsMargins();
        // Up to the banner's top edge: a strip any higher would take from the pages' room for nothing
        // (the devices page's tiles need all of the smallest window's height).
        const int bottom = m_banner && !m_banner->isHidden() ? std::max(m_roomBottom, kHeight + kInset) : m_roomBottom;
        if (margins.bottom() == bottom) return;
        margins.setBottom(bottom);
        m_room->layout()->setContentsMargins(margins);
    }
    // The shown masks of the window that lie over the screen (not the one it sits in), the ones
    // going away left out.
    QList<MaskView*> masksOver() const {
        QList<MaskView*> over;
        if (!m_window || !m_controller->isVisible()) return over;
        for (MaskView* mask : m_window->findChildren<MaskView*>()) {
            if (!mask->isVisible() || mask->property("tarvoHiding").toBool() || mask->isAncestorOf(m_controller)) continue;
            if (m_controller->isAncestorOf(mask) || stackedAbove(mask, m_controller)) over << mask;
        }
        return over;
    }
    // The corners of `area` the banner may take, 6 points inside, in the order they are tried.
    static QList<QRect> corners(const QRect& area, QSize size) {
        const int left = area.left() + kInset;
        const int right = area.right() + 1 - kInset - size.width();
        const int top = area.top() + kInset;
        const int bottom = area.bottom() + 1 - kInset - size.height();
        return {QRect(QPoint(right, bottom), size), QRect(QPoint(right, top), size), QRect(QPoint(left, bottom), size),
                QRect(QPoint(left, top), size)};
    }
    // The first corner of `host` where the banner covers nothing of `page` the user acts on: none of
    // its shown controls, nor a frame that scrolls controls through it.
    std::optional<QRect> freeCorner(QWidget* page, QWidget* host, QSize size) const {
        QList<QRect> taken;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == m_banner || (m_banner && m_banner->isAncestorOf(w))) continue;
            if (auto* frame = qobject_cast<QAbstractScrollArea*>(w)) {
                const bool scrolls = frame->verticalScrollBar()->maximum() > 0 || frame->horizontalScrollBar()->maximum() > 0;
                const auto inside = frame->viewport()->findChildren<QWidget*>();
                if (scrolls && std::any_of(inside.begin(), inside.end(), [](QWidget* c) { return c->isVisible() && takesInput(c); }))
                    taken << shownRect(frame->viewport(), host);
                continue;
            }
            if (takesInput(w)) taken << shownRect(w, host);
        }
        for (const QRect& spot : corners(host->rect(), size)) {
            if (std::none_of(taken.begin(), taken.end(), [&spot](const QRect& r) { return r.intersects(spot); })) return spot;
        }
        return std::nullopt;
    }
    // The part of `w` not cut off by its parents, in `host` coordinates.
    static QRect shownRect(QWidget* w, QWidget* host) {
        const QRect shown = w->visibleRegion().boundingRect();
        return shown.isEmpty() ? QRect() : QRect(w->mapTo(host, shown.topLeft()), shown.size());
    }

    QPointer<QWidget> m_controller;
    QPointer<QWidget> m_window;
    QPointer<NetworkErrorView> m_banner;
    QPointer<QWidget> m_room;
    int m_roomBottom = 0;
    bool m_placing = false;
    bool m_placingAll = false;
    // Shown, but out of sight while a page over the screen shows a banner of its own.
    bool m_givingWay = false;
    // The corner (in the order tried) the banner took on the screen when nothing lay over it.
    int m_corner = 0;
};

BannerPlacer* placerOf(const QWidget* controller) {
    return static_cast<BannerPlacer*>(controller->findChild<QObject*>(QLatin1String(kPlacerName), Qt::FindDirectChildrenOnly));
}

QList<BannerPlacer*> placersIn(QWidget* window) {
    QList<BannerPlacer*> placers;
    for (QObject* placer : window->findChildren<QObject*>(QLatin1String(kPlacerName))) placers << static_cast<BannerPlacer*>(placer);
    return placers;
}

}

NetworkErrorView* NetworkStatusHandling::networkStatusView(const QWidget* controller) {
    if (!controller) return nullptr;
    return qobject_cast<NetworkErrorView*>(controller->property(kBanner).value<QObject*>());
}

void NetworkStatusHandling::showNetworkStatusView(QWidget* controller) {
    if (!controller) return;
    NetworkErrorView* banner = networkStatusView(controller);
    const bool made = !banner;
    if (made) {
        banner = new NetworkErrorView;
        // Owned by the controller; "removed" is hidden, so the same banner comes back.
        banner->setParent(controller);
        banner->hide();
        controller->setProperty(kBanner, QVariant::fromValue<QObject*>(banner));
        if (!placerOf(controller)) new BannerPlacer(controller);
    }
    const bool shownBefore = banner->isVisible();
    placerOf(controller)->reveal();
    // Appearing on a shown screen, it is spoken, wherever the keyboard is.
    if (!shownBefore) ViewAccessibility::announceAlert(banner->messageLabel(), false);
    // A banner shown for the screens under this one gives way to it at once.
    if (QWidget* window = controller->window(); made && window != controller)
        for (BannerPlacer* other : placersIn(window))
            if (other != placerOf(controller)) other->place();
}

void NetworkStatusHandling::reserveBannerRoom(QWidget* controller, QWidget* area) {
    if (!controller || !area) return;
    BannerPlacer* placer = placerOf(controller);
    if (!placer) placer = new BannerPlacer(controller);
    placer->setRoom(area);
}

void NetworkStatusHandling::setupNetworkStatusHandling(QWidget* controller, const std::function<bool()>& isUnavailableNow) {
    if (!controller) return;
    QPointer<QWidget> weak(controller);
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(QLatin1String(kNetworkDidBecomeStable), controller, [weak](const Platform::Notification&) {
        if (!weak) return;
        if (BannerPlacer* placer = placerOf(weak)) placer->remove();
    }, Platform::NotificationCenter::Queue::Main);
    center.addObserver(QLatin1String(kNetworkDidBecomeUnstable), controller, [weak](const Platform::Notification&) {
        if (weak) showNetworkStatusView(weak);
    }, Platform::NotificationCenter::Queue::Main);
    // Only "unsatisfied" shows the banner at once; "requires connection" waits for the next report.
    const bool unavailable = isUnavailableNow ? isUnavailableNow()
                                              : NetworkMonitor::shared().currentStatus() == NetworkMonitor::PathStatus::unsatisfied;
    if (unavailable) showNetworkStatusView(controller);
}
