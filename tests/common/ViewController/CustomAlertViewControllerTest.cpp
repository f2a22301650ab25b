/*
 * Drives two alert dialogs the way a user would, with mouse clicks, key presses and window closes,
 * and checks their layout numbers, which callback runs and how often. The first kind opens through
 * a static show call over a shown parent window; it is held in a QPointer, so the tests can tell
 * when it has been deleted. The second kind lives on the test's stack and is shown and dismissed
 * directly. Tests that depend on elapsed time create a FakeScheduler before opening the alert and
 * advance it by hand instead of sleeping.
 */
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/PicTextAlertController.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/TextMeasure.h"
#include "support/FakeScheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <optional>
#include <vector>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// The parent window has to be shown before an alert opens over it, so SetUp does that for the
// tests. GoogleTest builds a new fixture for each test, so hiding or covering the window in one
// test does not reach the next.
struct AlertFixture : ::testing::Test {
    QWidget screen;
    void SetUp() override {
        screen.resize(600, 400);
        screen.show();
    }
};
}

// Without a title or a confirm title the alert falls back to a single button reading Close, and
// that button is 206 wide. With two buttons, as in the next test, each is 100 wide.
TEST_F(AlertFixture, TipsOnlyGivesOneWideCloseButtonAndNoTitleRow) {
    CustomAlertViewController::Content content;
    content.title.reset();
    content.tips = QStringLiteral("You have reached the maximum number of wireless adapters.");
    QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->iconTop(), 20);
    EXPECT_EQ(alert->titleLabelTop(), -15);
    EXPECT_EQ(alert->tipsLabelTop(), 8);
    // isVisibleTo asks whether the button would show once the alert is shown, so it reports the
    // button's own hidden state and does not depend on whether the window is on screen.
    EXPECT_FALSE(alert->confirmBtn()->isVisibleTo(alert));
    EXPECT_TRUE(alert->cancelBtn()->isVisibleTo(alert));
    EXPECT_EQ(alert->cancelBtnWidth(), 206);
    EXPECT_EQ(alert->cancelBtn()->width(), 206);
    EXPECT_EQ(alert->cancelBtn()->text(), QStringLiteral("Close"));
    QTest::mouseClick(alert->cancelBtn(), Qt::LeftButton);  // no callback: only closes
    // deleteLater only posts an event, and no event loop runs here. Sending the deferred deletes
    // by hand destroys the alert now, which turns the QPointer null for the check below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alert);
}

TEST_F(AlertFixture, TwoButtonsCloseFirstThenRunTheirActionOnce) {
    int confirmed = 0;
    // Starts as true so that the check at the end fails if the callback never runs; only a
    // callback that finds the alert hidden or gone sets it to false.
    bool visibleDuringAction = true;
    CustomAlertViewController::Content content;
    content.title = QStringLiteral("Reset");
    content.tips = QStringLiteral("Reset all settings?");
    content.cancelBtnTitle = QStringLiteral("Cancel");
    content.conformBtnTitle = QStringLiteral("Confirm");
    QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
    ASSERT_TRUE(alert);
    // The callback looks at the alert, which does not exist until show has returned, so it is
    // handed over afterwards by a second showAlert call. That call must take the new callback
    // while leaving the layout as it was, or confirmed stays 0.
    content.conformBtnCallback = [&] {
        ++confirmed;
        visibleDuringAction = alert && alert->isVisible();
    };
    alert->showAlert(&screen, content);  // a loaded alert is not laid out again
    EXPECT_EQ(alert->cancelBtnWidth(), 100);
    EXPECT_EQ(alert->confirmBtnWidth(), 100);
    EXPECT_TRUE(alert->confirmBtn()->isVisibleTo(alert));
    QTest::mouseClick(alert->confirmBtn(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(visibleDuringAction);
}

TEST_F(AlertFixture, NoIconMovesContentUpAndNoScreenShowsNothing) {
    CustomAlertViewController::Content content;
    content.iconName.reset();
    content.title = QStringLiteral("Title");
    content.tips = QStringLiteral("Tips");
    QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->icon()->isVisibleTo(alert));
    // The icon top is 20 in the tips-only alert above and -30 here, so leaving the icon out shifts
    // the start of the content up by 50.
    EXPECT_EQ(alert->iconTop(), -30);
    alert->cancelAction();

    // With the fixture's window hidden and no parent passed, show has no window of this test to
    // open over. It must return null and must not treat that as an answer, so the cancel callback
    // stays unrun.
    screen.hide();
    bool ran = false;
    CustomAlertViewController::Content lonely;
    lonely.cancelBtnCallback = [&ran] { ran = true; };
    EXPECT_EQ(CustomAlertViewController::show(nullptr, lonely), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ran);
}

// Return answers as the default button: Confirm, or Cancel on a question whose confirmation cannot
// be undone. A title or tips row left out, or given empty, is no empty text for a screen reader.
TEST_F(AlertFixture, DefaultButtonAndTextsReadByAScreenReader) {
    const struct {
        const char* name;
        std::optional<QString> title;
        // An absent row is given as nullopt and an empty one as a QString without text. The cases
        // cover both, because an optional holding an empty string still counts as having a value.
        std::optional<QString> tips;
        bool destructive;
        bool confirmIsDefault;
        QStringList texts;  // the texts read, in order
    } cases[] = {
        {"question", QStringLiteral("Update now?"), QStringLiteral("It takes ten minutes."), false, true,
         {QStringLiteral("Update now?"), QStringLiteral("It takes ten minutes.")}},
        {"destructive question without tips", QStringLiteral("Delete it?"), std::nullopt, true, false, {QStringLiteral("Delete it?")}},
        {"destructive question with tips", QStringLiteral("Reset?"), QStringLiteral("Settings are lost."), true, false,
         {QStringLiteral("Reset?"), QStringLiteral("Settings are lost.")}},
        {"empty title", QString(), QStringLiteral("Only tips."), false, true, {QStringLiteral("Only tips.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomAlertViewController::Content content;
        content.title = c.title;
        content.tips = c.tips;
        content.cancelBtnTitle = QStringLiteral("Cancel");
        content.conformBtnTitle = QStringLiteral("Confirm");
        content.destructive = c.destructive;
        QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->confirmBtn()->isDefault(), c.confirmIsDefault);
        EXPECT_EQ(alert->cancelBtn()->isDefault(), !c.confirmIsDefault);
        // Qt keeps the accessible interface in its own cache, so the test only borrows the pointer
        // and must not delete it.
        QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(alert.data());
        ASSERT_TRUE(sheet);
        QStringList texts;
        for (int i = 0; i < sheet->childCount(); ++i) {
            QAccessibleInterface* child = sheet->child(i);
            // Only the title and tips labels are collected, so the icon and buttons do not enter
            // the list. A row marked invisible is skipped, and the comparison also fixes the
            // order: title before tips.
            const bool row = child && (child->object() == alert->titleLabel() || child->object() == alert->tipsLabel());
            if (row && !child->state().invisible) texts << child->text(QAccessible::Name);
        }
        EXPECT_EQ(texts, c.texts);
        // Each round dismisses and deletes its alert, so the next case does not open over one that
        // is still there.
        alert->cancelAction();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(PicTextAlertController, HeightsFollowTheMeasuredTexts) {
    const QPixmap picture = ImageAssets::image(QStringLiteral("update_exclamation"));
    ASSERT_FALSE(picture.isNull());
    // The layout works in device-independent points, not pixels: a picture 96 pixels high with a
    // device pixel ratio of 2 counts as 48.
    const int ph = picture.deviceIndependentSize().toSize().height();
    // The expected content height is measured with this font at a width of 206, which equals 238 -
    // 2 * 16. Font, fallback and width must agree with what the alert uses, or the height sums
    // below no longer match.
    const QFont contentFont = NSFont::pingFangeScRegular(10).value_or(NSFont::systemFont(12));
    const QString content = QStringLiteral("The headset will restart after the update.");
    const int contentHeight = static_cast<int>(TextMeasure::height(content, 206, contentFont));

    // One line takes 15 points, or the title font's line height where that is taller.
    const QFont titleFont = NSFont::pingFangeScBold(12).value_or(NSFont::systemFont(12));
    // The line height is rounded up before the comparison: 16.2 becomes 17 and is used, while 13.8
    // becomes 14 and gives way to the minimum of 15.
    const int oneLine = std::max(15, static_cast<int>(std::ceil(QFontMetricsF(titleFont).height())));
    PicTextAlertController withAll(picture, QStringLiteral("Update"), content, QString(), QString());
    EXPECT_EQ(withAll.okBtnTitle(), QStringLiteral("OK"));  // empty titles keep the defaults
    EXPECT_EQ(withAll.cancelBtnTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(withAll.titleHeight(), oneLine);
    EXPECT_EQ(withAll.width(), 238);
    // For example, a title of 17, a picture of 48 and a content of 26 give 17 + 48 + 26 + 114 =
    // 205.
    EXPECT_EQ(withAll.height(), oneLine + ph + contentHeight + 114);

    PicTextAlertController noContent(picture, QStringLiteral("Update"), QString(), std::nullopt, std::nullopt);
    // Without content the fixed part drops from 114 to 108, so 6 of it belongs to the content row.
    // With the same title and picture the height is 17 + 48 + 108 = 173.
    EXPECT_EQ(noContent.height(), oneLine + ph + 108);

    PicTextAlertController noPicture(std::nullopt, QStringLiteral("Update"), content, QStringLiteral("Delete"), std::nullopt);
    // Without a picture the content is dropped even though it was passed in, which leaves the
    // title and a fixed 96: a title of 17 gives 113.
    EXPECT_EQ(noPicture.height(), noPicture.titleHeight() + 96);
    EXPECT_FALSE(noPicture.contentLabel()->isVisibleTo(&noPicture));  // not shown without a picture
    EXPECT_FALSE(noPicture.imageView()->isVisibleTo(&noPicture));
    EXPECT_EQ(noPicture.okBtnTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(noPicture.cancelBtn()->size(), QSize(100, 32));
    // QRect::bottom() and right() name the last row and column inside the rectangle, so one is
    // added to get the edge. In an alert 113 high the button's lower edge is at 97 and, being 32
    // high, it starts at 65.
    EXPECT_EQ(noPicture.cancelBtn()->geometry().bottom() + 1, noPicture.height() - 16);
    EXPECT_EQ(noPicture.deleteButton()->geometry().right() + 1, 238 - 16);
}

TEST(PicTextAlertController, ButtonsReportThenDismiss) {
    std::vector<bool> reports;
    PicTextAlertController alert(std::nullopt, QStringLiteral("Delete?"), std::nullopt, std::nullopt, std::nullopt);
    alert.buttonCallBack = [&](bool ok) {
        reports.push_back(ok);
        EXPECT_EQ(alert.result(), 0);  // the callback runs before the dismissal
    };
    alert.show();
    QTest::mouseClick(alert.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(alert.result(), QDialog::Accepted);
    // The first press leaves the result at Accepted, which is 1. It is put back to 0 before the
    // alert is shown again, since the callback expects 0 on the second press too.
    alert.setResult(0);
    alert.show();
    QTest::mouseClick(alert.cancelBtn(), Qt::LeftButton);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(alert.isVisible());
}

namespace {
// The key press a user makes on an open alert: it goes to the focused control, else the alert.
void pressEscape(QDialog* alert) {
    // focusWidget is null when no child has taken the focus, hence the fallback to the alert
    // itself. A key that the focused child ignores travels up to its parents, which is how Escape
    // reaches the dialog.
    QWidget* target = alert->focusWidget() ? alert->focusWidget() : alert;
    QTest::keyClick(target, Qt::Key_Escape);
}
}

TEST_F(AlertFixture, EscapeAndWindowCloseAnswerOnceWithTheWayOut) {
    // Which action a dismissal runs: cancel when there is a cancel button, else the only button's.
    struct Case {
        const char* name;
        bool cancelButton;
        bool confirmButton;
        bool closeByWindow;
        int cancels;
        int confirms;
    };
    const Case cases[] = {
        {"two buttons, Escape", true, true, false, 1, 0},
        {"two buttons, window close", true, true, true, 1, 0},
        {"cancel only, Escape", true, false, false, 1, 0},
        {"confirm only, Escape", false, true, false, 0, 1},
        {"confirm only, window close", false, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        FakeScheduler clock;
        int cancels = 0;
        int confirms = 0;
        CustomAlertViewController::Content content;
        content.title = QStringLiteral("Remove the device?");
        if (!c.cancelButton) content.cancelBtnTitle.reset();
        if (c.confirmButton) content.conformBtnTitle = QStringLiteral("Remove");
        // Both callbacks are set even when one button is missing, so an answer sent to the wrong
        // action shows up in the counts.
        content.cancelBtnCallback = [&cancels] { ++cancels; };
        content.conformBtnCallback = [&confirms] { ++confirms; };
        QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
        ASSERT_TRUE(alert) << c.name;
        // Opened by itself (no press answered here): the user's key comes once it has shown a while.
        clock.advance(std::chrono::milliseconds(CustomAlertViewController::kNoticeSettleMs));
        if (c.closeByWindow) alert->close();
        else pressEscape(alert);
        // The dismissal may already have deleted the alert, so the QPointer is tested before each
        // further use. The extra close and reject must leave the counts at the single answer
        // checked below.
        if (alert) {
            EXPECT_FALSE(alert->isVisible()) << c.name;
            alert->close();  // a second close answers nothing
            if (alert) alert->reject();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(cancels, c.cancels) << c.name;
        EXPECT_EQ(confirms, c.confirms) << c.name;
        EXPECT_FALSE(alert) << c.name;
    }
}

// Escape and closing the window must both report false, the same as the Cancel button, and the
// later reject must add no second report. The alert is a local variable, so dismissing it must not
// delete it.
TEST(PicTextAlertController, EscapeAndWindowCloseReportCancelOnce) {
    for (bool byWindow : {false, true}) {
        std::vector<bool> reports;
        PicTextAlertController alert(std::nullopt, QStringLiteral("Delete?"), std::nullopt, std::nullopt, std::nullopt);
        alert.buttonCallBack = [&reports](bool ok) { reports.push_back(ok); };
        alert.show();
        if (byWindow) alert.close();
        else pressEscape(&alert);
        alert.reject();  // already answered
        EXPECT_EQ(reports, (std::vector<bool>{false})) << byWindow;
        EXPECT_FALSE(alert.isVisible());
    }
}

TEST(PicTextAlertController, OneLineTitleKeepsItsDescenders) {
    const QPixmap picture = ImageAssets::image(QStringLiteral("update_exclamation"));
    for (const QString& title : {QStringLiteral("Typography: gjpqy"), QStringLiteral("删除这个设备吗？"), QStringLiteral("デバイスを削除しますか？"),
                                 QStringLiteral("기기를 삭제할까요?")}) {
        // The picture is needed because content is not shown without one, and the short content
        // gives a label whose top can be compared with the title. With a line height of 17, a
        // title label only 15 high would cut off 2 points.
        PicTextAlertController alert(picture, title, QStringLiteral("g"), std::nullopt, std::nullopt);
        const QFontMetrics metrics(alert.titleTextLabel()->font());
        EXPECT_GE(alert.titleTextLabel()->height(), metrics.height()) << title.toStdString();
        EXPECT_GE(alert.titleHeight(), 15);
        // The content starts below the whole title line.
        EXPECT_GE(alert.contentLabel()->geometry().top(), alert.titleTextLabel()->geometry().top() + metrics.height());
    }
}

// An explanation over several lines shares its text evenly between them: its last line is never a
// word or two (or, in Chinese, a character or two) left alone, in the languages that break between
// words and in those that break between characters.
struct BalancedTipsCase {
    // The name becomes the last part of the test's name, so it must be unique and hold only
    // letters, digits and underscores. The tips are read as UTF-8.
    const char* name;
    const char* tips;
};

// GoogleTest finds this function through the type's namespace and prints the short name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const BalancedTipsCase& c, std::ostream* os) { *os << c.name; }

// AlertFixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BalancedTips : public AlertFixture, public ::testing::WithParamInterface<BalancedTipsCase> {};

// The line breaks are judged from the drawn picture: the alert is rendered, its tips area is
// scanned row by row for ink, and the rows are grouped into lines whose widths are then compared.
TEST_P(BalancedTips, NoLineIsLeftWithAFragment) {
    CustomAlertViewController::Content content;
    content.title = QStringLiteral("Reset");
    content.tips = QString::fromUtf8(GetParam().tips);
    content.cancelBtnTitle = QStringLiteral("Cancel");
    content.conformBtnTitle = QStringLiteral("Reset");
    QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
    ASSERT_TRUE(alert);
    QImage shot = alert->grab().toImage();
    // A grab is in device pixels while label geometry is in points. Scaling the image to the
    // alert's size makes the two match: at a ratio of 2, a label at y 60 is drawn from row 120 and
    // comes back to row 60.
    shot.setDevicePixelRatio(1.0);
    shot = shot.scaled(alert->size());
    const QRect area = alert->tipsLabel()->geometry();
    // The drawn lines: runs of rows with ink, each with its leftmost and rightmost inked column.
    struct Line {
        // These starting values mean no ink yet: left lies beyond any real column and right before
        // the first, so the first inked pixel replaces both. A right that is still negative marks
        // a blank row.
        int left = 1 << 20;
        int right = -1;
    };
    std::vector<Line> lines;
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y) {
        Line row;
        for (int x = 0; x < shot.width(); ++x) {
            // Ink is the bright part: a pixel counts when its gray value is above 110. The scan
            // therefore relies on light text over a darker background and would find nothing
            // usable with the colors reversed.
            if (qGray(shot.pixel(x, y)) <= 110) continue;
            // Only the explanation's ink: the alert's border is outside the label.
            if (x < area.left() - 2 || x > area.right() + 2) continue;
            row.left = std::min(row.left, x);
            row.right = std::max(row.right, x);
        }
        if (row.right < 0) {
            inLine = false;
            continue;
        }
        // Only the first inked row after a blank one opens a line; the rows that follow widen it.
        // Ink in rows 60 to 69 and 73 to 82 gives two lines.
        if (!inLine) lines.push_back(row);
        inLine = true;
        lines.back().left = std::min(lines.back().left, row.left);
        lines.back().right = std::max(lines.back().right, row.right);
    }
    ASSERT_GE(lines.size(), 2u) << "the explanation fits one line: nothing to share";
    const QFontMetricsF metrics(alert->tipsLabel()->font());
    // The label's height divided by the line spacing is the number of lines it has room for. A
    // label 45 high with a spacing of 15 has room for 3, so finding only 2 drawn lines fails.
    EXPECT_EQ(int(lines.size()), int(std::lround(alert->tipsLabel()->height() / metrics.lineSpacing())))
        << "a line of the explanation is cut off";
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.right - line.left + 1);
    const int last = lines.back().right - lines.back().left + 1;
    // The last line must be at least a third as wide as the widest. With a widest line of 180, a
    // last line of 60 passes and one of 59 fails, since 3 * 59 is 177.
    EXPECT_GE(3 * last, widest) << "the last line is " << last << " px of " << widest;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every text added here must wrap to at least two lines, or the test stops at its line count
// check. The function at the end names the tests, for example
// Texts/BalancedTips.NoLineIsLeftWithAFragment/EnglishTwoLines.
INSTANTIATE_TEST_SUITE_P(
    Texts, BalancedTips,
    ::testing::Values(BalancedTipsCase{"ChineseResetQuestion",
                                       "重置设备会将设备恢复为出厂默认设置并清除蓝牙配对列表。设备将重新启动，但固件版本保持不变。确定要重置吗？"},
                      BalancedTipsCase{"EnglishResetQuestion",
                                       "Resetting your device will restore your device to factory default settings and clear the "
                                       "Bluetooth pairing list. The device will restart, but your firmware version will remain "
                                       "unchanged. Are you sure you want to reset?"},
                      BalancedTipsCase{"EnglishTwoLines", "Please keep the device connected until the update is finished now."}),
    [](const ::testing::TestParamInfo<BalancedTipsCase>& info) { return std::string(info.param.name); });

// A notice opens by itself: the keys already on their way as it opens (the rest of a burst, a key
// held down) do not answer it; a key pressed once it has shown for a while does. An alert opened
// in answer to a press takes its keys at once.
TEST_F(AlertFixture, ANoticeTakesOnlyAKeyPressedOnceItHasShownAWhile) {
    // A click is a press and a release together. Press and release also exist apart so that a key
    // can be held across the settle time, and repeat is the press that a held key keeps sending.
    enum class Act { click, press, release, repeat };
    struct Step {
        // The wait counts from the previous step, not from the opening: steps of 200 and 100 put
        // the second key at 300 ms.
        int afterMs;
        Act act;
        Qt::Key key;
    };
    struct Case {
        const char* name;
        bool notice;
        std::vector<Step> steps;
        // Also tells whether the alert should still be open at the end: with 0 answers it must be
        // visible, with 1 it must be gone.
        int answers;
    };
    // The extra 100 ms puts these steps clearly past the settle time. The repeating key still
    // expects no answer there, because time alone is not enough: the key must also be freshly
    // pressed.
    const int settled = CustomAlertViewController::kNoticeSettleMs + 100;
    const Case cases[] = {
        {"Return at once", true, {{0, Act::click, Qt::Key_Return}}, 0},
        {"the burst's second Return 0.13 s later", true, {{0, Act::click, Qt::Key_Return}, {130, Act::click, Qt::Key_Return}}, 0},
        {"Escape and Return within the moment", true, {{200, Act::click, Qt::Key_Escape}, {100, Act::click, Qt::Key_Return}}, 0},
        {"a key held from the burst, let go later", true, {{0, Act::press, Qt::Key_Return}, {settled, Act::release, Qt::Key_Return}}, 0},
        {"a key held down, repeating", true, {{settled, Act::repeat, Qt::Key_Return}, {50, Act::repeat, Qt::Key_Return}}, 0},
        {"Return once it has shown a while", true, {{settled, Act::click, Qt::Key_Return}}, 1},
        {"Escape once it has shown a while", true, {{settled, Act::click, Qt::Key_Escape}}, 1},
        {"a burst, then a fresh Return", true, {{0, Act::click, Qt::Key_Return}, {settled, Act::click, Qt::Key_Return}}, 1},
        {"not a notice: Return at once", false, {{0, Act::click, Qt::Key_Return}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScheduler clock;
        int answers = 0;
        CustomAlertViewController::Content content;
        content.tips = QStringLiteral("You’re logged in on another device.");
        content.notice = c.notice;
        // No confirm title is set, so the cancel button is the only one, and both Return and
        // Escape are counted through its callback.
        content.cancelBtnCallback = [&answers] { ++answers; };
        QPointer<CustomAlertViewController> alert = CustomAlertViewController::show(&screen, content);
        ASSERT_TRUE(alert);
        for (const Step& step : c.steps) {
            clock.advance(std::chrono::milliseconds(step.afterMs));
            if (!alert) break;
            // The target is looked up again for each step, because the focus may have moved and an
            // earlier key may have closed the alert.
            QWidget* target = alert->focusWidget() ? alert->focusWidget() : alert.data();
            switch (step.act) {
            case Act::click: QTest::keyClick(target, step.key); break;
            case Act::press: QTest::keyPress(target, step.key); break;
            case Act::release: QTest::keyRelease(target, step.key); break;
            case Act::repeat: {
                // The last argument marks the event as an auto-repeat, which is what sets a held
                // key apart from a new press. sendEvent delivers it before returning, so the event
                // can live on the stack.
                QKeyEvent repeat(QEvent::KeyPress, step.key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &repeat);
                break;
            }
            }
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(bool(alert && alert->isVisible()), c.answers == 0);
        // Alerts that correctly ignored their keys are dismissed only after the checks, so an
        // answer given by this reject is not counted.
        if (alert) alert->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
