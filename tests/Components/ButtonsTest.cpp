/*
 * Drives the buttons one kind at a time and reads back what they show and report: colours, titles,
 * frames, callbacks and clicks. Hover reports are delayed, so their tests run on a fake clock that
 * is advanced by hand. Buttons that ask for confirmation hand out a completion, which a test
 * either keeps and calls itself or leaves to an alert that it answers as a user would. Much of
 * what is checked is what must not happen: a second report, a click after a drag out, or a call
 * that reaches a deleted button.
 */
#include "AppStyle/NSColor.h"
#include "Components/ActivityIndicator.h"
#include "Components/ConnectButton.h"
#include "Components/HandCursorButton.h"
#include "Components/HoverButton.h"
#include "Components/LoadingButton.h"
#include "Components/QVMFlatButton.h"
#include "Components/StateButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "support/AlertDriver.h"
#include "support/FakeScheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using BS = StateButton::ButtonState;

TEST(StateButton, StateIntegerPicksColoursAndEnabledFlag) {
    struct Case {
        qint64 raw;
        BS state;
        QColor background;
        QColor title;
        bool enabled;
    };
    // The integers 0, 1 and 2 name the states; anything else, here 3 and -1, looks and behaves as
    // normal.
    const Case cases[] = {
        {0, BS::normal, NSColor::_4A4A4A(), NSColor::_F1F1F1(), true},
        {1, BS::disabled, NSColor::withAlpha(NSColor::_4A4A4A(), 0.3), NSColor::withAlpha(NSColor::_FFFFFF(), 0.3), false},
        {2, BS::clickable, NSColor::_FF7A3D(), NSColor::_FFFFFF(), true},
        {3, BS::normal, NSColor::_4A4A4A(), NSColor::_F1F1F1(), true},
        {-1, BS::normal, NSColor::_4A4A4A(), NSColor::_F1F1F1(), true},
    };
    for (const Case& c : cases) {
        StateButton button;
        button.setButtonStateInt(c.raw);
        EXPECT_EQ(button.buttonState(), c.state) << c.raw;
        // The integer comes back as it was given, not as the state it fell back to: 3 reads 3
        // while buttonState() says normal.
        EXPECT_EQ(button.buttonStateInt(), c.raw);
        EXPECT_EQ(button.shownBackground(), c.background) << c.raw;
        EXPECT_EQ(button.shownTitleColor(), c.title) << c.raw;
        EXPECT_EQ(button.isEnabled(), c.enabled) << c.raw;
    }
}

TEST(StateButton, MissingEntriesAndLateCornerRadius) {
    StateButton button;
    // The colour tables are open to change, so a state may have no entry. The background then has
    // no value at all, while the title falls back to black.
    button.backgroundColors.remove(BS::clickable);
    button.textColors.remove(BS::clickable);
    button.setButtonState(BS::clickable);
    EXPECT_FALSE(button.shownBackground().has_value());
    EXPECT_EQ(button.shownTitleColor(), QColor(Qt::black));
    // Assigning the field does not touch what is already shown: the radius stays at 3 until
    // something else applies it.
    button.cornerRadius = 10;
    EXPECT_DOUBLE_EQ(button.shownCornerRadius(), 3.0);
    // Only the clickable entries were removed, so these two states still have their colours. The
    // same click is lost while disabled and counted once back to normal.
    button.setButtonState(BS::disabled);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });
    button.resize(80, 30);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    button.setButtonState(BS::normal);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// A button whose request is under way looks and reads as unavailable with the keyboard still on it,
// whatever its state, and takes its state's look back when the answer came.
TEST(StateButton, WaitingLooksAndReadsUnavailableWithTheKeyboardKept) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new StateButton(&window);
    button->setText(QStringLiteral("Register"));
    button->setGeometry(10, 10, 120, 32);
    // A second button that can take the keyboard, so that a focus lost by the first one would have
    // somewhere to go.
    auto* other = new QPushButton(QStringLiteral("Cancel"), &window);
    other->setGeometry(10, 50, 120, 32);
    window.show();
    QApplication::setActiveWindow(&window);
    // A point of the face clear of the title.
    const QPoint face(14, 16);
    auto faceColour = [button, face] { return button->grab().toImage().pixelColor(face); };
    // The reference for the unavailable look, of the same size so that one point can be compared
    // in both. Made after the window was shown, it stays hidden and does not cover the button;
    // grab() paints it all the same. Being declared after the window, it is destroyed first and
    // leaves its parent before the parent deletes its children.
    StateButton disabledLook(&window);
    disabledLook.setGeometry(10, 10, 120, 32);
    disabledLook.setButtonState(BS::disabled);
    const QColor unavailable = disabledLook.grab().toImage().pixelColor(face);
    for (const BS state : {BS::clickable, BS::normal}) {
        SCOPED_TRACE(static_cast<int>(state));
        button->setButtonState(state);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
        // Sampled with the keyboard already on the button, so that waiting is the one thing that
        // differs between the pictures. The check below makes sure this point can tell the two
        // looks apart.
        const QColor available = faceColour();
        ASSERT_NE(available, unavailable);
        button->setWaiting(true);
        EXPECT_EQ(button->shownBackground(), NSColor::withAlpha(NSColor::_4A4A4A(), 0.3));
        EXPECT_EQ(button->shownTitleColor(), NSColor::withAlpha(NSColor::_FFFFFF(), 0.3));
        EXPECT_EQ(faceColour(), unavailable);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(read, nullptr);
        // Disabled to a screen reader, yet still focused below. Qt takes the focus from a widget
        // that is really disabled, so setEnabled(false) could not give both.
        EXPECT_TRUE(read->state().disabled);
        EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Register"));
        EXPECT_TRUE(button->hasFocus());
        button->setWaiting(false);
        EXPECT_EQ(faceColour(), available);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->state().disabled);
    }
}

namespace {
// The clock is not handed to any button; advancing it is what makes the delayed reports come. It
// is declared before the window and so outlives it and the buttons inside. The window is made
// active because hovering in an inactive one reports nothing, and the tests skip where the
// platform does not activate it.
struct HoverFixture : ::testing::Test {
    FakeScheduler clock;
    QWidget window;
    void SetUp() override {
        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Sent straight to the widget, so the handler has run when this returns and the real pointer
    // plays no part.
    void enter(QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    }
    void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
};
}

TEST_F(HoverFixture, EnterIsReportedAfterAPointOneSecondRestExitAtOnce) {
    if (!window.isActiveWindow()) GTEST_SKIP() << "no active window on this platform";
    auto* button = new HoverButton(&window);
    std::vector<QString> events;
    button->mouseEnter = [&events] { events.push_back(QStringLiteral("enter")); };
    button->mouseExit = [&events] { events.push_back(QStringLiteral("exit")); };
    enter(button);
    clock.advance(std::chrono::milliseconds(50));
    leave(button);  // a sweep: only the exit
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("exit")}));
    events.clear();
    enter(button);
    // One millisecond short of the delay: 99 gives nothing, and the 1 added below makes the 100 at
    // which the report comes.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(events.empty());
    // Replaced while the report is pending. The new handler is the one that runs, so the button
    // looks it up when the delay ends, not when the pointer enters.
    button->mouseEnter = [&events] { events.push_back(QStringLiteral("replaced")); };
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("replaced")}));
}

TEST_F(HoverFixture, TwoEntersScheduleTwoReportsAndTheExitCancelsTheLaterOnly) {
    if (!window.isActiveWindow()) GTEST_SKIP() << "no active window on this platform";
    auto* button = new HoverButton(&window);
    int enters = 0;
    button->mouseEnter = [&enters] { ++enters; };
    enter(button);
    enter(button);
    // Cancels only the report scheduled last. The one from the first enter is still pending and
    // fires, which makes the count 1 and not 0 or 2.
    leave(button);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(enters, 1);
}

TEST_F(HoverFixture, ReleasedButtonIsSilentAndInactiveWindowReportsNothing) {
    if (!window.isActiveWindow()) GTEST_SKIP() << "no active window on this platform";
    int enters = 0;
    auto* button = new HoverButton(&window);
    button->mouseEnter = [&enters] { ++enters; };
    enter(button);
    // Deleted with its report still pending; when the delay has passed, the report must not run on
    // the button that is gone.
    delete button;
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(enters, 0);

    // Shown, but not made active by the test. Here even the exit stays silent, which in an active
    // window is reported at once.
    QWidget inactive;
    inactive.show();
    auto* other = new HoverButton(&inactive);
    int exits = 0;
    other->mouseEnter = [&enters] { ++enters; };
    other->mouseExit = [&exits] { ++exits; };
    enter(other);
    leave(other);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(exits, 0);
}

TEST(HandCursorButton, PointingHandEvenWhenDisabled) {
    HandCursorButton button;
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(ConnectButton, ClicksFlipAndReportCodeChangesDoNot) {
    ConnectButton button;
    EXPECT_EQ(button.text(), QStringLiteral("Connect"));
    EXPECT_FALSE(button.isOn());
    std::vector<std::pair<bool, QString>> reports;
    // Takes the title at the moment of the report, which is how the order of report and title
    // change becomes visible.
    button.callback = [&](bool on) { reports.emplace_back(on, button.text()); };
    button.buttonClicked();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].first);
    EXPECT_EQ(reports[0].second, QStringLiteral("Connect"));  // reported before the title changes
    EXPECT_EQ(button.text(), QStringLiteral("Disconnect"));
    button.setIsOn(false);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(button.text(), QStringLiteral("Connect"));
    // A title the button would not choose itself: if setting the same value did any work, it would
    // be overwritten.
    button.setText(QStringLiteral("custom"));
    button.setIsOn(false);  // the same value: nothing, not even the title
    EXPECT_EQ(button.text(), QStringLiteral("custom"));
}

TEST(ConnectButton, ConfirmationTrueTwiceFlipsTwiceReportsOnceDeclineClearsMark) {
    ConnectButton button;
    button.isNeedForSure = true;
    ConnectButton::Completion pending;
    // Keeps the completion instead of answering, so the button stays off after the click until the
    // test calls it.
    button.needForSureBlock = [&pending](ConnectButton::Completion done) { pending = std::move(done); };
    std::vector<bool> reports;
    button.callback = [&reports](bool on) { reports.push_back(on); };
    button.buttonClicked();
    EXPECT_FALSE(button.isOn());
    pending(true);
    // The first answer turned the button on and used up the mark of the user's click. The second
    // turns it off again without that mark, so the state ends off with a single report.
    pending(true);
    EXPECT_FALSE(button.isOn());
    EXPECT_EQ(reports, std::vector<bool>{true});

    button.buttonClicked();
    // Declining must clear the mark as well. If it stayed, the change made by code on the next
    // line would be reported as the user's.
    pending(false);
    button.setIsOn(true);  // by code after a declined click: not reported
    EXPECT_EQ(reports, std::vector<bool>{true});

    auto* released = new ConnectButton;
    released->isNeedForSure = true;
    released->needForSureBlock = [&pending](ConnectButton::Completion done) { pending = std::move(done); };
    released->buttonClicked();
    delete released;
    pending(true);  // nothing happens
}

TEST(QVMFlatButton, InitialValuesAndColourSets) {
    QVMFlatButton button;
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 4.0);
    EXPECT_DOUBLE_EQ(button.borderWidth(), 1.0);
    EXPECT_DOUBLE_EQ(button.offAnimationDuration, 0.1);
    EXPECT_DOUBLE_EQ(button.onAnimationDuration, 0.0);
    EXPECT_EQ(button.activeIconColor(), QColor(Qt::black));
    button.setButtonColor(NSColor::_2A2A2A());
    button.setActiveButtonColor(NSColor::_FF7A3D());
    button.setTextColor(NSColor::_BABABA());
    button.setActiveTextColor(NSColor::_FFFFFF());
    EXPECT_EQ(button.layerBackground(), NSColor::_2A2A2A());
    // Counted after the colour setters, so that any animations they started are left out of the
    // comparison.
    const int before = button.animationsStarted();
    button.setOn(true);
    EXPECT_EQ(button.layerBackground(), NSColor::_FF7A3D());
    EXPECT_EQ(button.titleForeground(), NSColor::_FFFFFF());
    const int afterOn = button.animationsStarted();
    EXPECT_GT(afterOn, before);
    button.setOn(true);  // already on: nothing
    EXPECT_EQ(button.animationsStarted(), afterOn);
    EXPECT_EQ(button.glowColor().alpha(), 0);  // no glow without radius and opacity
    button.setGlowRadius(4);
    button.setGlowOpacity(0.5f);
    // No active icon colour was set here, so the glow takes the initial black checked above.
    EXPECT_EQ(button.glowColor(), button.activeIconColor());
}

TEST(QVMFlatButton, AlternateImageShowsOnlyOneIconPerState) {
    QVMFlatButton button;
    button.setImage(ImageAssets::image(QStringLiteral("area_arrow")));
    button.setAlternateImage(ImageAssets::image(QStringLiteral("arrow_down")));
    button.setIconColor(Qt::gray);
    button.setActiveIconColor(Qt::red);
    // With two images, the one that does not belong to the state is hidden by a transparent
    // colour: off shows the first in grey, on shows the alternate in red.
    EXPECT_EQ(button.iconBackground(), QColor(Qt::gray));
    EXPECT_EQ(button.alternateIconBackground().alpha(), 0);
    button.setOn(true);
    EXPECT_EQ(button.iconBackground().alpha(), 0);
    EXPECT_EQ(button.alternateIconBackground(), QColor(Qt::red));
}

TEST(QVMFlatButton, PressTurnsOnDragOutSendsNothingDisabledPassesThrough) {
    QWidget window;
    auto* button = new QVMFlatButton(&window);
    button->setGeometry(0, 0, 120, 40);
    window.show();
    int actions = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&actions] { ++actions; });
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isOn());
    // Called directly in place of moving the pointer out. The release that follows lands on the
    // button and still sends no click, but the state the press switched on stays.
    button->mouseExited();
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(button->isOn());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    button->setOn(false);
    button->setIsEnabled(false);
    EXPECT_DOUBLE_EQ(button->alphaValue(), 0.5);
    // With this attribute Qt passes mouse events to whatever lies beneath, as if the button were
    // not there.
    EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(QVMFlatButton, TitleAndIconPlacementByImagePosition) {
    QVMFlatButton button;
    button.resize(120, 60);
    button.setTitle(QStringLiteral("English"));
    button.setImage(ImageAssets::image(QStringLiteral("area_arrow")));  // 12 x 12
    button.setImagePosition(QVMFlatButton::ImagePosition::imageLeft);
    // QRect::right() is the last pixel inside, so 1 is added to get the edge: 114, which leaves 6
    // pixels at the right. The bottom edge below is read the same way and gives 58.
    EXPECT_EQ(button.titleFrame().right() + 1, 120 - 6);
    button.setImagePosition(QVMFlatButton::ImagePosition::imageBelow);
    EXPECT_EQ(button.titleFrame().top(), 2);
    button.setImagePosition(QVMFlatButton::ImagePosition::imageAbove);
    EXPECT_EQ(button.titleFrame().bottom() + 1, 60 - 2);
    const QRect iconBefore = button.iconFrame();
    // Taking the image away moves only the title, back to the middle; the icon keeps the frame of
    // the last position.
    button.setImagePosition(QVMFlatButton::ImagePosition::noImage);
    EXPECT_EQ(button.iconFrame(), iconBefore);
    EXPECT_NEAR(button.titleFrame().center().x(), 60, 1);
}

TEST(LoadingButton, FaceFollowsTheDefaults) {
    LoadingButton plain;
    plain.resize(80, 30);
    plain.setText(QStringLiteral("given directly"));
    // The face is filled from the default titles and not from the text, so a title given by
    // setText() alone is gone after this.
    plain.setIsLoading(false);
    EXPECT_TRUE(plain.shownTitle().isEmpty());  // no defaults: empty face

    LoadingButton titled;
    titled.resize(80, 30);
    titled.defaultTitle = QStringLiteral("Retry");
    titled.setIsLoading(true);
    EXPECT_TRUE(titled.shownTitle().isEmpty());
    ASSERT_NE(titled.progressIndicator(), nullptr);
    // Centred in 80 x 30 at a size of 20: (80 - 20) / 2 = 30 and (30 - 20) / 2 = 5.
    EXPECT_EQ(titled.progressIndicator()->geometry(), QRect(30, 5, 20, 20));
    ActivityIndicator* indicator = titled.progressIndicator();
    // Loading twice must keep the one indicator; a second would lie over the first.
    titled.setIsLoading(true);
    EXPECT_EQ(titled.findChildren<ActivityIndicator*>().size(), 1);
    EXPECT_EQ(titled.progressIndicator(), indicator);
    titled.toggleLoadingState();
    EXPECT_FALSE(titled.isLoading());
    EXPECT_EQ(titled.progressIndicator(), nullptr);
    EXPECT_EQ(titled.shownTitle(), QStringLiteral("Retry"));  // a plain default title shows

    AttributedTitle styled;
    styled.text = QStringLiteral("Try Again");
    titled.defaultAttributedTitle = styled;
    // Already not loading, but the call still fills the face again, which is how a default changed
    // later gets shown. The attributed title goes before the plain "Retry".
    titled.setIsLoading(false);
    EXPECT_EQ(titled.shownTitle(), QStringLiteral("Try Again"));
}

TEST(UnderlineTextArrowButton, UnderlinedGreyTitleAndPaddedSize) {
    UnderlineTextArrowButton button;
    EXPECT_EQ(button.shownTitle(), QStringLiteral("Learn more"));
    button.setText(QStringLiteral("Add a device"));
    EXPECT_EQ(button.shownTitle(), QStringLiteral("Add a device"));
    EXPECT_TRUE(button.font().underline());
    EXPECT_EQ(button.font().pixelSize(), 12);
    // The padding is 4 pixels in width only.
    EXPECT_EQ(button.sizeHint().width(), button.plainSizeHint().width() + 4);
    EXPECT_EQ(button.sizeHint().height(), button.plainSizeHint().height());
}

TEST(ConnectButton, ConfirmationAlertDismissedWithEscapeOrCloseLeavesTheButtonAsItWas) {
    // The whole course runs once for each way of dismissing the alert, with a new window and
    // button each time.
    for (bool byWindow : {false, true}) {
        QWidget window;
        window.resize(400, 300);
        auto* button = new ConnectButton(&window);
        button->setGeometry(10, 10, 100, 28);
        window.show();
        button->isNeedForSure = true;
        std::vector<bool> reports;
        button->callback = [&reports](bool on) { reports.push_back(on); };
        AlertDriver user;
        button->needForSureBlock = user.confirmationHook(&window, QStringLiteral("Disconnect the headset?"), QStringLiteral("Disconnect"));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(user.alert);
        user.dismiss(byWindow);
        // An object given to deleteLater() goes only when its event is handled, and no event loop
        // runs here, so the deletion is carried out by hand before the alert is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(user.alert);
        EXPECT_FALSE(button->isOn());
        EXPECT_FALSE(button->isDown());
        // A mark left over from the dismissed click would make a later change by code count as the
        // user's.
        EXPECT_FALSE(button->isUserInteraction());
        EXPECT_EQ(button->text(), localizable(QStringLiteral("Connect")));
        EXPECT_TRUE(reports.empty());

        // Confirmed the next time: the change is reported once.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(user.alert);
        QTest::mouseClick(user.alert->confirmBtn(), Qt::LeftButton);
        EXPECT_TRUE(button->isOn());
        EXPECT_EQ(button->text(), localizable(QStringLiteral("Disconnect")));
        // A single entry for both clicks together: the dismissed one added nothing, neither then
        // nor now.
        EXPECT_EQ(reports, std::vector<bool>{true});
    }
}
