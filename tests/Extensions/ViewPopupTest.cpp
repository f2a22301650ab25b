/*
 * Tests popups over a window, with a fake clock in place of real waiting. ViewPopup::show puts the
 * popup on a MaskView covering its host, disables the window buttons and swallows scrolling
 * elsewhere; hide gives buttons and scrolling back at once, while mask and popup go only after the
 * fade and a deferred delete. That is why tests advance the clock by 300 ms and then deliver the
 * delete events. A replacement view takes over the place of a shown view and can hand it back.
 * ViewControllerPopup is tested at the end: it dims too, but leaves the window buttons enabled.
 */
#include "AppStyle/NSColor.h"
#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "common/View/MaskView.h"
#include "common/View/WindowButtons.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
// Gives each test a shown 800 x 600 window with a button near its top left corner, to tell whether
// input gets past a popup. The clock is declared first, so it is in place before the window and
// outlives it.
struct PopupFixture : ::testing::Test {
    FakeScheduler clock;
    QWidget window;
    QPushButton* below = nullptr;
    int belowClicks = 0;

    void SetUp() override {
        window.resize(800, 600);
        below = new QPushButton(QStringLiteral("below"), &window);
        below->setGeometry(10, 10, 100, 30);
        QObject::connect(below, &QPushButton::clicked, &window, [this] { ++belowClicks; });
        window.show();
    }

    // The popup has no parent yet. Showing it hands it over to the mask; a test whose popup is not
    // taken in has to delete it itself.
    QWidget* makePopup(QSize size = QSize(392, 188)) {
        auto* popup = new QWidget;
        popup->resize(size);
        return popup;
    }

    // Sends a wheel event to `target` at its local `pos`; true when it got through.
    bool wheelReaches(QWidget* target, QPoint pos) {
        // Qt runs filters on the application before those on the target object, so the probe stays
        // unset when the wheel event is swallowed there. Returning false lets the event go on to
        // the target as usual.
        struct Probe : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Wheel) seen = true;
                return false;
            }
        } probe;
        target->installEventFilter(&probe);
        QWheelEvent wheel(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        target->removeEventFilter(&probe);
        return probe.seen;
    }
};
}

TEST_F(PopupFixture, ShowDimsFadesAndBlocksWindowButtonsUntilHide) {
    QWidget* popup = makePopup();
    ViewPopup::show(popup, &window, QSize(392, 188));
    MaskView* mask = ViewPopup::container(popup);
    // The mask is used through this pointer below, so a null one has to end the test here.
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->objectName(), QStringLiteral("MaskView"));
    EXPECT_EQ(mask->geometry(), window.rect());
    EXPECT_EQ(mask->allowedEventMask(), 0u);
    EXPECT_FALSE(WindowButtons::isEnabled(&window));
    EXPECT_TRUE(ViewPopup::isInterceptingScroll(popup));
    // 300 ms brings the fade to its end; before that the dimming need not have reached one half.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_NEAR(mask->dimColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(mask->dimColor().rgb(), NSColor::_000000().rgb());
    // Posted layout and resize events have to run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(popup->width(), 392);
    // The requested height is a minimum, while the width is exact.
    EXPECT_GE(popup->height(), 188);
    EXPECT_EQ(popup->geometry().center(), mask->rect().center());

    QPointer<QWidget> weak(popup);
    ViewPopup::hide(popup);
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
    EXPECT_FALSE(ViewPopup::isInterceptingScroll(popup));  // removed as the fade starts
    EXPECT_TRUE(weak);
    clock.advance(std::chrono::milliseconds(300));
    // deleteLater() only posts an event, and without a running event loop it has to be asked for
    // by type. The same call follows each fade whose deletion is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(weak);
    EXPECT_TRUE(window.findChildren<MaskView*>().isEmpty());
}

TEST_F(PopupFixture, ClicksOnTheMaskNeverReachControlsBelow) {
    QWidget* popup = makePopup(QSize(200, 100));
    ViewPopup::show(popup, &window, QSize(200, 100));
    clock.advance(std::chrono::milliseconds(300));
    // The point lies over the button, which spans 10 to 110 across and 10 to 40 down, and outside
    // the popup, which is centred at about (300, 250).
    QTest::mouseClick(ViewPopup::container(popup), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(belowClicks, 0);
    EXPECT_NE(ViewPopup::container(popup), nullptr);
    // Had the click started a hide, its fade would be over after this second and the popup gone.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(popup->isVisible());  // no canClose: the dimmed area does nothing
}

TEST_F(PopupFixture, CanClosePopupClosesOnOutsideClickAndKeepsInsideButtons) {
    QWidget* popup = makePopup(QSize(392, 370));
    auto* ok = new QPushButton(QStringLiteral("OK"), popup);
    ok->setGeometry(10, 10, 80, 30);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, &window, [&okClicks] { ++okClicks; });
    ViewPopup::show(popup, &window, QSize(392, 370), true);
    clock.advance(std::chrono::milliseconds(300));
    QApplication::processEvents();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(okClicks, 1);
    // A plain QWidget ignores mouse presses, so Qt passes this click on to its parent. It must
    // still count as inside and leave the popup open.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(200, 200));  // inside, not on a button
    EXPECT_TRUE(WindowButtons::isEnabled(&window) == false);
    QPointer<QWidget> weak(popup);
    // The 392 x 370 popup starts near (204, 115) in the 800 x 600 window, so (5, 5) is outside it
    // and closes it.
    QTest::mouseClick(ViewPopup::container(popup), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
    clock.advance(std::chrono::milliseconds(300));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(weak);
    EXPECT_EQ(belowClicks, 0);
}

TEST_F(PopupFixture, ScrollingOutsideIsSwallowedUntilHide) {
    QWidget* popup = makePopup(QSize(200, 100));
    ViewPopup::show(popup, &window, QSize(200, 100));
    clock.advance(std::chrono::milliseconds(300));
    QApplication::processEvents();
    EXPECT_TRUE(wheelReaches(popup, QPoint(50, 50)));
    EXPECT_FALSE(wheelReaches(below, QPoint(5, 5)));
    ViewPopup::hide(popup);
    // The clock has not moved since hide, so scrolling is free from the start of the fade, not
    // from its end.
    EXPECT_TRUE(wheelReaches(below, QPoint(5, 5)));
}

// Popups over popups: the buttons stay off while any is up, whichever ends first, and come back
// with the last; hiding one twice gives back nothing more.
TEST_F(PopupFixture, NestedPopupsStackMasksAndTheButtonsComeBackWithTheLast) {
    // Both orders run on the same window, so the first pass must leave no mask and no hold on the
    // buttons behind.
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "inner popup ends first" : "outer popup ends first");
        QWidget* first = makePopup();
        QWidget* second = makePopup(QSize(238, 111));
        ViewPopup::show(first, &window, QSize(392, 188));
        ViewPopup::show(second, &window, QSize(238, 111));
        // Searching direct children only shows that the second mask lies beside the first on the
        // window, not inside it.
        EXPECT_EQ(window.findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        QWidget* ending = innerFirst ? second : first;
        QWidget* staying = innerFirst ? first : second;
        ViewPopup::hide(ending);
        // Two shows take two holds. If this second hide released one as well, none would be left
        // and the buttons would come back under the popup still up.
        ViewPopup::hide(ending);
        EXPECT_FALSE(WindowButtons::isEnabled(&window));
        EXPECT_FALSE(WindowButtons::isMinimiseEnabled(&window));
        EXPECT_FALSE(WindowButtons::isCloseEnabled(&window));
        clock.advance(std::chrono::milliseconds(300));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        // Checked again after the deletion, because the end of the faded mask must not release a
        // hold a second time either.
        EXPECT_FALSE(WindowButtons::isEnabled(&window)) << "the popup still up lost its hold";
        ViewPopup::hide(staying);
        EXPECT_TRUE(WindowButtons::isEnabled(&window));
        clock.advance(std::chrono::milliseconds(300));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }
}

// A popup whose host goes without hide() gives the buttons back with it.
TEST_F(PopupFixture, APopupGoneWithItsHostGivesTheButtonsBack) {
    auto* host = new QWidget(&window);
    host->resize(400, 300);
    host->show();
    // The host is a child widget, yet its popup holds the buttons of the window around it, as does
    // the popup shown on the window itself.
    ViewPopup::show(makePopup(), host, QSize(392, 188));
    ViewPopup::show(makePopup(QSize(238, 111)), &window, QSize(238, 111));
    // Deleting the host deletes its child widgets too, so the first popup ends without hide and
    // without a fade.
    delete host;
    QApplication::processEvents();
    EXPECT_FALSE(WindowButtons::isEnabled(&window)) << "the popup on the window itself is still up";
    // findChildren returns its own list, so deleting the masks does not disturb the loop.
    for (MaskView* mask : window.findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly)) delete mask;
    QApplication::processEvents();
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
}

TEST_F(PopupFixture, TallContentGrowsInHeightNotWidth) {
    QWidget* popup = makePopup();
    auto* layout = new QVBoxLayout(popup);
    auto* content = new QWidget;
    // The content needs 300 in height, more than the 188 asked for, but only 100 in width, less
    // than 392, so just the height has to grow.
    content->setMinimumSize(100, 300);
    layout->addWidget(content);
    ViewPopup::show(popup, &window, QSize(392, 188));
    QApplication::processEvents();
    EXPECT_EQ(popup->width(), 392);
    EXPECT_GE(popup->height(), 300);
}

// A view never shown holds nothing: its hide leaves the buttons as the popups up need them.
TEST_F(PopupFixture, HideOfANeverShownViewChangesNothing) {
    // The view is a local variable with a parent: it is destroyed at the end of the test, before
    // the fixture's window. A hide that deleted it would lead to a double delete.
    QWidget stray(&window);
    ViewPopup::hide(&stray);
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
    QWidget* popup = makePopup();
    ViewPopup::show(popup, &window, QSize(392, 188));
    // With a real popup up, a hide that released a hold without checking whose it was would enable
    // the buttons here.
    ViewPopup::hide(&stray);
    EXPECT_FALSE(WindowButtons::isEnabled(&window));
    EXPECT_TRUE(stray.parentWidget() == &window);
    ViewPopup::hide(popup);
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
}

TEST_F(PopupFixture, ReplaceShowSwapsViewsAndReplaceHideRestores) {
    auto* original = new QWidget(&window);
    original->setGeometry(0, 0, 300, 300);
    original->show();
    QWidget* replacement = makePopup(QSize(200, 100));
    // The replacement takes the original's parent, and the original is hidden, not deleted, so
    // that it can be shown again.
    ViewPopup::replaceShow(replacement, original, QSize(200, 100));
    EXPECT_FALSE(original->isVisible());
    EXPECT_EQ(replacement->parentWidget(), &window);
    ViewPopup::replaceHide(replacement);
    EXPECT_TRUE(original->isVisible());
    QWidget orphan;
    QWidget* other = makePopup();
    ViewPopup::replaceShow(other, &orphan);  // no parent: nothing happens
    EXPECT_EQ(other->parentWidget(), nullptr);
    // The call refused the view and left it without a parent, so it still belongs to the test.
    delete other;
}

// A view shown in a popup's place stands where the popup does, centred on the mask, and stays so as
// the window changes size, as the popup on its mask does; scrolling over it is not swallowed where
// it reaches past the popup it replaced.
TEST_F(PopupFixture, ReplacementFollowsTheWindowAndTakesItsScrolling) {
    QWidget* sheet = makePopup(QSize(392, 188));
    ViewPopup::show(sheet, &window, QSize(392, 188));
    clock.advance(std::chrono::milliseconds(300));
    QApplication::processEvents();
    MaskView* mask = ViewPopup::container(sheet);
    ASSERT_TRUE(mask);
    // The picker is larger than the sheet in both directions, so part of it lies where only the
    // mask was visible before.
    QWidget* picker = makePopup(QSize(406, 477));
    ViewPopup::replaceShow(picker, sheet, QSize(406, 477));
    ASSERT_EQ(picker->parentWidget(), mask);
    // The sizes grow, shrink and grow again, so a position worked out only once, or only for a
    // larger window, fails.
    for (const QSize size : {QSize(1600, 1000), QSize(900, 620), QSize(1240, 860)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        // The window system resizes the window, the mask follows and the picker is placed anew.
        TestUtil::waitUntil([&] {
            // Centres are whole pixels, so centring may be off by one through rounding.
            return window.size() == size && mask->size() == size && (picker->geometry().center() - mask->rect().center()).manhattanLength() <= 1;
        });
        ASSERT_EQ(mask->size(), size);
        EXPECT_EQ(picker->size(), QSize(406, 477));
        EXPECT_LE((picker->geometry().center() - mask->rect().center()).manhattanLength(), 1) << "the picker stayed where it opened";
    }
    // Near the picker's bottom edge, below the sheet it replaced.
    const QPoint low(200, 470);
    // In the last size, 1240 x 860, the picker's top is at about 191, which puts this point at
    // 661. A centred sheet of height 188 ends near 524, well above it.
    ASSERT_FALSE(sheet->geometry().contains(picker->mapTo(mask, low)));
    EXPECT_TRUE(wheelReaches(picker, low));
    EXPECT_FALSE(wheelReaches(below, QPoint(5, 5)));
    ViewPopup::replaceBack(picker);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    // The window was resized while the sheet was hidden, so it must be centred on the mask's
    // present size, not put back where it was.
    EXPECT_LE((sheet->geometry().center() - mask->rect().center()).manhattanLength(), 1);
    EXPECT_FALSE(wheelReaches(below, QPoint(5, 5)));
    ViewPopup::hide(sheet);
    clock.advance(std::chrono::milliseconds(300));
}

namespace {
// Q_OBJECT gives the two pages different class names at run time, and needs the moc file included
// at the end.
class DetailPage : public QWidget {
    Q_OBJECT
};
class OtherPage : public QWidget {
    Q_OBJECT
};
}

TEST_F(PopupFixture, ControllerPopupKeepsOnePerClassAndDismissesItself) {
    auto* page = new DetailPage;
    page->resize(300, 200);
    ASSERT_TRUE(ViewControllerPopup::presentAsPopupViewController(&window, page));
    MaskView* mask = ViewControllerPopup::maskOf(page);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(ViewControllerPopup::presenterOf(page), &window);
    EXPECT_NEAR(mask->dimColor().alphaF(), 0.5, 0.01);
    // Unlike ViewPopup::show, this way of presenting takes no hold on the window buttons.
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
    EXPECT_EQ(page->size(), QSize(300, 200));

    auto* again = new DetailPage;
    // A page of the same class is already up, so the second is refused and stays with the caller,
    // who deletes it.
    EXPECT_FALSE(ViewControllerPopup::presentAsPopupViewController(&window, again));
    delete again;
    auto* other = new OtherPage;
    other->resize(100, 100);
    // An empty size means the page keeps its own, here 100 x 100.
    EXPECT_TRUE(ViewControllerPopup::presentAsPopupViewController(&window, other, QSize(0, 0)));
    EXPECT_EQ(other->size(), QSize(100, 100));

    QPointer<QWidget> weak(page);
    ViewControllerPopup::dismissPopupViewController(page);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(weak);
}

TEST(ControllerPopup, NothingWithoutAWindow) {
    QWidget hiddenPresenter;
    QWidget child;
    EXPECT_FALSE(ViewControllerPopup::presentAsPopupViewController(&hiddenPresenter, &child));
    EXPECT_EQ(child.parentWidget(), nullptr);
}

#include "ViewPopupTest.moc"
