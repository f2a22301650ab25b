// The keyboard round a mask: what it covers never keeps the keyboard, and when the mask goes the
// keyboard goes back to the control the popup was opened from where it was left by its way out
// (Escape), else it lands where Return starts nothing (the window's title), unless the application
// has put it somewhere else meanwhile.
#include "Extensions/ViewControllerPopup.h"
#include "common/View/MaskView.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

enum class Meanwhile { leftByEscape, closedByItsWork, applicationMovesTheKeyboard };

struct HideCase {
    const char* name;
    Meanwhile meanwhile;
};

class MaskFocusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        opener = new QPushButton(QStringLiteral("Open"), &window);
        opener->setGeometry(10, 10, 100, 30);
        other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(10, 50, 100, 30);
        title = new QLabel(QStringLiteral("Devices"), &window);
        title->setGeometry(200, 10, 100, 20);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), opener);
    }

    // The keyboard is on the popup's mask or a control on it.
    bool onPopup() const {
        MaskView* mask = popup ? ViewControllerPopup::maskOf(popup) : nullptr;
        QWidget* focus = QApplication::focusWidget();
        return mask && focus && (focus == mask || mask->isAncestorOf(focus));
    }

    // A popup with one button, presented over the window; the keyboard is on it once it is up.
    void present() {
        popup = new QWidget;
        popup->resize(300, 200);
        (new QPushButton(QStringLiteral("Inside"), popup))->setGeometry(10, 10, 100, 30);
        EXPECT_TRUE(ViewControllerPopup::presentAsPopupViewController(&window, popup));
        EXPECT_TRUE(QTest::qWaitFor([this] { return onPopup(); }, TestUtil::kPatienceMs));
    }

    FakeScheduler clock;
    QWidget window;
    QPushButton* opener = nullptr;
    QPushButton* other = nullptr;
    QLabel* title = nullptr;
    QPointer<QWidget> popup;
};

class MaskFocus : public MaskFocusFixture, public ::testing::WithParamInterface<HideCase> {};

TEST_P(MaskFocus, TheKeyboardGoesBackToTheOpenerOnlyIfNothingElseTookIt) {
    present();
    const Meanwhile meanwhile = GetParam().meanwhile;
    if (meanwhile == Meanwhile::leftByEscape) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ViewControllerPopup::dismissPopupViewController(popup);
    if (meanwhile == Meanwhile::applicationMovesTheKeyboard) other->setFocus(Qt::OtherFocusReason);
    TestUtil::processEvents();
    QWidget* expected = meanwhile == Meanwhile::leftByEscape      ? static_cast<QWidget*>(opener)
                        : meanwhile == Meanwhile::closedByItsWork ? static_cast<QWidget*>(title)
                                                                  : other;
    EXPECT_TRUE(QTest::qWaitFor([expected] { return QApplication::focusWidget() == expected; }, TestUtil::kPatienceMs))
        << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    TestUtil::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), expected);
}

INSTANTIATE_TEST_SUITE_P(Hide, MaskFocus,
                         ::testing::Values(HideCase{"left_by_escape", Meanwhile::leftByEscape},
                                           HideCase{"closed_by_its_work", Meanwhile::closedByItsWork},
                                           HideCase{"application_moves_it", Meanwhile::applicationMovesTheKeyboard}),
                         [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

// A control under the mask given the keyboard does not keep it: it goes back onto the popup.
TEST_F(MaskFocusFixture, ACoveredControlGivenTheKeyboardLosesItToThePopup) {
    present();
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([this] { return onPopup(); }, TestUtil::kPatienceMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ViewControllerPopup::dismissPopupViewController(popup);
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == opener; }, TestUtil::kPatienceMs));
}

}  // namespace
