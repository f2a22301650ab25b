#pragma once
#include <functional>

class QWidget;
class NetworkErrorView;

// The offline banner of a screen: shown 6 points inside its bottom-right corner (36 high, at least
// 220 wide) on "networkDidBecomeUnstable", removed on "networkDidBecomeStable". One banner object
// per screen, reused. It stays on its screen: pages opened over the window lie over it, so it never
// covers one of their controls; dimmed whole with the screen under their masks, it is out of sight
// while such a page would hide a part of it. Under a page that shows a banner of its own it gives way to that
// one, so the window shows one banner.
struct NetworkStatusHandling {
    // `isUnavailableNow` tells whether the network is unusable at this moment (absent: the
    // monitor's current status is unsatisfied); when it says so the banner shows at once.
    static void setupNetworkStatusHandling(QWidget* controller, const std::function<bool()>& isUnavailableNow = {});
    static NetworkErrorView* networkStatusView(const QWidget* controller);
    static void showNetworkStatusView(QWidget* controller);
    // While the screen's banner is shown, `area` (laid out, inside the screen) keeps a strip at its
    // foot up to the banner's top edge, so nothing of it lies under the banner.
    static void reserveBannerRoom(QWidget* controller, QWidget* area);
};
