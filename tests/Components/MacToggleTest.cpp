/*
 * Drives MacToggle with synthetic mouse events and a clock moved by hand, and pins its geometry,
 * its reports and its refusals. A click passes from mouse release through a time guard and, where
 * asked for, a confirmation hook before the state changes; the callback hears of it 300 ms later.
 * A change made by code skips that path and is not reported. The time of the last accepted click
 * is static and shared between switches, so the fixture resets it before a test, and loops that
 * start afresh reset it again per row.
 */
#include "Components/MacToggle.h"
#include "support/AlertDriver.h"
#include "support/FakeScheduler.h"

#include <QApplication>
#include <QPointer>

#include <QTest>
#include <gtest/gtest.h>

namespace {
struct ToggleFixture : ::testing::Test {
    FakeScheduler clock;
    // The recorded time outlives the switches that set it. Without the reset, a click accepted in
    // an earlier test could get the first click here refused.
    void SetUp() override { MacToggle::lastButtonPressTime().reset(); }
    // The point (2, 2) lies inside the smallest switch used here, 38 by 16, so press and release
    // both land on it.
    void click(MacToggle& toggle) { QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, 2)); }
};
}

TEST_F(ToggleFixture, GeometryFollowsHeightAndOutline) {
    struct Case {
        double h, ow;
        QSize size;
        double d, off, onPos, offBorder, onBorder;
    };
    // The rows follow from h and ow: width is 2h + 6, the knob is h - 2 ow, and it rests ow from
    // either end. For 44 and 2 that gives 94 wide, a knob of 40, off at 2 and on at 94 - 2 - 40 =
    // 52. The track border is ow when off and h / 2 when on, so 22 from above and below fills the
    // height of 44.
    const Case cases[] = {
        {16, 0, QSize(38, 16), 16, 0, 22, 0, 8},
        {44, 0, QSize(94, 44), 44, 0, 50, 0, 22},
        {44, 2, QSize(94, 44), 40, 2, 52, 2, 22},
    };
    for (const Case& c : cases) {
        MacToggle toggle(c.h);
        toggle.setOutlineWidth(c.ow);
        EXPECT_EQ(toggle.size(), c.size);
        EXPECT_DOUBLE_EQ(toggle.knobDiameter(), c.d);
        EXPECT_DOUBLE_EQ(toggle.knobLeft(), c.off);
        EXPECT_DOUBLE_EQ(toggle.onPos(), c.onPos);
        EXPECT_DOUBLE_EQ(toggle.trackBorderWidth(), c.offBorder);
        toggle.setIsOn(true);
        // Read before the clock moves: knobLeft() gives the place the knob is heading for, not a
        // point on its way there.
        EXPECT_DOUBLE_EQ(toggle.knobLeft(), c.onPos);
        EXPECT_DOUBLE_EQ(toggle.trackBorderWidth(), c.onBorder);
        // Lets the 300 ms after a change run out while this row's switch still exists.
        clock.advance(std::chrono::milliseconds(300));
    }
}

TEST_F(ToggleFixture, RadiusAndKnobBorder) {
    MacToggle toggle(44);
    toggle.setOutlineWidth(2);
    EXPECT_DOUBLE_EQ(toggle.radius(), 20);  // (h - 2 ow) / 2 before any assignment
    toggle.setRadius(10);
    EXPECT_DOUBLE_EQ(toggle.trackCornerRadius(), 10);
    // The knob's corner is the track's less the outline: 10 - 2 = 8.
    EXPECT_DOUBLE_EQ(toggle.knobCornerRadius(), 8);
    toggle.setToggleBorderWidth(3);
    // Switching the border off makes its width read 0 but keeps the assigned 3, which comes back
    // when the border is switched on again.
    toggle.setHasToggleBorder(false);
    EXPECT_DOUBLE_EQ(toggle.knobBorderWidth(), 0);
    toggle.setHasToggleBorder(true);
    EXPECT_DOUBLE_EQ(toggle.knobBorderWidth(), 3);
    EXPECT_EQ(toggle.knobColor(), QColor(Qt::white));  // white until toggleColor is assigned
    toggle.setToggleColor(Qt::red);
    EXPECT_EQ(toggle.knobColor(), QColor(Qt::red));
}

TEST_F(ToggleFixture, ClickReportsAfterTheAnimationCodeChangesDoNot) {
    MacToggle toggle(16);
    std::vector<bool> reports;
    toggle.callback = [&reports](bool on) { reports.push_back(on); };
    click(toggle);
    EXPECT_TRUE(toggle.isOn());
    // The state has already changed, but the report is due at exactly 300 ms: nothing at 299, one
    // entry a millisecond later.
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(reports.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reports, std::vector<bool>{true});
    toggle.setIsOn(false);
    // The second call repeats the value already set. Neither it nor the real change before it may
    // add a report, even after a full second.
    toggle.setIsOn(false);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_FALSE(toggle.isOn());
}

TEST_F(ToggleFixture, FastClickGuardIsSharedAndMonotonic) {
    // Two switches, because the guard belongs to the class and not to one instance.
    MacToggle a(16), b(16);
    click(a);  // the first click always passes
    EXPECT_TRUE(a.isOn());
    clock.advance(std::chrono::milliseconds(300));
    click(a);  // 0.3 s later: refused
    EXPECT_TRUE(a.isOn());
    click(b);  // another switch within 0.5 s: refused too
    EXPECT_FALSE(b.isOn());
    // Now 600 ms after the accepted click but only 300 ms after the refused ones. Had a refusal
    // renewed the guard, the next click would be refused as well.
    clock.advance(std::chrono::milliseconds(300));
    click(a);  // 0.6 s after the first accepted one
    EXPECT_FALSE(a.isOn());
    clock.advance(std::chrono::milliseconds(300));
}

// One guard for every switch: a click released less than 0.5 s after the last accepted click on any
// switch is refused, whichever switch it is on, and a refused click leaves the recorded time where
// it was, so the guard still ends 0.5 s after the accepted click.
TEST_F(ToggleFixture, AClickWithinTheGuardIsRefusedOnAnySwitch) {
    struct Case {
        const char* name;
        bool sameSwitch;
        int afterMs;
        bool accepted;
    };
    // The pairs 499 and 500 fix the boundary: exactly 0.5 s is already accepted. Both values are
    // tried on the same switch and on another one, since the outcome must not depend on which is
    // clicked.
    const Case cases[] = {
        {"another switch at once", false, 0, false},
        {"another switch 0.3 s later", false, 300, false},
        {"another switch 0.499 s later", false, 499, false},
        {"another switch 0.5 s later", false, 500, true},
        {"the same switch 0.499 s later", true, 499, false},
        {"the same switch 0.5 s later", true, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one running clock, so the time recorded by the previous row has to go before
        // the first click of this one.
        MacToggle::lastButtonPressTime().reset();
        MacToggle first(16), second(16);
        MacToggle& next = c.sameSwitch ? first : second;
        click(first);
        ASSERT_TRUE(first.isOn());
        const auto acceptedAt = MacToggle::lastButtonPressTime();
        ASSERT_TRUE(acceptedAt.has_value());
        clock.advance(std::chrono::milliseconds(c.afterMs));
        // The starting state differs by row: the same switch is already on and would turn off,
        // while the other is off and would turn on. Comparing with this value tests for a change
        // in either direction.
        const bool before = next.isOn();
        click(next);
        EXPECT_EQ(next.isOn() != before, c.accepted);
        if (c.accepted) {
            // An accepted click starts a new guard from its own time, so the recorded time moves
            // on by afterMs.
            EXPECT_EQ(MacToggle::lastButtonPressTime(), *acceptedAt + std::chrono::milliseconds(c.afterMs));
            clock.advance(std::chrono::milliseconds(300));
            continue;
        }
        EXPECT_EQ(MacToggle::lastButtonPressTime(), acceptedAt) << "a refused click moved the guard";
        // Once 0.5 s have passed since the accepted click, the switch acts again.
        clock.advance(std::chrono::milliseconds(500 - c.afterMs));
        // For the 0.499 s row only 1 ms was added, for the row at once the full 500 ms. Both end
        // exactly 0.5 s after the accepted click, where a guard moved by the refusal would still
        // hold.
        click(next);
        EXPECT_NE(next.isOn(), before);
        clock.advance(std::chrono::milliseconds(300));
    }
}

TEST_F(ToggleFixture, ConfirmationDeclinedLeavesNoMark) {
    MacToggle toggle(16);
    toggle.isNeedForSure = true;
    std::vector<MacToggle::Completion> asks;
    // The hook keeps the completion instead of answering, so the state can be examined while the
    // question is still open.
    toggle.needForSureBlock = [&asks](MacToggle::Completion done) { asks.push_back(std::move(done)); };
    std::vector<bool> reports;
    toggle.callback = [&reports](bool on) { reports.push_back(on); };
    click(toggle);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_FALSE(toggle.isOn());
    // The user's mark is set while the answer is pending, and declining has to clear it. If it
    // stayed, the setIsOn(true) below would be reported as a click.
    EXPECT_TRUE(toggle.isUserInteraction());
    asks[0](false);
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(toggle.isUserInteraction());
    toggle.setIsOn(true);  // a later change by code is not a click
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(reports.empty());

    // The switch is on by now, set by code, and the second just passed is longer than the guard,
    // so this click is accepted and asks to turn it off.
    click(toggle);
    ASSERT_EQ(asks.size(), 2u);
    asks[1](true);
    EXPECT_FALSE(toggle.isOn());
    clock.advance(std::chrono::milliseconds(300));
    // One entry for the whole test: neither the declined click nor the change by code is in it.
    EXPECT_EQ(reports, std::vector<bool>{false});
}

// A click that can change nothing (a confirmation asked with no one to ask, a press dragged off the
// switch and released there) leaves no mark: a later change made by code is not reported as the
// user's, and the knob is back at rest. The next real click changes and reports as usual.
TEST_F(ToggleFixture, AClickThatCannotChangeTheSwitchLeavesNoMark) {
    // The first row asks for confirmation while needForSureBlock is left unset. The second
    // releases at (60, 40), outside a switch of 38 by 16.
    const struct {
        const char* what;
        bool needForSure;
        QPoint release;
    } cases[] = {
        {"confirmation without a hook", true, QPoint(2, 2)},
        {"released off the switch", false, QPoint(60, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MacToggle::lastButtonPressTime().reset();
        QWidget window;
        window.resize(200, 100);
        // The window owns the switch and deletes it at the end of the round.
        auto* toggle = new MacToggle(16, &window);
        window.show();
        toggle->isNeedForSure = c.needForSure;
        std::vector<bool> reports;
        toggle->callback = [&reports](bool on) { reports.push_back(on); };
        // Press and release are sent apart so that the release can land somewhere else.
        QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(toggle, Qt::LeftButton, {}, c.release);
        clock.advance(std::chrono::milliseconds(300));
        EXPECT_FALSE(toggle->isOn());
        EXPECT_FALSE(toggle->isUserInteraction());
        // A held knob is 20 wide instead of 16, so equal width and diameter show that the stretch
        // was undone although nothing changed.
        EXPECT_DOUBLE_EQ(toggle->knobWidth(), toggle->knobDiameter());
        EXPECT_DOUBLE_EQ(toggle->knobLeft(), 0);
        toggle->setIsOn(true);  // the device tells its state
        clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(reports.empty());

        // With confirmation off the next click acts directly. The switch is on and 1.3 s have
        // passed, more than the guard whether or not the earlier click was recorded, so the one
        // report is false.
        toggle->isNeedForSure = false;
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, 2));
        clock.advance(std::chrono::milliseconds(300));
        EXPECT_FALSE(toggle->isOn());
        EXPECT_EQ(reports, std::vector<bool>{false});
    }
}

TEST_F(ToggleFixture, ConfirmationAfterTheSwitchIsGoneDoesNothing) {
    // Declared outside the block so that the completion outlives the switch it was made for.
    MacToggle::Completion pending;
    {
        MacToggle toggle(16);
        toggle.isNeedForSure = true;
        toggle.needForSureBlock = [&pending](MacToggle::Completion done) { pending = std::move(done); };
        click(toggle);
    }
    ASSERT_TRUE(pending);
    // Answering yes to a switch already destroyed must do nothing. The advance afterwards runs
    // whatever the answer might have scheduled; the test passes by getting through both.
    pending(true);
    clock.advance(std::chrono::seconds(1));
}

TEST_F(ToggleFixture, DisabledSwitchIgnoresClicksButCodeStillAnimates) {
    MacToggle toggle(16);
    toggle.setIsEnabled(false);
    EXPECT_DOUBLE_EQ(toggle.alphaValue(), 0.5);
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_DOUBLE_EQ(toggle.knobWidth(), 16);  // no press stretch
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(toggle.isOn());
    // A click on a disabled switch must not start the shared guard either, or it would hold up the
    // other switches.
    EXPECT_FALSE(MacToggle::lastButtonPressTime().has_value());
    // Disabling stops the mouse, not the code: the knob still goes to its on position, 22.
    toggle.setIsOn(true);
    EXPECT_DOUBLE_EQ(toggle.knobLeft(), 22);
}

TEST_F(ToggleFixture, PressStretchesTowardsTheMiddle) {
    MacToggle toggle(16);
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    // Held, the knob grows by 4, from 16 to 20. Off, it keeps its left end at 0 and grows to the
    // right.
    EXPECT_DOUBLE_EQ(toggle.knobWidth(), 20);
    EXPECT_DOUBLE_EQ(toggle.knobLeft(), 0);
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_DOUBLE_EQ(toggle.knobWidth(), 16);  // the change animation undoes the stretch
    // Longer than the 0.5 s guard, so the release of the second press is accepted too.
    clock.advance(std::chrono::milliseconds(600));
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    // From 18 with a width of 20 the knob still ends at 38, the full width of the switch.
    EXPECT_DOUBLE_EQ(toggle.knobLeft(), 22 - 4);  // on: keeps its right end
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    clock.advance(std::chrono::milliseconds(300));
}

TEST_F(ToggleFixture, ClickRefusedByTheGuardReturnsTheKnobToRest) {
    QWidget window;
    auto* toggle = new MacToggle(16, &window);
    window.show();
    std::vector<bool> reports;
    toggle->callback = [&reports](bool on) { reports.push_back(on); };
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, 2));
    clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(toggle->isOn());

    // 400 ms after the accepted click: the first change has been reported, but the guard still
    // holds for another 100 ms.
    clock.advance(std::chrono::milliseconds(100));
    QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_GT(toggle->knobWidth(), toggle->knobDiameter());  // stretched while held
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(30, 8));  // too soon: refused
    EXPECT_TRUE(toggle->isOn());
    // No change follows a refused click, so the release itself has to undo the stretch. The knob
    // goes back to its on position, not to the off end.
    EXPECT_DOUBLE_EQ(toggle->knobWidth(), toggle->knobDiameter());
    EXPECT_DOUBLE_EQ(toggle->knobLeft(), toggle->onPos());
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(reports, (std::vector<bool>{true}));
}

TEST_F(ToggleFixture, ConfirmationAlertDismissedWithEscapeOrCloseLeavesTheSwitchAsItWas) {
    // The two rounds differ only in how the alert is dismissed; both have to count as declining.
    for (bool byWindow : {false, true}) {
        MacToggle::lastButtonPressTime().reset();
        QWidget window;
        window.resize(400, 300);
        auto* toggle = new MacToggle(16, &window);
        window.show();
        toggle->isNeedForSure = true;
        AlertDriver user;
        toggle->needForSureBlock = user.confirmationHook(&window, QStringLiteral("Turn off noise cancelling?"), QStringLiteral("Turn off"));
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(user.alert);
        user.dismiss(byWindow);
        // Deferred deletion waits for the event loop, which does not run by itself here. Sending
        // those events by hand destroys the dismissed alert, so that user.alert reads as gone
        // below.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.advance(std::chrono::milliseconds(300));
        EXPECT_FALSE(user.alert);
        EXPECT_FALSE(toggle->isOn());
        EXPECT_FALSE(toggle->isUserInteraction());
        EXPECT_DOUBLE_EQ(toggle->knobWidth(), toggle->knobDiameter());
        EXPECT_DOUBLE_EQ(toggle->knobLeft(), 0);
    }
}
