#include "Extensions/NetworkStatusHandling.h"

#include "Components/NetworkMonitor.h"
#include "Platform/NotificationCenter.h"
#include "View/NetworkErrorView.h"
#include "common/View/MaskView.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {
const char* const kBanner = "tarvoNetworkStatusView";

// Keeps a screen's banner in the screen's bottom-right corner and in sight. A screen that is its
// window's content is covered whole by the masks of the pages and sheets opened over the window; while
// one is up the banner is lifted onto the window above them, still in the screen's corner, and it goes
// back into the screen when the last one has gone. It goes with its screen either way.
class BannerPlacer : public QObject {
public:
    BannerPlacer(QWidget* controller) : QObject(controller), m_controller(controller) {
        setObjectName(QStringLiteral("tarvoBannerPlacer"));
        controller->installEventFilter(this);
        if (QWidget* window = controller->window(); window != controller) {
            m_window = window;
            window->installEventFilter(this);
        }
    }
    ~BannerPlacer() override {
        if (m_banner && m_banner->parentWidget() == m_window) m_banner->deleteLater();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Placed again when the screen changes size and when the banner's own size changes (its
        // texts in another language).
        if (watched == m_controller && (type == QEvent::Resize || type == QEvent::LayoutRequest)) place();
        // A page or sheet opened over the window, or gone: placed once it is shown or removed.
        if (watched == m_window && (type == QEvent::ChildAdded || type == QEvent::ChildRemoved))
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return false;
    }
    void place() {
        NetworkErrorView* banner = m_controller ? NetworkStatusHandling::networkStatusView(m_controller) : nullptr;
        if (!banner) return;
        m_banner = banner;
        QWidget* host = coveredByTheWindowsMasks() ? m_window.data() : m_controller.data();
        if (banner->parentWidget() != host) {
            const bool shown = !banner->isHidden();
            banner->setParent(host);
            banner->setVisible(shown);
        }
        const QRect screen(m_controller->mapTo(host, QPoint(0, 0)), m_controller->size());
        const QSize size(std::max(220, banner->sizeHint().width()), 36);
        banner->setGeometry(screen.right() + 1 - 6 - size.width(), screen.bottom() + 1 - 6 - size.height(), size.width(), size.height());
        banner->raise();
    }

private:
    bool coveredByTheWindowsMasks() const {
        if (!m_window || !m_controller->isVisible()) return false;
        for (MaskView* mask : m_window->findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly))
            if (mask->isVisible()) return true;
        return false;
    }
    QPointer<QWidget> m_controller;
    QPointer<QWidget> m_window;
    QPointer<NetworkErrorView> m_banner;
};
}

NetworkErrorView* NetworkStatusHandling::networkStatusView(const QWidget* controller) {
    if (!controller) return nullptr;
    return qobject_cast<NetworkErrorView*>(controller->property(kBanner).value<QObject*>());
}

void NetworkStatusHandling::showNetworkStatusView(QWidget* controller) {
    if (!controller) return;
    NetworkErrorView* banner = networkStatusView(controller);
    if (!banner) {
        banner = new NetworkErrorView;
        // Owned by the controller; "removed" is hidden, so the same banner comes back.
        banner->setParent(controller);
        banner->hide();
        controller->setProperty(kBanner, QVariant::fromValue<QObject*>(banner));
        new BannerPlacer(controller);
    }
    if (banner->isHidden()) banner->show();
    if (auto* placer = static_cast<BannerPlacer*>(controller->findChild<QObject*>(QStringLiteral("tarvoBannerPlacer"), Qt::FindDirectChildrenOnly)))
        placer->place();
}

void NetworkStatusHandling::setupNetworkStatusHandling(QWidget* controller, const std::function<bool()>& isUnavailableNow) {
    if (!controller) return;
    QPointer<QWidget> weak(controller);
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(QLatin1String(kNetworkDidBecomeStable), controller, [weak](const Platform::Notification&) {
        if (!weak) return;
        if (NetworkErrorView* banner = networkStatusView(weak)) banner->hide();
    }, Platform::NotificationCenter::Queue::Main);
    center.addObserver(QLatin1String(kNetworkDidBecomeUnstable), controller, [weak](const Platform::Notification&) {
        if (weak) showNetworkStatusView(weak);
    }, Platform::NotificationCenter::Queue::Main);
    // Only "unsatisfied" shows the banner at once; "requires connection" waits for the next report.
    const bool unavailable = isUnavailableNow ? isUnavailableNow()
                                              : NetworkMonitor::shared().currentStatus() == NetworkMonitor::PathStatus::unsatisfied;
    if (unavailable) showNetworkStatusView(controller);
}
