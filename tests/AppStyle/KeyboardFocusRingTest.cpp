// The keyboard and its ring when the control they are on goes away: the control hidden alone, or
// with the card it lies in while the ring is drawn on that card. The window hides the card's
// controls one after another; the keyboard moves on, the ring follows it, and both come back with
// the control. Keys go through the window system, as a user's do.
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/KeyboardUse.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A window with a button, a card of two buttons and a button below it. The card is larger than its
// buttons, so the ring round a button of the card is drawn on the card.
struct CardWindow {
    CardWindow() {
        window.resize(320, 260);
        before = button(&window, QStringLiteral("Before"), {10, 10});
        card = new QWidget(&window);
        card->setGeometry(10, 60, 260, 120);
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
        {"its card hides", [](CardWindow& w) -> QWidget* { return w.card; }, [](CardWindow& w) -> QWidget* { return w.after; }},
        {"it hides alone", [](CardWindow& w) -> QWidget* { return w.inCard; }, [](CardWindow& w) -> QWidget* { return w.alsoInCard; }},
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
        gone->hide();
        TestUtil::processEvents();
        expectRingedAt(*w, standIn);
        // Shown again before the user moved on: the control takes the keyboard back.
        gone->show();
        TestUtil::processEvents();
        expectRingedAt(*w, w->inCard);

        // Gone again, the keys go on from the control that took over, which keeps them.
        gone->hide();
        TestUtil::processEvents();
        expectRingedAt(*w, standIn);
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
