/*
 * Checks on-screen notices (queued tips, the loading layer, a text HUD and alert windows) for when
 * they appear, which widget they cover and when they go. Tests with timing create a FakeScheduler
 * and move it by hand, so two-second waits pass at once and can be checked at their exact limits.
 * The tips and loading controllers and the alert manager are reached through shared(), so what one
 * test leaves showing or queued is there for the next. For that reason the tests that put up a tip
 * advance the clock until it has gone, before their local host widgets are destroyed.
 */
#include "common/ViewController/CustomLoadingViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "Components/AlertManager.h"
#include "Components/AlertViewController.h"
#include "Components/HUD.h"
#include "Components/NetworkAlertWindow.h"
#include "support/FakeScheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(CustomTipsViewController, QueuedTipsShowTwoSecondsApartInOrder) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(500, 400);
    screen.show();
    auto& tips = CustomTipsViewController::shared();
    CustomTipsViewController::showTips(QStringLiteral("one"), &screen);
    CustomTipsViewController::showTips(QStringLiteral("two"), &screen);
    CustomTipsViewController::showTips(QStringLiteral("three"), &screen);
    EXPECT_EQ(tips.host(), &screen);
    EXPECT_EQ(tips.geometry(), screen.rect());
    EXPECT_EQ(tips.messageLabel()->text(), QStringLiteral("one"));
    EXPECT_TRUE(tips.isShowingMessage());
    // The change is pinned to the millisecond: at 1999 ms "one" still stands, and at 2000 ms "two"
    // has taken its place.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(tips.messageLabel()->text(), QStringLiteral("one"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(tips.messageLabel()->text(), QStringLiteral("two"));
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(tips.messageLabel()->text(), QStringLiteral("three"));
    EXPECT_EQ(tips.host(), &screen);
    clock.advance(std::chrono::seconds(2));  // 6 s after the first call the layer leaves
    EXPECT_EQ(tips.host(), nullptr);
    EXPECT_FALSE(tips.isShowingMessage());
}

// Each tip, the first and those that follow it in the same box, reads as an alert named by its
// text while it shows: a screen reader speaks it as it appears and hears why nothing else happened.
TEST(CustomTipsViewController, EveryTipReadsAsAnAlertNamedByItsText) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(500, 400);
    screen.show();
    auto& tips = CustomTipsViewController::shared();
    // A failed ASSERT_NE returns from this lambda only: the null interface is not dereferenced,
    // but the calling test carries on.
    auto expectAlertReading = [&tips](const QString& text) {
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(tips.messageLabel());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Name), text);
        EXPECT_FALSE(alert->state().invisible);
    };
    CustomTipsViewController::showTips(QStringLiteral("Image upload failed"), &screen);
    CustomTipsViewController::showTips(QStringLiteral("Log upload failed"), &screen);
    // The second tip is already queued here, so the name must come from the text on show and not
    // from the latest call.
    expectAlertReading(QStringLiteral("Image upload failed"));
    clock.advance(std::chrono::seconds(2));
    expectAlertReading(QStringLiteral("Log upload failed"));
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(tips.host(), nullptr);
    // A new burst after the box has gone reads alike.
    CustomTipsViewController::showTips(QStringLiteral("Saved"), &screen);
    expectAlertReading(QStringLiteral("Saved"));
    // Lets the last tip run out; otherwise the shared layer would still be attached to the local
    // screen when the test ends.
    clock.advance(std::chrono::seconds(2));
}

TEST(CustomTipsViewController, LateTipFollowsTheFirstAndANewBurstReattaches) {
    FakeScheduler clock;
    QWidget first;
    first.resize(400, 300);
    first.show();
    QWidget second;
    second.resize(400, 300);
    second.show();
    auto& tips = CustomTipsViewController::shared();
    CustomTipsViewController::showTips(QStringLiteral("a"), &first);
    clock.advance(std::chrono::seconds(1));
    CustomTipsViewController::showTips(QStringLiteral("b"), &second);  // shown where the burst began
    EXPECT_EQ(tips.host(), &first);
    // "b" was queued at 1 s but waits for the end of "a" at 2 s, then gets its own full two
    // seconds, so the layer leaves at 4 s. Only after that can "c" take a new host.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(tips.messageLabel()->text(), QStringLiteral("b"));
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(tips.host(), nullptr);
    CustomTipsViewController::showTips(QStringLiteral("c"), &second);
    EXPECT_EQ(tips.host(), &second);
    clock.advance(std::chrono::seconds(2));
}

TEST(CustomTipsViewController, LongTextWrapsInsideTheBoxLimits) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(800, 600);
    screen.show();
    // Builds one unbroken word of 40 letters, then 40 groups of "xxxx ". The long word offers no
    // space to wrap at, while the short ones do, so the width limits are tried with both kinds of
    // text.
    CustomTipsViewController::showTips(QString(40, QLatin1Char('w')) + QStringLiteral(" ") + QString(200, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")), &screen);
    auto& tips = CustomTipsViewController::shared();
    EXPECT_LE(tips.tipsView()->width(), 320);
    EXPECT_LE(tips.messageLabel()->width(), 300);
    EXPECT_GT(tips.tipsView()->height(), 40);
    clock.advance(std::chrono::seconds(2));
}

TEST(CustomTipsViewController, NoScreenDropsTheMessage) {
    FakeScheduler clock;
    CustomTipsViewController::showTips(QStringLiteral("lost"));
    // The message must not stay queued for a later host: a leftover in the shared queue could turn
    // up among the tips of another test.
    EXPECT_TRUE(CustomTipsViewController::shared().messageQueue().isEmpty());
    EXPECT_FALSE(CustomTipsViewController::shared().isShowingMessage());
}

TEST(CustomLoadingViewController, StaysOnItsFirstHostAndOneHideEndsAll) {
    FakeScheduler clock;
    CustomLoadingViewController::showLoading();  // no visible window: nothing
    EXPECT_EQ(CustomLoadingViewController::shared().host(), nullptr);

    QWidget first;
    first.resize(400, 300);
    auto* below = new QPushButton(&first);
    below->setGeometry(150, 100, 100, 100);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, &first, [&clicks] { ++clicks; });
    first.show();
    QWidget second;
    second.show();
    CustomLoadingViewController::showLoading(&first);
    // A second call while the layer is up neither moves it to the new host nor adds to a count:
    // the single hideLoading() below ends both.
    CustomLoadingViewController::showLoading(&second);
    auto& spinner = CustomLoadingViewController::shared();
    EXPECT_EQ(spinner.host(), &first);
    EXPECT_EQ(spinner.geometry(), first.rect());
    EXPECT_TRUE(spinner.loadingView()->isVisible());
    EXPECT_EQ(spinner.loadingView()->size(), QSize(81, 81));
    // The layer starts at the origin of its host, so (200, 150) lies over the middle of the
    // button, which spans 150 to 249 across and 100 to 199 down.
    QTest::mouseClick(&spinner, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(clicks, 0);
    first.resize(600, 500);  // it keeps covering its host, the box centred
    EXPECT_EQ(spinner.geometry(), first.rect());
    // QRect::center() rounds to whole pixels: the 600 by 500 host gives (299, 249), so the 81
    // pixel box has to start at (259, 209).
    EXPECT_EQ(spinner.loadingView()->geometry().center(), first.rect().center());
    CustomLoadingViewController::hideLoading();
    EXPECT_EQ(spinner.host(), nullptr);
    EXPECT_FALSE(spinner.loadingView()->isVisible());
}

TEST(HUD, ShowsTheLastTextOnABlackBox) {
    HUD hud(QRect(0, 0, 200, 40));
    hud.setText(QStringLiteral("first"));
    hud.setText(QStringLiteral("Saved"));
    EXPECT_EQ(hud.textLabel()->text(), QStringLiteral("Saved"));
    // grab() renders the widget without it being shown. The pixel read next is near the left edge
    // at half height, so the check relies on the text not reaching that far.
    const QImage image = hud.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
}

TEST(AlertManager, WindowsFadeAndCloseTwoSecondsAfterEachCall) {
    FakeScheduler clock;
    // The braces matter: with parentheses, direct(QString()) would declare a function instead of a
    // window.
    NetworkAlertWindow direct{QString()};
    EXPECT_EQ(direct.size(), QSize(300, 100));
    direct.show(false);
    EXPECT_DOUBLE_EQ(direct.windowOpacity(), 1.0);
    bool done = false;
    direct.hide(false, [&done] { done = true; });
    EXPECT_TRUE(done);  // not animated: before returning
    EXPECT_TRUE(direct.isClosed());

    NetworkAlertWindow faded(QStringLiteral("later"));
    faded.show(true);
    bool fadedDone = false;
    // Records isClosed() as seen inside the callback, so the later check passes only if the window
    // is already closed when the callback runs.
    faded.hide(true, [&] { fadedDone = faded.isClosed(); });
    EXPECT_FALSE(fadedDone);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(fadedDone);

    // Counts visible windows only, so the two closed above and any closed one still awaiting
    // deletion are left out.
    auto countWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NetworkAlertWindow*>(w) && w->isVisible()) ++n;
        return n;
    };
    // "one" opens at 0 s and "two" at 1 s. Two seconds plus the 200 ms fade take "one" away by 2.2
    // s and "two" by 3.2 s, the moments at which the counts 1 and 0 are read.
    AlertManager::shared().showAlert(QStringLiteral("one"));
    clock.advance(std::chrono::seconds(1));
    AlertManager::shared().showAlert(QStringLiteral("two"));
    EXPECT_EQ(countWindows(), 2);
    clock.advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(countWindows(), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(countWindows(), 0);
    // No event loop runs here to carry out deleteLater(), so pending deletions are delivered by
    // hand before the test ends.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
