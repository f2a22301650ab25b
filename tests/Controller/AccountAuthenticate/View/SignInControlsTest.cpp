/*
 * Drives the sign-in controls as a user would, with simulated clicks and keys, and reads back the
 * look, text, geometry and drawn pixels that result. Each test builds its own widgets, so nothing
 * passes between tests except what belongs to the whole application, such as the keyboard focus.
 * Where an exact rectangle is expected, the widget is resized first, because the numbers are
 * worked out from that size.
 */
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/AccountAuthenticate/InputTestViewController.h"
#include "Controller/AccountAuthenticate/View/AgreementView.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/LockScreenView.h"
#include "Controller/AccountAuthenticate/View/PasswordSecureTextField.h"
#include "../SignInTestSupport.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using State = AuthEntureButton::ButtonState;

TEST(AuthEntureButton, StartsDisabledInThePlatformLook) {
    AuthEntureButton button;
    EXPECT_EQ(button.buttonState(), State::disable);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.cornerRadius(), 5);
    EXPECT_EQ(button.shownTitleColor(), QColor(Qt::black));
    // The platform's grey, the one the flat buttons and the text inputs start from.
    EXPECT_EQ(button.backgroundColorForNormal(), QColor(QStringLiteral("#808080")));
    EXPECT_EQ(button.shownBackground(), button.backgroundColorForNormal());
}

TEST(AuthEntureButton, StatesDecideLookAndClicks) {
    AuthEntureButton button;
    button.setBackgroundColorForNormal(NSColor::_4A4A4A());
    button.setBackgroundColorForClickable(NSColor::_FF7A3D());
    button.resize(200, 40);
    button.show();
    QSignalSpy clicks(&button, &QPushButton::clicked);
    struct Case {
        State state;
        QColor background;
        bool takesClicks;
    };
    for (const Case& c : {Case{State::disable, NSColor::_4A4A4A(), false}, Case{State::normal, NSColor::_4A4A4A(), true},
                          Case{State::clickable, NSColor::_FF7A3D(), true}}) {
        button.setButtonState(c.state);
        EXPECT_EQ(button.shownBackground(), c.background);
        // The spy keeps counting through the loop, so each case compares with the count just
        // before its own click.
        const qsizetype before = clicks.count();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicks.count() - before, c.takesClicks ? 1 : 0);
    }
    // While its request is under way the button takes no clicks and keeps its look.
    button.setWaiting(true);
    // Writing the state again during the wait must not let clicks back in. The loop left the
    // button clickable, so once the wait ends the next click counts.
    button.setButtonState(State::clickable);
    const qsizetype before = clicks.count();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), before);
    EXPECT_EQ(button.shownBackground(), NSColor::_FF7A3D());
    button.setWaiting(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), before + 1);
}

TEST(AuthEntureButton, MemberWritesReapplyOnlyTheirState) {
    AuthEntureButton button;
    button.setButtonState(State::normal);
    const QFont big = NSFont::systemFont(22);
    button.setFontForClickable(big);
    EXPECT_NE(button.shownFont(), big); // not visible until the state is clickable
    button.setButtonState(State::clickable);
    EXPECT_EQ(button.shownFont(), big);
    button.setButtonState(State::normal);
    button.setFontForNormal(NSFont::systemFont(15));
    // The button is in the normal state, so the colour shows at once, but this write applies the
    // colour alone and the font falls back to button.font(). The size 15 font stays stored until
    // the setButtonState call below applies it.
    button.setTitleColorForNormal(NSColor::_FFFFFF());
    EXPECT_EQ(button.shownTitleColor(), NSColor::_FFFFFF());
    EXPECT_EQ(button.shownFont(), button.font()); // the colour alone, in the button's own font
    button.setButtonState(State::normal);
    EXPECT_EQ(button.shownFont(), NSFont::systemFont(15));
}

TEST(SecureTextFieldCell, OneBulletPerCharacter) {
    SecureTextFieldCell cell;
    EXPECT_EQ(cell.bulletCharacter, QString(QChar(0x2022)));
    EXPECT_EQ(cell.bulletColor, NSColor::_F1F1F1());
    EXPECT_EQ(SecureTextFieldCell::bulletCount(QString()), 0);
    EXPECT_EQ(SecureTextFieldCell::bulletCount(QStringLiteral("abcde")), 5);
    // Three emoji held together by two zero-width joiners take 8 UTF-16 units and 5 code points,
    // so neither of those counts would give 1.
    EXPECT_EQ(SecureTextFieldCell::bulletCount(QStringLiteral("👨‍👩‍👧")), 1);
    PasswordSecureTextField field;
    field.resize(200, 24);
    field.setText(QStringLiteral("secret"));
    EXPECT_FALSE(field.grab().isNull());
}

TEST(LockScreenView, OkRunsItsActionWhenSet) {
    LockScreenView panel;
    panel.resize(238, 200);
    panel.show();
    SignInTest::click(panel.okButton()); // no action: nothing happens
    int runs = 0;
    panel.ensureAction = [&runs]() { ++runs; };
    SignInTest::click(panel.okButton());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(panel.countdownLabel()->text(), QStringLiteral("15:00"));
    // Centred across and 16 above the bottom edge: x = (238 - 206) / 2 = 16 and y = 200 - 16 - 32
    // = 152.
    EXPECT_EQ(panel.okButton()->geometry(), QRect((238 - 206) / 2, 200 - 16 - 32, 206, 32));
    SignInTest::saveShot(&panel, QStringLiteral("lock-screen-view"));
}

TEST(AgreementView, LongTextScrollsOnlyVertically) {
    AgreementView view;
    view.resize(400, 300);
    view.show();
    // The 4000 letters offer no space to break at, so a horizontal range of zero requires wrapping
    // inside a word.
    view.contentLabel()->setPlainText(QString(4000, QLatin1Char('w')) + QStringLiteral("\n").repeated(80));
    // The scroll range follows the text layout, which may settle only after events are processed.
    // The wait's result can be dropped because the vertical check below fails if the time runs
    // out.
    TestUtil::waitUntil([&] { return view.contentLabel()->verticalScrollBar()->maximum() > 0; });
    EXPECT_EQ(view.contentLabel()->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view.contentLabel()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.closeButton()->geometry(), QRect(400 - 16 - 100, 300 - 16 - 32, 100, 32));
    SignInTest::saveShot(&view, QStringLiteral("agreement-view"));
}

// The Close button is drawn without a border: its grey title alone shows it, and the keys still
// reach it, ringed as every control the keyboard reaches.
TEST(AgreementView, CloseIsUnborderedYetShownAndReachedByTab) {
    KeyboardFocusRing::install();
    QWidget window;
    window.resize(420, 320);
    auto* view = new AgreementView(&window);
    view->setGeometry(10, 10, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPushButton* close = view->closeButton();
    // Grabbed before any Tab is pressed, so the edges are examined before the keyboard is led to
    // the button.
    const QImage shot = view->grab().toImage();
    const QRect button = close->geometry();
    const QColor panel = NSColor::_2F2F2F();
    // Along its edges, a little in from the corners, the panel shows through.
    for (const QPoint at : {QPoint(button.center().x(), button.top()), QPoint(button.center().x(), button.bottom()),
                            QPoint(button.left(), button.center().y()), QPoint(button.right(), button.center().y())}) {
        EXPECT_EQ(shot.pixelColor(at), panel) << "a border at " << at.x() << "," << at.y();
    }
    // Counts the pixels in the button that differ from the panel. Asking for more than 20 keeps a
    // few stray ones from passing as a title.
    int ink = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x) ink += shot.pixelColor(x, y) != panel;
    EXPECT_GT(ink, 20) << "the title is not drawn";
    for (int i = 0; i < 6 && QApplication::focusWidget() != close; ++i) {
        // Tab goes to the widget that has the focus at that moment, or to the window while none
        // has it. Six presses bound the loop, so an unreachable button ends in the failed
        // assertion below.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), close);
    EXPECT_TRUE(TestUtil::waitUntil([close] { return KeyboardFocusRing::ringedControl() == close; }));
}

TEST(InputTestViewController, ToggleKeepsTextAndPlace) {
    InputTestViewController screen;
    screen.show();
    QTest::keyClicks(screen.textField(), QStringLiteral("hello"));
    // Recorded before the first toggle, to be compared once the field has gone to Password echo
    // and back.
    const QRect place = screen.textField()->geometry();
    SignInTest::click(screen.toggleModeButton());
    EXPECT_TRUE(screen.isSecureTextEntry());
    EXPECT_EQ(screen.textField()->echoMode(), QLineEdit::Password);
    SignInTest::click(screen.toggleModeButton());
    EXPECT_FALSE(screen.isSecureTextEntry());
    EXPECT_EQ(screen.textField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen.textField()->text(), QStringLiteral("hello"));
    EXPECT_EQ(screen.textField()->geometry(), place);
}
