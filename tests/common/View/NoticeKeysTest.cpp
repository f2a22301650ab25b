// What opens a sheet decides whether it is a notice: opened while the application delivers a press
// (a key, a click, a shortcut) it answers that press and takes the next keys at once; opened by what
// the event loop runs by itself (a timer, a queued call, the scheduler's clock) or outside any
// event, it is a notice, and the rest of a burst of keys does not answer it.
#include "Extensions/RefusingButton.h"
#include "Extensions/ViewPopup.h"
#include "Platform/Dispatch.h"
#include "common/View/InputAwareApplication.h"
#include "common/View/NoticeKeys.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/FakeScheduler.h"
#include "support/KeyTimes.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

enum class Way { keyOnAButton, click, shortcut, queuedCall, qtTimer, schedulerClock, outsideAnyEvent, loopRunInsideAClick };
enum class Kind { alert, popup };

struct Case {
    const char* name;
    Way way;
    bool notice;
};

// Opens an alert with `text` or a popup with an OK button over `screen`; its button counts `answers`.
QWidget* openNotice(Kind kind, QWidget* screen, const QString& text, int& answers) {
    if (kind == Kind::alert) {
        CustomAlertViewController::Content content;
        content.tips = text;
        content.cancelBtnCallback = [&answers] { ++answers; };
        return CustomAlertViewController::show(screen, content);
    }
    auto* popup = new QPushButton(QStringLiteral("OK"));
    QObject::connect(popup, &QPushButton::clicked, popup, [&answers, popup] {
        ++answers;
        ViewPopup::hide(popup);
    });
    ViewPopup::show(popup, screen, QSize(200, 100));
    popup->setFocus();
    return popup;
}

const Case kCases[] = {
    {"Space on a button", Way::keyOnAButton, false},
    {"a click", Way::click, false},
    {"a shortcut", Way::shortcut, false},
    {"a queued call", Way::queuedCall, true},
    {"a timer", Way::qtTimer, true},
    {"the scheduler's clock", Way::schedulerClock, true},
    {"outside any event", Way::outsideAnyEvent, true},
    {"a queued call run by a loop inside a click", Way::loopRunInsideAClick, true},
};

TEST(NoticeRule, WhatOpensBySelfIsANoticeAndWhatAnswersAPressIsNot) {
    for (Kind kind : {Kind::alert, Kind::popup}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::alert ? " (alert)" : " (popup)"));
            FakeScheduler clock;
            QWidget screen;
            screen.resize(600, 400);
            auto* button = new QPushButton(QStringLiteral("Open"), &screen);
            screen.show();
            int answers = 0;
            QPointer<QWidget> opened;
            std::function<void()> open = [&] { opened = openNotice(kind, &screen, QStringLiteral("Update failed"), answers); };
            switch (c.way) {
            case Way::keyOnAButton:
            case Way::click:
                QObject::connect(button, &QPushButton::clicked, &screen, open);
                if (c.way == Way::click) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    button->setFocus();
                    QTest::keyClick(button, Qt::Key_Space);
                }
                break;
            case Way::shortcut: {
                auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+U")), &screen);
                shortcut->setContext(Qt::ApplicationShortcut);
                QObject::connect(shortcut, &QShortcut::activated, &screen, open);
                // Shortcuts are the active window's keys.
                screen.activateWindow();
                QApplication::setActiveWindow(&screen);
                button->setFocus();
                QTest::keyClick(button, Qt::Key_U, Qt::ControlModifier);
                break;
            }
            case Way::queuedCall:
                QMetaObject::invokeMethod(&screen, open, Qt::QueuedConnection);
                TestUtil::processEvents();
                break;
            case Way::qtTimer:
                QTimer::singleShot(0, &screen, open);
                TestUtil::waitUntil([&opened] { return opened != nullptr; });
                break;
            case Way::schedulerClock:
                Platform::Dispatch::main().after(std::chrono::milliseconds(100), open);
                clock.advance(std::chrono::milliseconds(100));
                break;
            case Way::outsideAnyEvent:
                open();
                break;
            case Way::loopRunInsideAClick:
                QObject::connect(button, &QPushButton::clicked, &screen, [&screen, &open] {
                    QMetaObject::invokeMethod(&screen, open, Qt::QueuedConnection);
                    QCoreApplication::processEvents();
                });
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
            ASSERT_TRUE(opened && opened->isVisible());
            EXPECT_EQ(NoticeKeys::isNotice(opened), c.notice);
            // A Return right away: the next deliberate key of an answer, the rest of a burst for a notice.
            QWidget* target = opened->focusWidget() ? opened->focusWidget() : opened.data();
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_EQ(answers, c.notice ? 0 : 1);
            if (answers == 0) {
                clock.advance(std::chrono::milliseconds(NoticeKeys::kSettleMs));
                if (opened) QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened.data(), Qt::Key_Return);
                EXPECT_EQ(answers, 1) << "a Return once it has shown a while";
            }
            clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Its owner's word wins over the rule: a notice opened in answer to a press (the session ended, found
// by a request a press sent), an alert opened by itself that is no notice.
TEST(NoticeRule, TheOwnersWordWins) {
    for (const bool notice : {true, false}) {
        FakeScheduler clock;
        QWidget screen;
        screen.resize(600, 400);
        auto* button = new QPushButton(QStringLiteral("Open"), &screen);
        screen.show();
        QPointer<CustomAlertViewController> alert;
        auto open = [&screen, &alert, notice] {
            CustomAlertViewController::Content content;
            content.tips = QStringLiteral("You’re logged in on another device.");
            content.notice = notice;
            alert = CustomAlertViewController::show(&screen, content);
        };
        if (notice) {
            QObject::connect(button, &QPushButton::clicked, &screen, open);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            open();
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(NoticeKeys::isNotice(alert), notice);
        alert->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}


// `key` pressed at `stamp` on the window system's clock and let go 40 ms later, queued now for
// `to` and delivered when the event loop next runs.
void queueKey(QObject* to, Qt::Key key, quint64 stamp) {
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral(" ");
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* event = new QKeyEvent(type, key, Qt::NoModifier, text);
        event->setTimestamp(stamp + (type == QEvent::KeyRelease ? 40 : 0));
        QCoreApplication::postEvent(to, event);
    }
}

enum class Addressed { theNotice, theScreenUnder };
struct PressCase {
    const char* name;
    qint64 pressedMs;  // the key's time against the notice's showing, in ms
    Addressed to;
    bool answers;      // the notice's button or the screen's button pressed
};

const PressCase kPressCases[] = {
    {"pressed before it showed, delivered late to it", -150, Addressed::theNotice, false},
    {"pressed before it showed, delivered late to the screen under it", -150, Addressed::theScreenUnder, false},
    {"pressed just after it showed, delivered late to it", 20, Addressed::theNotice, false},
};

// A key is the notice's by when it was pressed, not by when the application got round to it: a key
// of the burst queued while the application was busy showing the notice, delivered after the
// notice's half second, answers neither the notice nor the screen under it, nor does a key pressed
// just after it showed, delivered as late; a Return pressed once it has shown a while answers it.
TEST(NoticeRule, AKeyPressedBeforeTheNoticeShowedAnswersNothingHoweverLateItComes) {
    for (Kind kind : {Kind::alert, Kind::popup}) {
        for (const PressCase& c : kPressCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::alert ? " (alert)" : " (popup)"));
            FakeScheduler clock;
            QWidget screen;
            screen.resize(600, 400);
            auto* under = new QPushButton(QStringLiteral("Send"), &screen);
            screen.show();
            screen.activateWindow();
            QApplication::setActiveWindow(&screen);
            under->setFocus();
            int sent = 0;
            QObject::connect(under, &QPushButton::clicked, &screen, [&sent] { ++sent; });
            // The window system's clock, learnt from a key pressed on the screen.
            KeyTimes keyClock;
            QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
            ASSERT_NE(keyClock.stamp, 0u);
            int answers = 0;
            QPointer<QWidget> notice;
            bool wasNotice = false;
            QMetaObject::invokeMethod(&screen, [&] {
                notice = openNotice(kind, &screen, QStringLiteral("You’re logged in on another device."), answers);
                wasNotice = NoticeKeys::isNotice(notice);
                // Return on the notice's button, Space on the screen's (Return presses no plain button).
                if (c.to == Addressed::theScreenUnder) queueKey(under, Qt::Key_Space, keyClock.now(c.pressedMs));
                else queueKey(notice->focusWidget() ? notice->focusWidget() : notice.data(), Qt::Key_Return, keyClock.now(c.pressedMs));
                // Busy past the notice's half second, on the scheduler's clock and in real time,
                // while the keys wait to be delivered.
                clock.passWhileBusy(std::chrono::milliseconds(NoticeKeys::kSettleMs + 100));
                QThread::msleep(NoticeKeys::kSettleMs + 100);
            }, Qt::QueuedConnection);
            TestUtil::processEvents();
            EXPECT_TRUE(wasNotice);
            EXPECT_EQ(answers + sent, c.answers ? 1 : 0);
            EXPECT_EQ(sent, 0) << "the screen under the notice took a key";
            if (notice && notice->isVisible()) {
                QTest::keyClick(notice->focusWidget() ? notice->focusWidget() : notice.data(), Qt::Key_Return);
                EXPECT_EQ(answers, 1) << "a Return once it has shown a while";
            }
            clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// X's key code of Return.
constexpr quint32 kReturnCode = 36;

// The window the keys go to: that of the control the keyboard is on.
QWindow* keyboardWindow(QWidget& screen) {
    QWidget* focus = QApplication::focusWidget();
    return (focus ? focus->window() : &screen)->windowHandle();
}

struct BridgeCase {
    const char* name;
    qint64 pressedMs;    // the key's press against the notice's showing, in ms
    qint64 answeredMs;   // when the screen reader answered and its copy was posted, against the showing
    bool answers;
};

const BridgeCase kBridgeCases[] = {
    {"pressed before it showed, its copy delivered once it had shown a while", -150, NoticeKeys::kSettleMs + 200, false},
    {"pressed just after it showed, its copy delivered a second later", 60, 1060, false},
    {"pressed once it had shown a while, its copy delivered at once", NoticeKeys::kSettleMs + 100, NoticeKeys::kSettleMs + 100, true},
};

// Under a screen reader the keys reach the application as the bridge's copies, with no time of
// their own, once the screen reader has answered: each is still judged by when it was pressed. A
// Return pressed before the notice showed or within its first half second answers nothing however
// late its copy comes; one pressed once it has shown a while answers it, as does a fresh press
// after those that did not.
TEST(NoticeRule, UnderAScreenReaderAKeyIsJudgedByItsOwnTime) {
    for (Kind kind : {Kind::alert, Kind::popup}) {
        for (const BridgeCase& c : kBridgeCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::alert ? " (alert)" : " (popup)"));
            FakeScheduler clock;
            QWidget screen;
            screen.resize(600, 400);
            auto* under = new QPushButton(QStringLiteral("Send"), &screen);
            under->setAutoDefault(true);
            screen.show();
            screen.activateWindow();
            QApplication::setActiveWindow(&screen);
            under->setFocus();
            int sent = 0;
            QObject::connect(under, &QPushButton::clicked, &screen, [&sent] { ++sent; });
            KeyTimes keyClock;
            QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
            ASSERT_NE(keyClock.stamp, 0u);
            ScreenReaderBridge bridge;
            auto pass = [&clock](qint64 ms) {
                if (ms <= 0) return;
                clock.advance(std::chrono::milliseconds(ms));
                QThread::msleep(static_cast<unsigned long>(ms));
            };
            auto pressReturn = [&] {
                deliverWindowSystemKey(keyboardWindow(screen), QEvent::KeyPress, Qt::Key_Return, keyClock.now(), kReturnCode);
                deliverWindowSystemKey(keyboardWindow(screen), QEvent::KeyRelease, Qt::Key_Return, keyClock.now(), kReturnCode);
            };
            int answers = 0;
            QPointer<QWidget> notice;
            if (c.pressedMs < 0) {
                pressReturn();
                pass(-c.pressedMs);
            }
            notice = openNotice(kind, &screen, QStringLiteral("You’re logged in on another device."), answers);
            ASSERT_TRUE(notice && NoticeKeys::isNotice(notice));
            if (c.pressedMs >= 0) {
                pass(c.pressedMs);
                pressReturn();
            }
            pass(c.answeredMs - std::max<qint64>(c.pressedMs, 0));
            ASSERT_EQ(bridge.waiting(), 2) << "the bridge did not take the key";
            bridge.answer();
            TestUtil::processEvents();
            EXPECT_EQ(answers, c.answers ? 1 : 0);
            EXPECT_EQ(sent, 0) << "the screen under the notice took a key";
            if (notice && notice->isVisible()) {
                pass(50);
                pressReturn();
                bridge.answer();
                TestUtil::processEvents();
                EXPECT_EQ(answers, 1) << "a fresh press once it had shown a while";
            }
            // The screen reader's Press works whenever it comes.
            if (!c.answers) {
                int reopened = 0;
                QPointer<QWidget> again = openNotice(kind, &screen, QStringLiteral("Update failed"), reopened);
                QWidget* pressable = again && again->focusWidget() ? again->focusWidget() : again.data();
                QAccessibleInterface* button = QAccessible::queryAccessibleInterface(pressable);
                ASSERT_TRUE(button && button->actionInterface());
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                TestUtil::waitUntil([&reopened] { return reopened > 0; });
                EXPECT_EQ(reopened, 1) << "the screen reader's Press on a fresh notice";
            }
            clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// How the window system repeats a key held down, as Qt delivers it.
enum class Repeats {
    marked,      // presses Qt marks as repeats
    pairs,       // a release and a press of one X time, unmarked (Qt read the release before the press came)
    pairsWrapping,  // the same, the X server's clock wrapping past zero meanwhile
};
struct HeldCase {
    const char* name;
    Repeats repeats;
    bool bridge;  // a screen reader's bridge copies the keys
};
const HeldCase kHeldCases[] = {
    {"repeats marked", Repeats::marked, false},
    {"a release and a press of one time", Repeats::pairs, false},
    {"a release and a press of one time, under the screen reader's bridge", Repeats::pairs, true},
    {"a release and a press of one time, the X clock wrapping", Repeats::pairsWrapping, false},
};

// A key held down as the notice shows: its repeats answer nothing, neither the notice once it has
// shown its half second nor, once the notice has gone, the control the keyboard went back to; let
// go and pressed again, it answers. However the window system's repeats come.
TEST(NoticeRule, AKeyHeldFromBeforeTheNoticeAnswersNothingUntilPressedAgain) {
    for (Kind kind : {Kind::alert, Kind::popup}) {
        for (const HeldCase& c : kHeldCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::alert ? " (alert)" : " (popup)"));
            FakeScheduler clock;
            QWidget screen;
            screen.resize(600, 400);
            // Return commits on "Confirm" and opens "Log in" on that button.
            auto* confirm = new QPushButton(QStringLiteral("Confirm"), &screen);
            auto* login = new QPushButton(QStringLiteral("Log in"), &screen);
            login->move(0, 60);
            for (QPushButton* b : {confirm, login}) b->setAutoDefault(true);
            screen.show();
            screen.activateWindow();
            QApplication::setActiveWindow(&screen);
            int commits = 0;
            int logins = 0;
            QObject::connect(confirm, &QPushButton::clicked, &screen, [&commits] { ++commits; });
            QObject::connect(login, &QPushButton::clicked, &screen, [&logins] { ++logins; });
            KeyTimes keyClock;
            QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
            ASSERT_NE(keyClock.stamp, 0u);
            // The X server's clock a second short of wrapping: it wraps while the key is held.
            if (c.repeats == Repeats::pairsWrapping) keyClock.restartAt(screen.windowHandle(), 0x1'0000'0000ull - 1000);
            std::optional<ScreenReaderBridge> bridge;
            if (c.bridge) bridge.emplace();
            // Return as the window system delivers it to where the keyboard is, copied by the bridge
            // and delivered once the screen reader has answered.
            auto key = [&](QEvent::Type type, bool repeat, quint64 at) {
                deliverWindowSystemKey(keyboardWindow(screen), type, Qt::Key_Return, at, kReturnCode, repeat);
                if (bridge) bridge->answer();
                TestUtil::processEvents();
            };
            auto repeatOnce = [&] {
                const quint64 at = keyClock.now();
                if (c.repeats == Repeats::marked) {
                    key(QEvent::KeyRelease, true, at);
                    key(QEvent::KeyPress, true, at);
                } else {
                    key(QEvent::KeyRelease, false, at);
                    key(QEvent::KeyPress, false, at);
                }
            };
            // Return goes down on Confirm, which commits; the session's end answers with a notice
            // while the key is still held.
            confirm->setFocus();
            key(QEvent::KeyPress, false, keyClock.now());
            ASSERT_EQ(commits, 1);
            int answers = 0;
            QPointer<QWidget> notice;
            QMetaObject::invokeMethod(&screen, [&] { notice = openNotice(kind, &screen, QStringLiteral("You’re logged in on another device."), answers); },
                                      Qt::QueuedConnection);
            TestUtil::processEvents();
            ASSERT_TRUE(notice && notice->isVisible());
            ASSERT_TRUE(NoticeKeys::isNotice(notice));
            // The window system repeats the held key past the notice's half second, on both clocks.
            for (int i = 0; i < 3; ++i) {
                clock.advance(std::chrono::milliseconds(NoticeKeys::kSettleMs / 2));
                QThread::msleep(NoticeKeys::kSettleMs / 2);
                repeatOnce();
            }
            EXPECT_EQ(answers, 0) << "the held key's repeats answered the notice";
            EXPECT_TRUE(notice && notice->isVisible());
            EXPECT_EQ(commits, 1);
            // The notice goes (answered by the pointer); the keyboard is on "Log in" and the key is
            // still held.
            if (notice) {
                if (kind == Kind::alert) static_cast<CustomAlertViewController*>(notice.data())->reject();
                else ViewPopup::hide(notice);
            }
            clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            login->setFocus();
            for (int i = 0; i < 3; ++i) {
                QThread::msleep(30);
                repeatOnce();
            }
            QThread::msleep(30);
            key(QEvent::KeyRelease, false, keyClock.now());
            EXPECT_EQ(logins, 0) << "the held key's repeats went on to press what the keyboard came to";
            EXPECT_EQ(commits, 1);
            // Let go and pressed again, it answers.
            QThread::msleep(30);
            key(QEvent::KeyPress, false, keyClock.now());
            QThread::msleep(30);
            key(QEvent::KeyRelease, false, keyClock.now());
            EXPECT_EQ(logins, 1) << "a fresh press after the release did not answer";
            if (c.repeats == Repeats::pairsWrapping) keyClock.backToTestKeys(screen.windowHandle());
        }
    }
}

// A notice with a deliberate press, the X server's clock far off or wrapping: one press answers it.
TEST(NoticeRule, OnePressAnswersANoticeWhereverTheXClockStands) {
    for (const quint64 base : {quint64(0x1'0000'0000ull - 300), quint64(0x7FFF'0000ull)}) {
        SCOPED_TRACE(base);
        FakeScheduler clock;
        QWidget screen;
        screen.resize(600, 400);
        screen.show();
        screen.activateWindow();
        QApplication::setActiveWindow(&screen);
        KeyTimes keyClock;
        keyClock.restartAt(screen.windowHandle(), base);
        int answers = 0;
        QPointer<QWidget> notice = openNotice(Kind::alert, &screen, QStringLiteral("Update failed"), answers);
        ASSERT_TRUE(notice && NoticeKeys::isNotice(notice));
        clock.advance(std::chrono::milliseconds(NoticeKeys::kSettleMs + 100));
        QThread::msleep(NoticeKeys::kSettleMs + 100);
        const quint64 at = keyClock.now();
        deliverWindowSystemKey(keyboardWindow(screen), QEvent::KeyPress, Qt::Key_Return, at, kReturnCode);
        deliverWindowSystemKey(keyboardWindow(screen), QEvent::KeyRelease, Qt::Key_Return, keyClock.now(), kReturnCode);
        TestUtil::processEvents();
        EXPECT_EQ(answers, 1);
        keyClock.backToTestKeys(screen.windowHandle());
        clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A control back from waiting (its request answered after the application was stopped a while)
// takes only the keys pressed after it came back: the Returns pressed during the stall, delivered
// once the answer has been read, press it no more; a Return pressed since does.
TEST(NoticeRule, AControlBackFromWaitingTakesOnlyKeysPressedSince) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(600, 400);
    auto* confirm = new QPushButton(QStringLiteral("Confirm"), &screen);
    confirm->setAutoDefault(true);
    screen.show();
    screen.activateWindow();
    QApplication::setActiveWindow(&screen);
    confirm->setFocus();
    int sent = 0;
    QObject::connect(confirm, &QPushButton::clicked, &screen, [&sent, confirm] {
        ++sent;
        RefusingButton::startWaiting(confirm);
    });
    KeyTimes keyClock;
    QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
    ASSERT_NE(keyClock.stamp, 0u);
    QTest::keyClick(confirm, Qt::Key_Return);
    ASSERT_EQ(sent, 1);
    ASSERT_FALSE(RefusingButton::takesPresses(confirm));
    // Stopped a while: two Returns are pressed meanwhile and wait to be delivered behind the answer.
    const quint64 stalledFrom = keyClock.now();
    QMetaObject::invokeMethod(&screen, [confirm] { RefusingButton::setRefusing(confirm, false); }, Qt::QueuedConnection);
    queueKey(confirm, Qt::Key_Return, stalledFrom + 100);
    queueKey(confirm, Qt::Key_Return, stalledFrom + 300);
    QThread::msleep(600);
    TestUtil::processEvents();
    ASSERT_TRUE(RefusingButton::takesPresses(confirm)) << "the answer did not come back";
    EXPECT_EQ(sent, 1) << "a Return pressed while it waited pressed it again";
    QThread::msleep(20);
    queueKey(confirm, Qt::Key_Return, keyClock.now());
    TestUtil::processEvents();
    EXPECT_EQ(sent, 2) << "a Return pressed since it came back did not press it";
}

// The same under a screen reader: the Returns of the stall reach the application as the bridge's
// copies, with no time, once the answer has been read; they press it no more. The request goes once.
TEST(NoticeRule, UnderAScreenReaderAControlBackFromWaitingTakesOnlyKeysPressedSince) {
    FakeScheduler clock;
    QWidget screen;
    screen.resize(600, 400);
    auto* confirm = new QPushButton(QStringLiteral("Confirm"), &screen);
    confirm->setAutoDefault(true);
    screen.show();
    screen.activateWindow();
    QApplication::setActiveWindow(&screen);
    confirm->setFocus();
    int sent = 0;
    QObject::connect(confirm, &QPushButton::clicked, &screen, [&sent, confirm] {
        ++sent;
        RefusingButton::startWaiting(confirm);
    });
    KeyTimes keyClock;
    QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
    ASSERT_NE(keyClock.stamp, 0u);
    ScreenReaderBridge bridge;
    auto pressReturn = [&](quint64 at) {
        deliverWindowSystemKey(screen.windowHandle(), QEvent::KeyPress, Qt::Key_Return, at, kReturnCode);
        deliverWindowSystemKey(screen.windowHandle(), QEvent::KeyRelease, Qt::Key_Return, std::min(at + 40, keyClock.now()), kReturnCode);
    };
    pressReturn(keyClock.now());
    bridge.answer();
    TestUtil::processEvents();
    ASSERT_EQ(sent, 1);
    ASSERT_FALSE(RefusingButton::takesPresses(confirm));
    // Stopped a while, two Returns pressed meanwhile: once it runs again, the window system delivers
    // them and the bridge takes them, the error answer is read and brings Confirm back, then the
    // screen reader answers and their copies come.
    const quint64 stalledFrom = keyClock.now();
    QThread::msleep(600);
    pressReturn(stalledFrom + 100);
    pressReturn(stalledFrom + 300);
    RefusingButton::setRefusing(confirm, false);
    ASSERT_TRUE(RefusingButton::takesPresses(confirm));
    ASSERT_EQ(bridge.waiting(), 4);
    bridge.answer();
    TestUtil::processEvents();
    EXPECT_EQ(sent, 1) << "a Return pressed while it waited pressed it again";
    QThread::msleep(20);
    pressReturn(keyClock.now());
    bridge.answer();
    TestUtil::processEvents();
    EXPECT_EQ(sent, 2) << "a Return pressed since it came back did not press it";
}

// Return held from before the control went waiting: once it is back, the key's repeats press it
// not, however the window system's repeats come; let go and pressed again, it presses it.
TEST(NoticeRule, AControlBackFromWaitingTakesNoRepeatOfAKeyHeldFromBefore) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "repeats marked" : "a release and a press of one time");
        FakeScheduler clock;
        QWidget screen;
        screen.resize(600, 400);
        auto* confirm = new QPushButton(QStringLiteral("Confirm"), &screen);
        confirm->setAutoDefault(true);
        screen.show();
        screen.activateWindow();
        QApplication::setActiveWindow(&screen);
        confirm->setFocus();
        int sent = 0;
        QObject::connect(confirm, &QPushButton::clicked, &screen, [&sent, confirm] {
            ++sent;
            RefusingButton::startWaiting(confirm);
        });
        KeyTimes keyClock;
        QTest::keyClick(screen.windowHandle(), Qt::Key_Shift);
        ASSERT_NE(keyClock.stamp, 0u);
        auto key = [&](QEvent::Type type, bool repeat, quint64 at) {
            deliverWindowSystemKey(screen.windowHandle(), type, Qt::Key_Return, at, kReturnCode, repeat);
            TestUtil::processEvents();
        };
        key(QEvent::KeyPress, false, keyClock.now());
        ASSERT_EQ(sent, 1);
        QThread::msleep(50);
        RefusingButton::setRefusing(confirm, false);
        ASSERT_TRUE(RefusingButton::takesPresses(confirm));
        for (int i = 0; i < 3; ++i) {
            QThread::msleep(30);
            const quint64 at = keyClock.now();
            key(QEvent::KeyRelease, marked, at);
            key(QEvent::KeyPress, marked, at);
        }
        EXPECT_EQ(sent, 1) << "the held key's repeats pressed it again";
        QThread::msleep(30);
        key(QEvent::KeyRelease, false, keyClock.now());
        QThread::msleep(30);
        key(QEvent::KeyPress, false, keyClock.now());
        key(QEvent::KeyRelease, false, keyClock.now());
        EXPECT_EQ(sent, 2) << "a fresh press did not press it";
    }
}

}  // namespace
