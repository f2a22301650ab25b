// What the user sees in the application's window: row backgrounds, the choosers' arrows, scroll
// bars, and texts that keep their whole length and height in the longer languages.
#include "AppDelegate/TAWindowController.h"
#include "Components/LinkedDatePicker.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"
#include "support/PixelChecks.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <QWindow>

namespace {

using WindowLookTest = ShellFixture;

// Some pixel of `widget`'s drawing inside `area` is light (an arrow, a text).
bool drawsSomethingLight(QWidget* widget, const QRect& area) {
    // A grab comes in device pixels. Scaled back to the widget's own size, the picture can be
    // indexed with the widget coordinates of `area`: at a ratio of 2, a 100x30 widget grabs 200x60
    // and returns to 100x30. `area` has to lie inside the widget.
    QImage image = widget->grab().toImage();
    image.setDevicePixelRatio(1.0);
    image = image.scaled(widget->size());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must pass 140, so neither a dark grey such as 0x39 (57) nor a
            // strong colour with one low channel counts as light.
            if (c.alpha() > 128 && c.red() > 140 && c.green() > 140 && c.blue() > 140) return true;
        }
    }
    return false;
}

// Opens the Dialon's page by clicking its tile, then reads drawn pixels rather than style
// settings, so a style that is set but not painted fails too.
TEST_F(WindowLookTest, TheDialonPanelRowsKeepTheirBackgroundAndItsChoosersShowTheirArrows) {
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_NE(tile, nullptr);
    clickAt(centreOf(tile->mainImageButton()));
    auto* detail = window->findChild<DeviceDetailViewController*>();
    ASSERT_NE(detail, nullptr);
    advance(2);
    QWidget* promptType = detail->findChild<QWidget*>(QStringLiteral("soundPromptTypeButton"));
    ASSERT_NE(promptType, nullptr);
    expectNear(drawnPixel(promptType, QPoint(promptType->width() / 2, 3)), QColor(0x39, 0x39, 0x39));
    // The strip searched leaves out the chooser's outermost pixels, so that a light border is less
    // likely to pass for an arrow: in a 100x24 chooser it spans x 84 to 98 and y 2 to 21.
    for (const char* name : {"soundPromptTypePopupButton", "soundPromptVolumePopupButton", "soundPromptLanguagePopupButton"}) {
        SCOPED_TRACE(name);
        auto* chooser = detail->findChild<QComboBox*>(QLatin1String(name));
        ASSERT_NE(chooser, nullptr);
        // The arrow sits at the chooser's right end.
        EXPECT_TRUE(drawsSomethingLight(chooser, QRect(chooser->width() - 16, 2, 15, chooser->height() - 4)));
    }
    screenshot(window.get(), QStringLiteral("dialon-panel"));
}

TEST_F(WindowLookTest, ScrollBarsOfTheDarkPagesAreDark) {
    MainViewController& main = openMain();
    // The smallest window leaves the page the least height, so that the opened answers overflow it
    // and the bar appears.
    window->resize(window->minimumSize());
    clickAt(centreOf(main.cell(4)));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    ASSERT_NE(help, nullptr);
    // Every answer open: the page scrolls.
    for (int row = 0; row < QAView::kRows; ++row) {
        // An answer that is open already is left alone.
        if (!help->qaView()->isOpen(row)) clickAt(centreOf(help->qaView()->openButton(row)));
    }
    QScrollBar* bar = help->scrollView()->verticalScrollBar();
    ASSERT_TRUE(TestUtil::waitUntil([bar] { return bar->isVisible(); })) << "the help page scrolls";
    // At value 0 the handle lies at the top, which is what makes the two fixed points below fall
    // on the handle (12 down) and on the groove (3 above the end).
    bar->setValue(0);
    // Below the handle: the groove.
    expectNear(drawnPixel(bar, QPoint(bar->width() / 2, bar->height() - 3)), QColor(0x2A, 0x2A, 0x2A), 6);
    // On the handle.
    expectNear(drawnPixel(bar, QPoint(bar->width() / 2, 12)), QColor(0x4A, 0x4A, 0x4A), 6);
}

// One language of the suite: the key that selects it, also used in the screenshot names, and the
// restart text expected in it.
struct LanguageCase {
    const char* fileKey;
    // Held as UTF-8 and read back with fromUtf8; fromLatin1 would garble the accents and the Asian
    // scripts.
    const char* rebootingHeadset;
};

class LongerLanguagesTest : public WindowLookTest, public ::testing::WithParamInterface<LanguageCase> {};

// Compares the room each text got with the room it asks for, so no pixel widths per language need
// to be kept here.
TEST_P(LongerLanguagesTest, SidebarBadgeAndUpdateTextsAreNotCut) {
    const LanguageCase c = GetParam();
    // Set before the window is opened, so that its texts are built in this language.
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.fileKey)));
    offerFirmwareUpdate();
    MainViewController& main = openMain();
    window->resize(window->minimumSize());
    // The sidebar reaches its width through the event loop; labels measured sooner could still
    // have their earlier widths.
    EXPECT_TRUE(TestUtil::waitUntil([&] { return main.tableView()->width() == main.leftTableViewWidth(); }));
    TestUtil::processEvents();
    for (int row = 0; row < MainViewController::kRowCount; ++row) {
        QLabel* text = main.cell(row)->textLabel();
        SCOPED_TRACE(text->text().toStdString());
        // A label given 110 pixels for a text that asks for 120 would be cut, and fails here.
        EXPECT_GE(text->width(), text->sizeHint().width());
    }
    // Every page in this language, for review.
    for (int row = MainViewController::kRowCount - 1; row >= 0; --row) {
        // Counting down ends on row 0, which leaves the devices page in front for the tile checked
        // next.
        clickAt(centreOf(main.cell(row)));
        screenshot(window.get(), QStringLiteral("page-%1-%2").arg(row).arg(QLatin1String(c.fileKey)));
    }

    DeviceTile* tile = bringUpDialon(main);
    ASSERT_NE(tile, nullptr);
    // isVisibleTo(tile) asks only whether the badge is shown within its tile, whatever the state
    // of the widgets around the tile.
    ASSERT_TRUE(pump([tile] { return tile->updateView()->isVisibleTo(tile); }, 15));
    UpdateView* badge = tile->updateView();
    EXPECT_GE(badge->titleLabel()->width(), badge->titleLabel()->sizeHint().width()) << badge->titleLabel()->text().toStdString();
    // The badge's rectangle is moved into the tile's coordinates first: a badge 80 wide at x 150
    // in a 200 wide tile reaches 230 and fails.
    EXPECT_TRUE(tile->rect().contains(QRect(badge->mapTo(tile, QPoint()), badge->size())));

    // The headset's confirmation before an update shows its whole text.
    auto* confirm = new UpdateConfirmAlert();
    confirm->showAlert(nullptr, false);
    ASSERT_TRUE(confirm->presentOn(window.get()));
    TestUtil::processEvents();
    QLabel* content = confirm->contentLabel();
    // A wrapped text's height depends on its width, so the need is worked out for the width the
    // label really has.
    EXPECT_GE(content->height(), content->heightForWidth(content->width()));
    // geometry() is relative to the parent, so this comparison relies on the text and the button
    // sharing one.
    EXPECT_LE(content->geometry().bottom(), confirm->updateNowBtn()->geometry().top());
    screenshot(confirm, QStringLiteral("update-confirm-%1").arg(QLatin1String(c.fileKey)));
    confirm->dismiss();
    confirm->deleteLater();

    // The restart stage names the device apart from its verb.
    EXPECT_EQ(localizable(QStringLiteral("Rebooting%@…"), localizable(QStringLiteral("Headset"))), QString::fromUtf8(c.rebootingHeadset));
}

// The device's name stands first in German and last in English, so its place must come from the
// translation. A further language needs its key and its expected text here.
INSTANTIATE_TEST_SUITE_P(Languages, LongerLanguagesTest,
                         ::testing::Values(LanguageCase{"en", "Rebooting Headset…"}, LanguageCase{"de", "Headset wird neu gestartet…"},
                                           LanguageCase{"es", "Reiniciando Auriculares…"}, LanguageCase{"fr", "Redémarrage (Casque)…"},
                                           LanguageCase{"ko", "헤드셋 재시작 중…"}, LanguageCase{"ja", "ヘッドセットを再起動中…"},
                                           LanguageCase{"zh-Hans", "正在重启耳机…"}, LanguageCase{"zh-HK", "正在重新啟動耳機…"}));

// The date picker's month arrows are drawn grey like the window's other arrows, not in a colour of
// their own.
TEST_F(WindowLookTest, TheCalendarsMonthArrowsAreGrey) {
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    clickAt(centreOf(main.cell(5)));
    auto* page = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_NE(page, nullptr);
    // The user's details arrive after the page does; the form is opened only once the email is
    // there.
    ASSERT_TRUE(pump([page] { return page->infoView->user() && page->infoView->user()->email; }, 10));
    clickAt(centreOf(page->infoView->editButton));
    advance(0.5);
    auto* form = window->findChild<EditUserInfoView*>();
    ASSERT_TRUE(form && form->isVisible());
    clickAt(centreOf(form->brithdayTextField));
    advance(0.3);
    ASSERT_TRUE(form->datePicker && form->datePicker->isVisible());
    screenshot(window.get(), QStringLiteral("calendar"));
    // These are the object names Qt's calendar widget gives its own navigation buttons.
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        SCOPED_TRACE(name);
        auto* arrow = form->datePicker->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_TRUE(arrow && arrow->isVisible());
        const QImage drawn = arrow->grab().toImage();
        int coloured = 0, light = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.alpha() < 128) continue;
                // The spread between the strongest and weakest channel tells colour from grey:
                // (150, 150, 150) gives 0, while (60, 120, 220) gives 160 and is counted. The
                // comparison adds 1 or 0.
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
                light += qGray(c.rgb()) > 0x80;
            }
        }
        EXPECT_EQ(coloured, 0) << "the arrow is drawn in colour";
        // Without this, a button that paints nothing would pass the colour check.
        EXPECT_GT(light, 0) << "the arrow is drawn at all";
    }
}

} // namespace
