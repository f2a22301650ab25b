#pragma once
#include <functional>

class QWidget;
class NetworkErrorView;

// The offline banner of a screen: shown 6 points inside its bottom-right corner (36 high, at least
// 220 wide) on "networkDidBecomeUnstable", removed on "networkDidBecomeStable". One banner object
// per screen, reused.
struct NetworkStatusHandling {
    // `isUnavailableNow` tells whether the network is unusable at this moment (absent: the
    // monitor's current status is unsatisfied); when it says so the banner shows at once.
    static void setupNetworkStatusHandling(QWidget* controller, const std::function<bool()>& isUnavailableNow = {});
    static NetworkErrorView* networkStatusView(const QWidget* controller);
    static void showNetworkStatusView(QWidget* controller);
};
