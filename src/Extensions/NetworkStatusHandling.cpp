#include "Extensions/NetworkStatusHandling.h"

#include "Components/NetworkMonitor.h"
#include "Platform/NotificationCenter.h"
#include "View/NetworkErrorView.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
const char* const kBanner = "tarvoNetworkStatusView";

class BannerPlacer : public QObject {
public:
    BannerPlacer(QWidget* controller) : QObject(controller), m_controller(controller) {
        setObjectName(QStringLiteral("tarvoBannerPlacer"));
        controller->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_controller && event->type() == QEvent::Resize) place();
        return false;
    }
    void place() {
        NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(m_controller);
        if (!banner || banner->parentWidget() != m_controller) return;
        const QSize size(std::max(220, banner->sizeHint().width()), 36);
        banner->setGeometry(m_controller->width() - 6 - size.width(), m_controller->height() - 6 - size.height(), size.width(), size.height());
        banner->raise();
    }

private:
    QPointer<QWidget> m_controller;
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
    if (!banner->isVisibleTo(controller)) banner->show();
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
