#include "common/View/MaskView.h"
#include "common/View/WindowButtons.h"
#include "common/ViewController/PlainViewControllerPopup.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A window whose content holds a page (the presenter) that does not fill it, with a button below
// where the popups go.
struct PlainPopupFixture : ::testing::Test {
    QMainWindow window;
    QWidget* content = nullptr;
    QWidget* page = nullptr;
    QPushButton* below = nullptr;
    int belowClicks = 0;

    void SetUp() override {
        window.resize(800, 600);
        content = new QWidget;
        window.setCentralWidget(content);
        page = new QWidget(content);
        page->setGeometry(200, 0, 600, 600);
        below = new QPushButton(QStringLiteral("below"), page);
        below->setGeometry(0, 0, 600, 600);
        QObject::connect(below, &QPushButton::clicked, &window, [this] { ++belowClicks; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void clickBelow() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, below->mapTo(&window, QPoint(5, 5)));
        TestUtil::processEvents();
    }
    static void deliverDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Where a child of `size` must sit on its mask: centred on the window's frame.
    QRect centredOnFrame(QSize size) const {
        const QSize frame = window.frameGeometry().size();
        return QRect(QPoint(int((frame.width() - size.width()) * 0.5), int((frame.height() - size.height()) * 0.5)), size);
    }
};
}

TEST_F(PlainPopupFixture, TwoStackedPopupsShowOverThePresenterAndGoOneByOne) {
    auto* first = new QWidget;
    first->resize(300, 200);
    PlainViewControllerPopup::presentAsPopupViewController(page, first, QSize(0, 0));
    MaskView* firstMask = PlainViewControllerPopup::maskOf(first);
    ASSERT_NE(firstMask, nullptr);
    // Over the presenting page, as large as the window's content, dimmed at once.
    EXPECT_EQ(firstMask->parentWidget(), page);
    EXPECT_EQ(firstMask->size(), content->size());
    EXPECT_EQ(firstMask->dimColor(), QColor(0, 0, 0, 128));
    EXPECT_EQ(first->geometry(), centredOnFrame(QSize(300, 200)));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(WindowButtons::isEnabled(&window));

    // A second popup of the same class stacks a second mask over the first.
    auto* second = new QWidget;
    PlainViewControllerPopup::presentAsPopupViewController(page, second, QSize(240, 120));
    MaskView* secondMask = PlainViewControllerPopup::maskOf(second);
    ASSERT_NE(secondMask, nullptr);
    EXPECT_NE(secondMask, firstMask);
    EXPECT_EQ(secondMask->parentWidget(), page);
    EXPECT_EQ(page->children().indexOf(secondMask), page->children().size() - 1);  // on top
    EXPECT_EQ(second->geometry(), centredOnFrame(QSize(240, 120)));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(WindowButtons::isEnabled(&window));
    clickBelow();
    EXPECT_EQ(belowClicks, 0);

    // The second dismisses itself: only its own mask goes.
    QPointer<QWidget> weakSecond(second);
    QPointer<MaskView> weakSecondMask(secondMask);
    PlainViewControllerPopup::dismissPopupViewController(second);
    deliverDeletes();
    EXPECT_FALSE(weakSecond);
    EXPECT_FALSE(weakSecondMask);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(PlainViewControllerPopup::maskOf(first), firstMask);
    clickBelow();
    EXPECT_EQ(belowClicks, 0);

    // The page dismisses the first: nothing is left over the page.
    QPointer<QWidget> weakFirst(first);
    QPointer<MaskView> weakFirstMask(firstMask);
    PlainViewControllerPopup::dismissPopupViewController(page, first);
    deliverDeletes();
    EXPECT_FALSE(weakFirst);
    EXPECT_FALSE(weakFirstMask);
    clickBelow();
    EXPECT_EQ(belowClicks, 1);
}

TEST_F(PlainPopupFixture, ASizeIsUsedAsGivenUnlessBothSidesAreZero) {
    const struct {
        QSize given;
        QSize shown;
    } cases[] = {
        {QSize(0, 0), QSize(150, 90)},     // the child's own size
        {QSize(0, 120), QSize(0, 120)},    // only width zero: as given
        {QSize(320, 0), QSize(320, 0)},
        {QSize(320, 120), QSize(320, 120)},
    };
    for (const auto& c : cases) {
        auto* child = new QWidget;
        child->resize(150, 90);
        PlainViewControllerPopup::presentAsPopupViewController(page, child, c.given);
        EXPECT_EQ(child->geometry(), centredOnFrame(c.shown)) << c.given.width() << "x" << c.given.height();
        PlainViewControllerPopup::dismissPopupViewController(page, child);
        deliverDeletes();
    }
}

TEST_F(PlainPopupFixture, DismissingWhatWasNotPresentedLeavesItAlone) {
    auto* loose = new QWidget(page);
    PlainViewControllerPopup::dismissPopupViewController(loose);
    deliverDeletes();
    EXPECT_EQ(loose->parentWidget(), page);
    EXPECT_EQ(page->findChildren<MaskView*>().size(), 0);
}

TEST(PlainPopup, NothingWithoutAShownWindow) {
    QWidget hiddenPresenter;
    QWidget child;
    PlainViewControllerPopup::presentAsPopupViewController(&hiddenPresenter, &child, QSize(100, 100));
    EXPECT_EQ(child.parentWidget(), nullptr);
    EXPECT_TRUE(hiddenPresenter.findChildren<MaskView*>().isEmpty());
}
