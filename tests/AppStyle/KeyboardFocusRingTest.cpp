// The keyboard and its ring when the control they are on goes away: the control hidden alone, or
// with the card it lies in while the ring is drawn on that card. The window hides the card's
// controls one after another; the keyboard lands on the title of what is left (the card's, else the
// window's), where Return and Space start nothing, and comes back with the control, its ring with
// it. Keys go through the window system, as a user's do.
#include "AppStyle/ButtonLook.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/KeyboardUse.h"
#include "support/KeyTimes.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A window with a button, a card of two buttons and a button below it. The card is larger than its
// buttons, so the ring round a button of the card is drawn on the card.
struct CardWindow {
    CardWindow() {
        window.resize(320, 260);
        before = button(&window, QStringLiteral("Before"), {10, 10});
        card = new QWidget(&window);
        card->setGeometry(10, 60, 260, 120);
        title = new QLabel(QStringLiteral("Window"), &window);
        title->setGeometry(180, 10, 100, 20);
        cardTitle = new QLabel(QStringLiteral("Card"), card);
        cardTitle->setGeometry(170, 4, 80, 20);
        inCard = button(card, QStringLiteral("In the card"), {20, 20});
        alsoInCard = button(card, QStringLiteral("Also in the card"), {20, 70});
        after = button(&window, QStringLiteral("After"), {10, 210});
        window.show();
        window.activateWindow();
    }
    static QPushButton* button(QWidget* parent, const QString& text, QPoint at) {
        auto* b = new QPushButton(text, parent);
        b->setGeometry(QRect(at, QSize(140, 30)));
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    }
    void press(Qt::Key key) {
        QTest::keyClick(window.windowHandle(), key);
        TestUtil::processEvents();
    }
    // The ring views shown in the window.
    QList<QWidget*> ringsDrawn() const {
        QList<QWidget*> shown;
        for (QWidget* ring : window.findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"))) {
            if (ring->isVisible()) shown << ring;
        }
        return shown;
    }
    QRect inWindow(const QWidget* w) const { return {w->mapTo(&window, QPoint(0, 0)), w->size()}; }

    QWidget window;
    QPushButton* before = nullptr;
    QWidget* card = nullptr;
    QPushButton* inCard = nullptr;
    QPushButton* alsoInCard = nullptr;
    QPushButton* after = nullptr;
    QLabel* title = nullptr;
    QLabel* cardTitle = nullptr;
};

class KeyboardGoingAway : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        KeyboardFocusRing::install();
        KeyboardUse::install();
    }
    // The keyboard is on `control` with the ring drawn round it, and on no other control.
    static void expectRingedAt(const CardWindow& w, QWidget* control) {
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_EQ(KeyboardFocusRing::ringedControl(), control);
        const QList<QWidget*> rings = w.ringsDrawn();
        ASSERT_EQ(rings.size(), 1) << "not one ring drawn";
        const QRect ring = w.inWindow(rings.first());
        const QRect at = w.inWindow(control);
        EXPECT_TRUE(ring.contains(at) && at.adjusted(-6, -6, 6, 6).contains(ring)) << "the ring is away from the control";
    }
};

TEST_F(KeyboardGoingAway, TheKeyboardAndItsRingMoveOnAndComeBack) {
    const struct {
        const char* what;
        std::function<QWidget*(CardWindow&)> goesAway;
        std::function<QWidget*(CardWindow&)> takesOver;
    } cases[] = {
        // The ring lies on the card among the controls the window hides.
        {"its card hides", [](CardWindow& w) -> QWidget* { return w.card; }, [](CardWindow& w) -> QWidget* { return w.title; }},
        {"it hides alone", [](CardWindow& w) -> QWidget* { return w.inCard; }, [](CardWindow& w) -> QWidget* { return w.cardTitle; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = std::make_unique<CardWindow>();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w->window));
        w->before->setFocus(Qt::TabFocusReason);
        w->press(Qt::Key_Tab);
        expectRingedAt(*w, w->inCard);
        ASSERT_EQ(w->ringsDrawn().first()->parentWidget(), w->card);

        QWidget* gone = c.goesAway(*w);
        QWidget* standIn = c.takesOver(*w);
        int clicks = 0;
        for (QPushButton* b : w->window.findChildren<QPushButton*>()) QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
        gone->hide();
        TestUtil::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), standIn);
        w->press(Qt::Key_Return);
        w->press(Qt::Key_Space);
        EXPECT_EQ(clicks, 0) << "a key pressed where the keyboard landed pressed a button";
        EXPECT_EQ(QApplication::focusWidget(), standIn);
        // Shown again before the user moved on: the control takes the keyboard back.
        gone->show();
        TestUtil::processEvents();
        expectRingedAt(*w, w->inCard);

        // Gone again, the keys go on from the control that took over, which keeps them.
        gone->hide();
        TestUtil::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), standIn);
        QWidget* next = standIn->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()) next = next->nextInFocusChain();
        w->press(Qt::Key_Tab);
        expectRingedAt(*w, next);
        gone->show();
        TestUtil::processEvents();
        expectRingedAt(*w, next);
    }
}

}  // namespace

// ------------------------------------------------------------------ the first key on a window's only stop

enum class StopKind { plainButton, drawsOwnRing };

// A button that draws its face and its own keyboard ring, as the application's buttons do.
class RingedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ButtonLook::paintFace(painter, this, QRectF(rect()), 4, QColor(0x4A, 0x4A, 0x4A));
    }
};
struct FirstKeyCase {
    const char* name;
    StopKind stop;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A second stop beside it: Tab then moves on, and the ring with it.
    bool secondStop;
};

class FirstKey : public KeyboardGoingAway, public ::testing::WithParamInterface<FirstKeyCase> {};

// A window hands its first control the keyboard as it shows, without a ring. The first Tab or
// Backtab shows where the keyboard is, also when that control is the window's only stop and the key
// leaves the keyboard where it is, and also on a control that draws its own ring. Before a key, and
// after a click, no ring shows.
TEST_P(FirstKey, TheFirstTabShowsWhereTheKeyboardIs) {
    const FirstKeyCase& c = GetParam();
    QWidget window;
    window.resize(320, 160);
    QPushButton* only = nullptr;
    if (c.stop == StopKind::drawsOwnRing) {
        auto* own = new RingedButton(QStringLiteral("Only"), &window);
        ButtonLook::takeFocusFromKeyboardOnly(own);
        only = own;
    } else {
        only = new QPushButton(QStringLiteral("Only"), &window);
        only->setFocusPolicy(Qt::StrongFocus);
    }
    only->setGeometry(20, 20, 140, 30);
    QPushButton* second = nullptr;
    if (c.secondStop) second = CardWindow::button(&window, QStringLiteral("Second"), {20, 80});
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto ringShown = [&](QWidget* control) {
        if (control->hasFocus() && KeyboardFocusRing::ringedControl() == control) return true;
        auto* button = qobject_cast<QAbstractButton*>(control);
        return button && ButtonLook::hasKeyboardFocus(button);
    };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
        TestUtil::processEvents();
    };

    // Handed the keyboard as a window that shows hands it, then clicked: no ring either way.
    only->setFocus(Qt::MouseFocusReason);
    TestUtil::processEvents();
    EXPECT_FALSE(ringShown(only)) << "a ring before any key";
    const QImage unringed = window.grab().toImage();
    QTest::mouseClick(only, Qt::LeftButton);
    TestUtil::processEvents();
    EXPECT_FALSE(ringShown(only)) << "a ring after a click";
    if (second) {
        EXPECT_FALSE(ringShown(second)) << "a ring after a click";
    }

    press(c.key, c.modifiers);
    QWidget* expected = second ? static_cast<QWidget*>(second) : only;
    ASSERT_EQ(QApplication::focusWidget(), expected);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return ringShown(expected); })) << "the key shows no ring";
    EXPECT_NE(window.grab().toImage(), unringed) << "the key changed no pixel";
    if (!second) {
        // The next key keeps it shown.
        press(c.key, c.modifiers);
        EXPECT_TRUE(ringShown(only));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, FirstKey,
                         ::testing::Values(FirstKeyCase{"plainTab", StopKind::plainButton, Qt::Key_Tab, Qt::NoModifier, false},
                                           FirstKeyCase{"plainBacktab", StopKind::plainButton, Qt::Key_Backtab, Qt::ShiftModifier, false},
                                           FirstKeyCase{"ownRingTab", StopKind::drawsOwnRing, Qt::Key_Tab, Qt::NoModifier, false},
                                           FirstKeyCase{"ownRingShiftTab", StopKind::drawsOwnRing, Qt::Key_Tab, Qt::ShiftModifier, false},
                                           FirstKeyCase{"ownRingBacktab", StopKind::drawsOwnRing, Qt::Key_Backtab, Qt::ShiftModifier, false},
                                           FirstKeyCase{"ownRingTabMovesOn", StopKind::drawsOwnRing, Qt::Key_Tab, Qt::NoModifier, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Return held on a button presses it once, however the window system's repeats come: marked by Qt,
// or a release and a press of one X time delivered unmarked; a screen reader's bridge copying the
// keys changes nothing. Let go and pressed again, it presses it again.
TEST_F(KeyboardGoingAway, ReturnHeldOnAButtonPressesItOnce) {
    const struct {
        const char* what;
        bool marked;
        bool bridge;
    } cases[] = {
        {"repeats marked", true, false},
        {"a release and a press of one time", false, false},
        {"a release and a press of one time, under the screen reader's bridge", false, true},
    };
    constexpr quint32 kReturnCode = 36;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardWindow w;
        QApplication::setActiveWindow(&w.window);
        w.before->setFocus(Qt::TabFocusReason);
        int presses = 0;
        QObject::connect(w.before, &QPushButton::clicked, &w.window, [&presses] { ++presses; });
        KeyTimes keyClock;
        w.press(Qt::Key_Shift);
        ASSERT_NE(keyClock.stamp, 0u);
        std::optional<ScreenReaderBridge> bridge;
        if (c.bridge) bridge.emplace();
        auto key = [&](QEvent::Type type, bool repeat, quint64 at) {
            deliverWindowSystemKey(w.window.windowHandle(), type, Qt::Key_Return, at, kReturnCode, repeat);
            if (bridge) bridge->answer();
            TestUtil::processEvents();
        };
        // A fresh press, a while after the last key of the case before (a press of the very time of
        // the release before it is a repeat).
        QThread::msleep(30);
        key(QEvent::KeyPress, false, keyClock.now());
        EXPECT_EQ(presses, 1);
        for (int i = 0; i < 3; ++i) {
            QThread::msleep(30);
            const quint64 at = keyClock.now();
            key(QEvent::KeyRelease, c.marked, at);
            key(QEvent::KeyPress, c.marked, at);
        }
        EXPECT_EQ(presses, 1) << "the held key's repeats pressed it again";
        QThread::msleep(30);
        key(QEvent::KeyRelease, false, keyClock.now());
        QThread::msleep(30);
        key(QEvent::KeyPress, false, keyClock.now());
        key(QEvent::KeyRelease, false, keyClock.now());
        EXPECT_EQ(presses, 2) << "a fresh press did not press it";
    }
}

}  // namespace
