/*
 * Builds the app's small widgets one at a time and checks what they show, how they lay themselves
 * out and how they react to clicks, hiding and notifications. Where time matters a FakeScheduler
 * is created before the widget, and advancing it by hand runs the timers without real waiting.
 * Pictures come from ImageAssets, whose cache is shared by the whole process; comparing cache keys
 * tells whether two pixmaps are the same drawing or merely look alike. Widgets that are given a
 * parent belong to it and go away with it.
 */
#include "AppStyle/NSColor.h"
#include "Components/AnimatedImageView.h"
#include "Components/ClickableTextView.h"
#include "Components/CursorTextView.h"
#include "Components/NoDevicesView.h"
#include "Components/PairingBlankView.h"
#include "Components/PopoverTipView.h"
#include "Components/ProgressView.h"
#include "Components/ThinLineBorderView.h"
#include "Extensions/ButtonPopover.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Components/LoadingButton.h"
#include "Platform/NotificationCenter.h"
#include "View/NetworkErrorView.h"
#include "common/View/TarvoView.h"
#include "support/FakeScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

TEST(ProgressView, ClampsAndRoundsTheEnds) {
    ProgressView bar;
    EXPECT_EQ(bar.progressColor(), NSColor::_FF7A3D());
    EXPECT_EQ(bar.backgroundColor(), NSColor::_4A4A4A());
    bar.resize(200, 8);
    // Half of the height of 8, so the ends are full half circles.
    EXPECT_DOUBLE_EQ(bar.cornerRadius(), 4);
    // Pairs of progress and expected fill width on a bar 200 wide: 0.5 gives 100, 1.7 is held at
    // 200 and -0.3 at 0. NaN has to be caught separately, as every ordered comparison with it is
    // false; it counts as 0.
    const std::pair<double, double> cases[] = {{0, 0}, {0.5, 100}, {1, 200}, {1.7, 200}, {-0.3, 0}, {std::nan(""), 0}};
    for (auto [value, width] : cases) {
        bar.setProgress(value);
        EXPECT_DOUBLE_EQ(bar.fillRect().width(), width) << value;
    }
}

TEST(NoDevicesView, DefaultPictureAndLocalisedTitle) {
    NoDevicesView view;
    // image() reports only a picture that was set, so it stays empty although the default one is
    // showing.
    EXPECT_FALSE(view.image().has_value());
    EXPECT_FALSE(view.imageView()->pixmap().isNull());
    EXPECT_EQ(view.imageView()->size(), QSize(151, 64));
    EXPECT_TRUE(view.textField()->text().isEmpty());
    view.setTitle(QStringLiteral("No device"));
    EXPECT_EQ(view.textField()->text(), QStringLiteral("No device"));
    // The title is stored as the localization key as well as shown, and clearing the title below
    // has to clear both; a key left behind would no longer match the empty label.
    EXPECT_EQ(LocalizedKey::localizedKey(view.textField()), QStringLiteral("No device"));
    view.setTitle(std::nullopt);
    EXPECT_TRUE(view.textField()->text().isEmpty());
    EXPECT_TRUE(LocalizedKey::localizedKey(view.textField()).isEmpty());
}

TEST(AnimatedImageView, LoopsFramesOnTheClock) {
    FakeScheduler clock;
    AnimatedImageView view;
    view.startAnimating();  // no frames: nothing
    EXPECT_FALSE(view.isAnimating());
    QList<QPixmap> frames;
    for (int i = 0; i < 3; ++i) frames << ImageAssets::image(QStringLiteral("spinner_%1").arg(i));
    view.setAnimationImages(frames);
    view.startAnimating();
    // Starting twice must not add a second timer, or the frames would run at double speed.
    view.startAnimating();
    EXPECT_EQ(clock.pendingTimers(), 1u);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // One frame's time per step: from frame 0 the loop goes to 1, 2, back to 0 and then 1.
        clock.advance(std::chrono::milliseconds(667));
        seen.push_back(view.currentFrameIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    view.stopAnimating();
    clock.advance(std::chrono::seconds(5));
    // Stopping neither rewinds nor lets the clock move on: the view stays at frame 1, and the next
    // start goes on from there to 2.
    EXPECT_EQ(view.currentFrameIndex(), 1);
    view.startAnimating();
    clock.advance(std::chrono::milliseconds(667));
    EXPECT_EQ(view.currentFrameIndex(), 2);
}

// Frames given by a drawing function are drawn when first needed: the first at once (it is shown),
// each later one when the loop reaches it, and none twice; the loop's timing is that of the count.
TEST(AnimatedImageView, DrawsEachFrameWhenTheLoopFirstReachesIt) {
    FakeScheduler clock;
    AnimatedImageView view;
    std::vector<int> drawn;
    // The function is kept and called again as the loop advances, so drawn, which it captures by
    // reference, is declared before the clock moves and outlives those calls.
    view.setAnimationImages(3, [&drawn](int i) {
        drawn.push_back(i);
        return ImageAssets::image(QStringLiteral("spinner_%1").arg(i));
    });
    EXPECT_EQ(drawn, (std::vector<int>{0}));
    // Equal cache keys mean the view shows the very pixmap that ImageAssets shares, not a copy
    // drawn again.
    EXPECT_EQ(view.pixmap().cacheKey(), ImageAssets::image(QStringLiteral("spinner_0")).cacheKey());
    view.startAnimating();
    clock.advance(std::chrono::milliseconds(667));
    EXPECT_EQ(view.currentFrameIndex(), 1);
    EXPECT_EQ(drawn, (std::vector<int>{0, 1}));
    EXPECT_EQ(view.pixmap().cacheKey(), ImageAssets::image(QStringLiteral("spinner_1")).cacheKey());
    // Two steps at once: frame 2 is reached and drawn, then the loop wraps to 0, which is already
    // there and is not drawn again.
    clock.advance(std::chrono::milliseconds(2 * 667));
    EXPECT_EQ(view.currentFrameIndex(), 0);
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
    // Asking for all the frames must not draw any of them a second time, hence the count after it.
    EXPECT_EQ(view.animationImages().size(), 3);
    EXPECT_EQ(drawn.size(), 3u);
}

// Hidden after being on screen (its window in the tray), an animation keeps its frame and sets no
// timer; shown again, it goes on. Started while hidden, it waits for the show.
TEST(AnimatedImageView, SleepsWhileHidden) {
    FakeScheduler clock;
    QWidget window;
    auto* view = new AnimatedImageView(&window);
    QList<QPixmap> frames;
    for (int i = 0; i < 3; ++i) frames << ImageAssets::image(QStringLiteral("spinner_%1").arg(i));
    view->setAnimationImages(frames);
    window.show();
    view->startAnimating();
    clock.advance(std::chrono::milliseconds(667));
    EXPECT_EQ(view->currentFrameIndex(), 1);
    window.hide();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(view->currentFrameIndex(), 1);
    // Hiding only pauses: the view still counts as animating, which is how it knows to go on when
    // shown.
    EXPECT_TRUE(view->isAnimating());
    window.show();
    clock.advance(std::chrono::milliseconds(667));
    EXPECT_EQ(view->currentFrameIndex(), 2);
    window.hide();
    // Stopping and starting while hidden records the wish to run without setting a timer; the
    // timer comes with the next show.
    view->stopAnimating();
    view->startAnimating();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    window.show();
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST(AnimatedImageView, TintKeepsTransparency) {
    QPixmap source(4, 4);
    source.fill(Qt::transparent);
    {
        // The braces end the painter before the pixmap is read. Only the left two columns are
        // painted, so one half should take the tint and the other stay clear.
        QPainter p(&source);
        p.fillRect(0, 0, 2, 4, Qt::white);
    }
    const QImage tinted = AnimatedImageView::tinted(source, Qt::red).toImage();
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(tinted.pixelColor(3, 3).alpha(), 0);
}

TEST(PopoverTipView, SizesItselfToItsText) {
    PopoverTipView tip(QRect(0, 0, 300, 50));
    tip.setText(QString());
    EXPECT_LE(tip.width(), 31);
    EXPECT_GE(tip.height(), 20);
    PopoverTipView wrapping(QRect(0, 0, 300, 50));
    wrapping.setText(QStringLiteral("Pair the headset with the adapter first, then hold the button for three seconds until the light blinks."));
    // The text gets the given width less 20, and the frame adds up to 30 around it: 300 - 20 + 30
    // = 310 at most.
    EXPECT_LE(wrapping.width(), 300 - 20 + 30);
    EXPECT_GT(wrapping.height(), 50);
    const int narrowed = wrapping.width();
    wrapping.setText(wrapping.text());  // measured against the width the first resize left
    EXPECT_LE(wrapping.width(), narrowed);
}

namespace {
// Collects the links reported to it, in order. It is a QObject as well as a delegate because
// setDelegate takes both, and the test passes the same object twice.
struct Recorder : QObject, ClickableTextViewDelegate {
    QStringList links;
    void textView(ClickableTextView*, const QString& link) override { links << link; }
};
}

TEST(ClickableTextView, LinksAtFirstOccurrenceLaterWinsAndTheDelegateHears) {
    ClickableTextView view;
    view.resize(200, 10);
    view.setText(QStringLiteral("Agree to the Terms and the Privacy Policy. Terms apply."),
                 {QStringLiteral("Terms"), QStringLiteral("Missing"), QString(), QStringLiteral("Privacy Policy"),
                  QStringLiteral("the Privacy")});
    // Offsets count from 0: "Terms" covers 13 to 17 and again 43 to 47, "the Privacy" 23 to 33 and
    // "Privacy Policy" 27 to 40. So 44 lies in the second "Terms", 38 only in "Privacy Policy",
    // and 30 in both of the overlapping links, where the one later in the list wins. The missing
    // and the empty text in the list must do no harm.
    EXPECT_EQ(view.linkAt(13), QStringLiteral("Terms"));
    EXPECT_TRUE(view.linkAt(44).isEmpty());  // the second "Terms" is no link
    EXPECT_EQ(view.linkAt(38), QStringLiteral("Privacy Policy"));
    EXPECT_EQ(view.linkAt(30), QStringLiteral("the Privacy"));  // overlap: the later wins
    EXPECT_TRUE(view.clickedOnLink(QStringLiteral("Terms")));    // no delegate: handled, nothing opened
    Recorder recorder;
    view.setDelegate(&recorder, &recorder);
    view.clickedOnLink(QStringLiteral("Terms"));
    EXPECT_EQ(recorder.links, QStringList{QStringLiteral("Terms")});
    EXPECT_EQ(view.textView()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    const int wide = view.heightForWidth(400);
    // A narrower column breaks the text into more lines and therefore needs more height.
    EXPECT_GT(view.heightForWidth(80), wide);
}

TEST(PairingBlankView, PositionsPictureAndText) {
    // The last argument picks the layout: 2 puts the picture left of the text, 5 puts it above.
    PairingBlankView left(QStringLiteral("update_success"), QStringLiteral("Paired"), 2);
    left.resize(200, 40);
    EXPECT_EQ(left.img()->width(), 16);
    // The picture is fitted into the 16-point column keeping its proportions.
    const QSizeF original = ImageAssets::image(QStringLiteral("update_success")).deviceIndependentSize();
    const QSizeF shown = left.img()->pixmap().deviceIndependentSize();
    // The picture must be wider than the column, or the checks below would not show any shrinking.
    ASSERT_GT(original.width(), 16);
    EXPECT_NEAR(shown.width(), 16, 0.5);
    // Whole pixels at a width of 16 shift the ratio a little, so the tolerance is wider than for
    // an exact scale.
    EXPECT_NEAR(shown.height() / shown.width(), original.height() / original.width(), 0.07);
    EXPECT_FALSE(left.img()->hasScaledContents());
    // QRect::right() is the last column inside the rectangle, so adding 1 gives the true edge; the
    // gap after it is 5. The same holds for bottom() below, with a gap of 10.
    EXPECT_EQ(left.detailLabel()->geometry().left(), left.img()->geometry().right() + 1 + 5);
    PairingBlankView above(QStringLiteral("update_success"), QStringLiteral("Done"), 5);
    above.resize(200, 100);
    EXPECT_EQ(above.img()->geometry().top(), 0);
    EXPECT_EQ(above.detailLabel()->geometry().top(), above.img()->geometry().bottom() + 1 + 10);
    PairingBlankView missing(QStringLiteral("no_such_picture"), QStringLiteral("Text"), 5);
    missing.resize(200, 100);
    EXPECT_TRUE(missing.img()->pixmap().isNull());
    EXPECT_EQ(missing.detailLabel()->text(), QStringLiteral("Text"));
    EXPECT_EQ(missing.detailLabel()->palette().color(QPalette::WindowText), NSColor::_666666());
}

TEST(TarvoView, EveryRebuildSendsOneSyntheticEnterOrExit) {
    TarvoView view;
    int enters = 0, exits = 0;
    QObject::connect(&view, &TarvoView::mouseEntered, &view, [&enters] { ++enters; });
    QObject::connect(&view, &TarvoView::mouseExited, &view, [&exits] { ++exits; });
    view.resize(0, 0);
    // Resizing may itself have sent an exit, so the count starts again before the call under test.
    exits = 0;
    view.updateTrackingAreas();  // empty bounds: always an exit
    EXPECT_EQ(exits, 1);
    view.resize(50, 50);
    const int before = enters + exits;
    view.updateTrackingAreas();
    view.updateTrackingAreas();
    // Whether an enter or an exit comes depends on where the pointer is, so only their sum is
    // fixed: two rebuilds, two signals.
    EXPECT_EQ(enters + exits, before + 2);
}

TEST(ButtonPopover, ClicksToggleTheFirstPopover) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("?"), &window);
    window.show();
    ButtonPopover::addPopoverOnHover(button, new QLabel(QStringLiteral("first")));
    QWidget* first = ButtonPopover::popover(button);
    ASSERT_NE(first, nullptr);
    ButtonPopover::addPopoverOnHover(button, new QLabel(QStringLiteral("second")));
    // A button keeps its first popover; a second call neither replaces it nor adds to it.
    EXPECT_EQ(ButtonPopover::popover(button), first);
    button->click();
    EXPECT_TRUE(first->isVisible());
    button->click();
    EXPECT_FALSE(first->isVisible());
}

TEST(ThinLineBorderView, DrawsAGreyFrameWithoutBackground) {
    ThinLineBorderView view(QRect(0, 0, 40, 20));
    QPixmap pixmap(40, 20);
    pixmap.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, so the pixels inside the frame stay
    // transparent unless the view paints them itself.
    view.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage image = pixmap.toImage();
    EXPECT_EQ(image.pixelColor(20, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 0).rgb(), NSColor::_4A4A4A().rgb());
}

TEST(NetworkStatusHandling, BannerFollowsTheNetworkNotifications) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(640, 480);
    screen.show();
    // The function is asked for the state at setup: true puts the banner up at once, false, as in
    // the last part of this test, creates none.
    NetworkStatusHandling::setupNetworkStatusHandling(&screen, [] { return true; });
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(&screen);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->height(), 36);
    EXPECT_GE(banner->width(), 220);
    // The banner sits in the bottom right corner, 6 from either edge: its right side ends at 634
    // and its bottom at 474.
    EXPECT_EQ(banner->geometry().right() + 1, 640 - 6);
    EXPECT_EQ(banner->geometry().bottom() + 1, 480 - 6);
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.post(QStringLiteral("networkDidBecomeStable"));
    // Lets queued calls run before the banner is looked at.
    QApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    center.post(QStringLiteral("networkDidBecomeUnstable"));
    // Posted twice on purpose: the banner already there is shown again, and no second one is
    // added.
    center.post(QStringLiteral("networkDidBecomeUnstable"));
    QApplication::processEvents();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(screen.findChildren<NetworkErrorView*>().size(), 1);
    EXPECT_EQ(NetworkStatusHandling::networkStatusView(&screen), banner);
    banner->tryButtonTapped();
    EXPECT_TRUE(banner->tryButton()->isLoading());
    // With no word from the network the button's loading state ends within 2 seconds, and the
    // banner stays up so the user can try again.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(banner->tryButton()->isLoading());
    EXPECT_EQ(banner->tryButton()->shownTitle(), QStringLiteral("Try Again"));
    EXPECT_TRUE(banner->isVisible());
    banner->closeButtonTapped();
    EXPECT_FALSE(banner->isVisible());
    // Closing the banner hides it only for now; the next unstable notification brings it back.
    center.post(QStringLiteral("networkDidBecomeUnstable"));
    QApplication::processEvents();
    EXPECT_TRUE(banner->isVisible());

    QWidget online;
    online.show();
    NetworkStatusHandling::setupNetworkStatusHandling(&online, [] { return false; });
    EXPECT_EQ(NetworkStatusHandling::networkStatusView(&online), nullptr);
}

// A picture is rendered once per name, size and device pixel ratio and then shared; another size or
// ratio is its own picture, and an unknown name stays null.
TEST(ImageAssets, PicturesAreRenderedOncePerNameSizeAndRatio) {
    const QString name = QStringLiteral("update_success");
    const QPixmap first = ImageAssets::image(name, QSize(40, 40), 2.0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(ImageAssets::image(name, QSize(40, 40), 2.0).cacheKey(), first.cacheKey());
    const QPixmap larger = ImageAssets::image(name, QSize(80, 80), 2.0);
    const QPixmap plain = ImageAssets::image(name, QSize(40, 40), 1.0);
    EXPECT_NE(larger.cacheKey(), first.cacheKey());
    EXPECT_NE(plain.cacheKey(), first.cacheKey());
    // Sizes are given in logical points: 80 at a ratio of 2 makes 160 pixels, while 40 at a ratio
    // of 1 stays 40.
    EXPECT_EQ(larger.size(), QSize(160, 160));
    EXPECT_EQ(plain.size(), QSize(40, 40));
    EXPECT_EQ(plain.devicePixelRatio(), 1.0);
    EXPECT_EQ(ImageAssets::image(name, 2.0).cacheKey(), ImageAssets::image(name, 2.0).cacheKey());
    EXPECT_TRUE(ImageAssets::image(QStringLiteral("no_such_picture"), QSize(40, 40)).isNull());
}

// Without a ratio a picture is drawn for the screens' (1 on the offscreen screen of the tests), not
// for a fixed 2; the pictures only the cache still holds are let go and drawn anew when asked for
// again, those shown somewhere stay shared.
TEST(ImageAssets, PicturesFollowTheScreensRatioAndUnusedOnesAreLetGo) {
    const QString name = QStringLiteral("update_success");
    EXPECT_EQ(ImageAssets::screenRatio(), qGuiApp->devicePixelRatio());
    const QPixmap shown = ImageAssets::image(name, QSize(44, 44));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.devicePixelRatio(), ImageAssets::screenRatio());
    EXPECT_EQ(shown.size(), QSize(44, 44) * ImageAssets::screenRatio());
    qint64 forgottenKey = 0;
    {
        // Held only inside these braces. The key is kept as a plain number, because a surviving
        // QPixmap would count as a user and stop the cache from letting the picture go.
        const QPixmap forgotten = ImageAssets::image(name, QSize(46, 46));
        forgottenKey = forgotten.cacheKey();
        EXPECT_EQ(ImageAssets::image(name, QSize(46, 46)).cacheKey(), forgottenKey);
    }
    ImageAssets::releaseUnused();
    EXPECT_EQ(ImageAssets::image(name, QSize(44, 44)).cacheKey(), shown.cacheKey());
    // A new key proves that the picture was drawn again; the one of size 44 kept its key because
    // shown still holds it.
    EXPECT_NE(ImageAssets::image(name, QSize(46, 46)).cacheKey(), forgottenKey);
}
