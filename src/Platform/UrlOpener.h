#pragma once
#include <QUrl>
#include <functional>

namespace Platform {

// Opens web addresses handed out by the backend in the user's browser. Only http and https
// addresses are opened: any other scheme (file:, a custom handler, javascript:) is refused and
// logged, since the address comes from outside.
struct UrlOpener {
    // True when the address was handed to the desktop.
    static bool openWebUrl(const QUrl& url);
    static bool isWebUrl(const QUrl& url);
    // Where accepted addresses go; tests replace it. Absent: xdg-open, started from here with its
    // output recorded in the run log, or QDesktopServices where there is none.
    static std::function<bool(const QUrl&)>& handler();
    // Hands any address (a downloaded package's file too) to the desktop as above, unchecked.
    static bool openWithDesktop(const QUrl& url);
};

} // namespace Platform
