// Offline, over the sign-in screens in the real main window: the window shows one offline banner,
// the sign-in screen's own, and a screen reader finds one pair of its buttons; "Try Again" answers
// a click there. The main window's banner comes back when the screens close.
#include "AppDelegate/TAWindowController.h"
#include "Components/ActivityIndicator.h"
#include "Components/HandCursorButton.h"
#include "Components/LoadingButton.h"
#include "Components/NetworkMonitor.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"
#include "View/NetworkErrorView.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QLabel>
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <functional>

namespace {

class SignInOfflineBannerTest : public ShellFixture {
protected:
    void TearDown() override {
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        ShellFixture::TearDown();
    }

    void goOffline(bool offline) {
        NetworkMonitor::shared().handlePathUpdate(offline ? NetworkMonitor::PathStatus::unsatisfied : NetworkMonitor::PathStatus::satisfied);
        TestUtil::processEvents();
    }

    // The banners a user sees in the window: shown, with a part of them on screen.
    QList<NetworkErrorView*> bannersInSight() const {
        QList<NetworkErrorView*> shown;
        for (NetworkErrorView* banner : window->findChildren<NetworkErrorView*>()) {
            if (banner->isVisible() && !banner->visibleRegion().isEmpty()) shown << banner;
        }
        return shown;
    }

    // The names a screen reader finds on the banners' buttons, walking the window's accessibility
    // tree through what is showing only.
    QStringList bannerButtonsRead() const {
        QStringList names;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
            if (!iface || !iface->isValid() || depth > 80 || iface->state().invisible) return;
            auto* widget = qobject_cast<QWidget*>(iface->object());
            if (widget && iface->role() == QAccessible::PushButton) {
                for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
                    if (qobject_cast<NetworkErrorView*>(up)) {
                        names << iface->text(QAccessible::Name).trimmed();
                        break;
                    }
                }
            }
            for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(window.get()), 0);
        names.sort();
        return names;
    }

    // One banner on screen, `owner`'s, whole inside the window and on top where it lies; one pair
    // of its buttons read.
    void expectOneBannerOf(QWidget* owner) {
        TestUtil::processEvents();
        const QList<NetworkErrorView*> shown = bannersInSight();
        ASSERT_EQ(shown.size(), 1) << "banners in sight";
        NetworkErrorView* banner = shown.front();
        EXPECT_EQ(banner, NetworkStatusHandling::networkStatusView(owner));
        const QRect area(banner->mapTo(window.get(), QPoint()), banner->size());
        EXPECT_TRUE(window->rect().contains(area)) << "at " << area.x() << "," << area.y() << " in " << window->width() << "x"
                                                   << window->height();
        QWidget* hit = window->childAt(area.center());
        EXPECT_TRUE(hit == banner || banner->isAncestorOf(hit)) << "under the banner's centre: " << (hit ? hit->metaObject()->className() : "nothing");
        EXPECT_EQ(bannerButtonsRead().join(QStringLiteral(", ")).toStdString(), "Close, Try Again");
    }

    // "Try Again" clicked where the user sees it spins for 2 seconds, then reads again; the banner stays.
    void expectTryAgainAnswers(QWidget* owner) {
        NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(owner);
        ASSERT_TRUE(banner && banner->isVisible());
        LoadingButton* tryAgain = banner->tryButton();
        clickAt(centreOf(tryAgain));
        EXPECT_TRUE(tryAgain->isLoading());
        EXPECT_NE(tryAgain->progressIndicator(), nullptr);
        advance(2.1);
        TestUtil::processEvents();
        EXPECT_FALSE(tryAgain->isLoading());
        EXPECT_EQ(tryAgain->shownTitle(), QStringLiteral("Try Again"));
        EXPECT_TRUE(banner->isVisible());
    }

    // The screen of class T the button opens, once shown.
    template <typename T>
    T* openBy(QPushButton* button) {
        click(button);
        advance(0.5);
        for (T* screen : window->findChildren<T*>()) {
            if (screen->isVisible()) return screen;
        }
        return nullptr;
    }

    void closeScreen(UserAuthentication& screen) {
        click(screen.closeButton());
        advance(0.5);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestUtil::processEvents();
    }
};

TEST_F(SignInOfflineBannerTest, OneBannerIsShownAndReadOverEachSignInScreen) {
    MainViewController& main = openMain();
    goOffline(true);
    ASSERT_TRUE(pump([&] { return !bannersInSight().isEmpty(); }));
    for (const QSize size : {window->minimumSize(), QSize(1600, 1000)}) {
        window->resize(size);
        TestUtil::processEvents();
        SCOPED_TRACE(std::to_string(window->width()) + "x" + std::to_string(window->height()));
        {
            SCOPED_TRACE("main window");
            expectOneBannerOf(&main);
        }

        LoginViewController* login = openBy<LoginViewController>(main.loginButton());
        ASSERT_NE(login, nullptr);
        {
            SCOPED_TRACE("password sign-in");
            expectOneBannerOf(login);
            expectTryAgainAnswers(login);
        }
        // The code sign-in opens over the password sign-in, which stays under it.
        LoginForCodeViewController* code = openBy<LoginForCodeViewController>(login->forgetPasswordButton());
        ASSERT_NE(code, nullptr);
        {
            SCOPED_TRACE("code sign-in over the password sign-in");
            expectOneBannerOf(code);
            expectTryAgainAnswers(code);
        }
        closeScreen(*code);
        {
            SCOPED_TRACE("back on the password sign-in");
            expectOneBannerOf(login);
        }
        closeScreen(*login);

        VerifyAccountViewController* signUp = openBy<VerifyAccountViewController>(main.signUpButton());
        ASSERT_NE(signUp, nullptr);
        {
            SCOPED_TRACE("sign-up");
            expectOneBannerOf(signUp);
            expectTryAgainAnswers(signUp);
        }
        closeScreen(*signUp);
        {
            SCOPED_TRACE("main window again");
            expectOneBannerOf(&main);
        }
    }
}

// The network lost and found while a sign-in screen is open: its banner alone comes and goes. Its
// banner closed, none shows; the main window's own comes back when the screen goes.
TEST_F(SignInOfflineBannerTest, LostWhileASignInScreenIsOpenShowsItsBannerAlone) {
    MainViewController& main = openMain();
    VerifyAccountViewController* signUp = openBy<VerifyAccountViewController>(main.signUpButton());
    ASSERT_NE(signUp, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        goOffline(true);
        expectOneBannerOf(signUp);
        goOffline(false);
        EXPECT_TRUE(bannersInSight().isEmpty());
        EXPECT_EQ(bannerButtonsRead().join(QStringLiteral(", ")).toStdString(), "");
    }
    goOffline(true);
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(signUp);
    ASSERT_TRUE(banner && banner->isVisible());
    clickAt(centreOf(banner->closeButton()));
    EXPECT_TRUE(bannersInSight().isEmpty());
    EXPECT_EQ(bannerButtonsRead().join(QStringLiteral(", ")).toStdString(), "");
    closeScreen(*signUp);
    expectOneBannerOf(&main);
}

// The region chooser is read by its title, "Country/Region", in every language, online and
// offline: its offline banner, which sits above the title, never names it.
TEST_F(SignInOfflineBannerTest, TheRegionChooserIsReadByItsTitleOnlineAndOffline) {
    MainViewController& main = openMain();
    ASSERT_TRUE(LaunchViewController::presentRegionChooser(&main, [] {}));
    TestUtil::processEvents();
    auto* chooser = main.findChild<LaunchViewController*>();
    ASSERT_NE(chooser, nullptr);
    for (const bool offline : {false, true}) {
        goOffline(offline);
        if (offline) {
            ASSERT_TRUE(pump([&] {
                NetworkErrorView* shown = NetworkStatusHandling::networkStatusView(chooser);
                return shown && shown->isVisible();
            }));
            NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(chooser);
            // Where the case arises: the banner's text is the topmost text of the chooser.
            EXPECT_LT(banner->mapTo(chooser, QPoint()).y(), chooser->regionTitleLabel()->mapTo(chooser, QPoint()).y());
        }
        for (const LanguageType& language : LanguageType::supportTypes()) {
            SCOPED_TRACE((offline ? "offline, " : "online, ") + language.fileKey.toStdString());
            LanguageType::setCurrentLanguage(language);
            TestUtil::processEvents();
            QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(chooser);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->role(), QAccessible::Dialog);
            EXPECT_EQ(sheet->text(QAccessible::Name), localizable(QStringLiteral("Country/Region")));
            EXPECT_NE(sheet->text(QAccessible::Name), localizable(QStringLiteral("Network unavailable")));
        }
    }
    LanguageType::setCurrentLanguage(LanguageType::en);
}

} // namespace
