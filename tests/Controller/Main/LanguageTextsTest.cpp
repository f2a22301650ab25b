// The application's window in each of its eight languages at its smallest size (900x620): Qt's own
// texts (the picture chooser, the text fields' context menus) speak the application's language, every
// page and what it opens shows its labels and button titles whole, and the devices page keeps two
// tiles side by side.
#include "AppDelegate/TAWindowController.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageFileDialog.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Updates/AlertView/SoftwareUpdateProgressAlertView.h"
#include "Extensions/TAHelper.h"
#include "common/LanguageType.h"
#include "support/AnimationWait.h"
#include "support/LabelFit.h"
#include "support/ShellDevices.h"
#include "support/sim/SimScenes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

const char* const kAllLanguages[] = {"en", "zh-Hans", "zh-HK", "fr", "de", "es", "ja", "ko"};

std::string languageName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class LanguageWindowTest : public ShellDevicesFixture {
protected:
    void TearDown() override {
        ShellDevicesFixture::TearDown();
        scene.reset();
    }
    static void setLanguage(const char* fileKey) { LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(fileKey))); }
    // The window as small as the window manager lets the user make it, the sidebar settled at its
    // width for the language.
    void smallestWindow(MainViewController& main) {
        window->resize(window->minimumSize());
        TestUtil::waitUntil([&] { return main.tableView()->width() == main.leftTableViewWidth(); });
        TestUtil::processEvents();
    }
    // The account page of a signed-in user, reached through the sidebar.
    AccountViewController* openAccount(MainViewController& main) {
        clickAt(centreOf(main.cell(5)));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; })) return nullptr;
        return page;
    }
    // A click where the user sees `control` on the account page, scrolled into view first.
    void clickOnAccountPage(AccountViewController* page, QWidget* control) {
        page->scrollView->ensureWidgetVisible(control);
        TestUtil::processEvents();
        clickAt(centreOf(control));
        advance(1);
        TestUtil::processEvents();
    }
    template <class T>
    T* shownChild() const {
        for (T* w : window->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The texts of a context menu that `target` opens for the window system's request, read while it
    // is up; it is closed again.
    static QStringList contextMenuTexts(QWidget* target) {
        QStringList texts;
        QTimer::singleShot(0, qApp, [&texts] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (!action->isSeparator()) texts << action->text();
                menu->close();
            }
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, target->rect().center(), target->mapToGlobal(target->rect().center()));
        QCoreApplication::sendEvent(target, &request);
        TestUtil::processEvents();
        return texts;
    }

    std::unique_ptr<SimScene> scene;
};

// -- Qt's own texts --------------------------------------------------------------------------------

struct QtTextsCase {
    const char* fileKey;
    // The chooser's "Look in:", "File name:", "Files of type:", its Cancel button and its filter.
    const char* lookIn;
    const char* fileName;
    const char* filesOfType;
    const char* cancel;
    const char* filter;
    // A text field's context menu: Undo, Paste and Select All.
    const char* undo;
    const char* paste;
    const char* selectAll;
};

void PrintTo(const QtTextsCase& c, std::ostream* os) { *os << c.fileKey; }

class QtOwnTextsTest : public LanguageWindowTest, public ::testing::WithParamInterface<QtTextsCase> {};

// The feedback form of the account page, in the case's language: its name field's context menu and
// its picture chooser show Qt's texts in that language, the chooser's filter names pictures in it.
TEST_P(QtOwnTextsTest, TheChooserAndTheContextMenuSpeakTheApplicationsLanguage) {
    const QtTextsCase c = GetParam();
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    smallestWindow(main);
    // The language is changed while the application runs, as on the settings page.
    setLanguage(c.fileKey);
    TestUtil::processEvents();
    AccountViewController* account = openAccount(main);
    ASSERT_NE(account, nullptr);
    clickOnAccountPage(account, account->otherView->feedbackButton);
    FeedbackView* form = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&] { return (form = shownChild<FeedbackView>()) != nullptr; }));

    QLineEdit* name = form->nameTextField->textField();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Ada"));
    const QStringList menu = contextMenuTexts(name);
    ASSERT_FALSE(menu.isEmpty()) << "no context menu";
    auto shown = [](QString text) { return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')); };
    QStringList items;
    for (const QString& text : menu) items << shown(text);
    for (const char* expected : {c.undo, c.paste, c.selectAll})
        EXPECT_TRUE(items.contains(QString::fromUtf8(expected))) << expected << " not in " << items.join(QStringLiteral(" | ")).toStdString();

    // The chooser, opened by a click on the "Select image" tile; read while it is up, then left.
    struct Seen {
        bool open = false;
        QString lookIn, fileName, filesOfType, filter, cancel;
    } seen;
    std::function<void(int)> read = [&](int tries) {
        auto* chooser = shownChild<ImageFileDialog>();
        if (!chooser) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ImageFileDialog*>(w); d && d->isVisible()) chooser = d;
        }
        if (!chooser) {
            if (tries > 0) QTimer::singleShot(20, qApp, [&read, tries] { read(tries - 1); });
            return;
        }
        seen.open = true;
        auto text = [chooser](const char* objectName) {
            auto* label = chooser->findChild<QLabel*>(QString::fromLatin1(objectName));
            return label ? label->text().remove(QLatin1Char('&')) : QString();
        };
        seen.lookIn = text("lookInLabel");
        seen.fileName = text("fileNameLabel");
        seen.filesOfType = text("fileTypeLabel");
        if (auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) seen.filter = types->currentText();
        if (auto* box = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) seen.cancel = cancel->text().remove(QLatin1Char('&'));
        chooser->reject();
    };
    QTimer::singleShot(0, qApp, [&read] { read(200); });
    clickAt(centreOf(form->imagePackerView->addButton()));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return seen.open; })) << "no picture chooser";
    EXPECT_EQ(seen.lookIn.toStdString(), c.lookIn);
    EXPECT_EQ(seen.fileName.toStdString(), c.fileName);
    EXPECT_EQ(seen.filesOfType.toStdString(), c.filesOfType);
    EXPECT_EQ(seen.cancel.toStdString(), c.cancel);
    EXPECT_EQ(seen.filter.toStdString(), c.filter);

    // Back to English, Qt's texts follow.
    setLanguage("en");
    TestUtil::processEvents();
    items.clear();
    for (const QString& text : contextMenuTexts(name)) items << shown(text);
    EXPECT_TRUE(items.contains(QStringLiteral("Select All"))) << items.join(QStringLiteral(" | ")).toStdString();
}

const QtTextsCase kQtTexts[] = {
    {"de", "Suchen in:", "Dateiname:", "Dateien des Typs:", "Abbrechen", "Bilder (*.png *.jpg *.jpeg *.tiff *.gif)", "Rückgängig",
     "Einfügen", "Alles auswählen"},
    {"ja", "アドレス:", "ファイル名(N):", "ファイルの種類:", "キャンセル", "画像 (*.png *.jpg *.jpeg *.tiff *.gif)", "元に戻す(U)", "貼り付け(P)",
     "すべてを選択"},
};

INSTANTIATE_TEST_SUITE_P(Languages, QtOwnTextsTest, ::testing::ValuesIn(kQtTexts),
                         [](const ::testing::TestParamInfo<QtTextsCase>& info) { return std::string(info.param.fileKey); });

// -- Two tiles side by side --------------------------------------------------------------------------

class TilesSideBySideTest : public LanguageWindowTest, public ::testing::WithParamInterface<const char*> {};

// A Kivo480 with its Dialon: in the smallest window the two tiles share the first row, both in view
// without scrolling, whatever the language makes of the sidebar.
TEST_P(TilesSideBySideTest, InTheSmallestWindowTheTwoTilesShareARow) {
    setLanguage(GetParam());
    scene = std::make_unique<SimScene>();
    ASSERT_TRUE(SimScenes::build(QStringLiteral("kivo480-dialon"), sim, backend, *scene));
    MainViewController& main = openMain();
    smallestWindow(main);
    ASSERT_EQ(window->size(), QSize(900, 620));
    auto* page = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pump([page] { return page->tiles().size() == 2; }, 40));
    advance(1);
    TestUtil::processEvents();
    screenshot(window.get(), QStringLiteral("tiles-%1").arg(QLatin1String(GetParam())));
    QWidget* first = page->tiles()[0];
    QWidget* second = page->tiles()[1];
    QWidget* viewport = page->scrollView()->viewport();
    const QRect a(first->mapTo(viewport, QPoint()), first->size());
    const QRect b(second->mapTo(viewport, QPoint()), second->size());
    EXPECT_EQ(a.top(), b.top()) << "the sidebar is " << main.tableView()->width() << " px wide, the tiles' frame "
                                << viewport->width() << " px";
    EXPECT_TRUE(viewport->rect().contains(a.united(b).adjusted(0, 0, 0, -a.height() + 1)))
        << "both tiles begin in view: " << a.x() << "," << a.y() << " and " << b.x() << "," << b.y() << " in " << viewport->width();
    EXPECT_FALSE(page->scrollView()->horizontalScrollBar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, TilesSideBySideTest, ::testing::ValuesIn(kAllLanguages), languageName);

// -- Every page and what it opens, its texts whole ------------------------------------------------

enum class Screen {
    devices,
    pairing,
    updates,
    settings,
    help,
    accountSignedOut,
    accountSignedIn,
    editUserInfo,
    feedback,
    about,
    selfUpdateDownloading,
    selfUpdateInstall,
};

struct ScreenCase {
    Screen screen;
    const char* name;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

using FitCase = std::tuple<ScreenCase, const char*>;

class TextFitTest : public LanguageWindowTest, public ::testing::WithParamInterface<FitCase> {
protected:
    // The screen of the case, shown in the smallest window; the widget whose texts are measured.
    QWidget* open(Screen screen);
};

QWidget* TextFitTest::open(Screen screen) {
    const bool signedIn = screen == Screen::accountSignedIn || screen == Screen::editUserInfo || screen == Screen::feedback;
    if (signedIn) signIn(QStringLiteral("Ada Lovelace"));
    if (screen == Screen::devices || screen == Screen::updates) {
        scene = std::make_unique<SimScene>();
        if (!SimScenes::build(QStringLiteral("kivo480-dialon"), sim, backend, *scene)) return nullptr;
        // Every device is offered a newer firmware: the tiles show their badges.
        offerFirmwareUpdate();
    }
    MainViewController& main = openMain();
    smallestWindow(main);
    const auto row = [&](int r) {
        clickAt(centreOf(main.cell(r)));
        advance(1);
        TestUtil::waitForAnimations();
        return main.page(r);
    };
    switch (screen) {
    case Screen::devices: {
        auto* page = qobject_cast<DeviceViewController*>(row(0));
        if (!page || !pump([page] { return page->tiles().size() == 2; }, 40)) return nullptr;
        advance(11);
        return window.get();
    }
    case Screen::pairing: row(1); return window.get();
    case Screen::updates: {
        row(2);
        advance(11);
        return window.get();
    }
    case Screen::settings: row(3); return window.get();
    case Screen::help: row(4); return window.get();
    case Screen::accountSignedOut: row(5); return window.get();
    case Screen::accountSignedIn: return openAccount(main) ? window.get() : nullptr;
    case Screen::editUserInfo: {
        AccountViewController* account = openAccount(main);
        if (!account) return nullptr;
        clickOnAccountPage(account, account->infoView->editButton);
        return account->editInfoView;
    }
    case Screen::feedback: {
        AccountViewController* account = openAccount(main);
        if (!account) return nullptr;
        clickOnAccountPage(account, account->otherView->feedbackButton);
        return account->feedbackView;
    }
    case Screen::about: {
        auto* help = qobject_cast<HelpViewController*>(row(4));
        if (!help) return nullptr;
        clickAt(centreOf(help->aboutView()->aboutButton()));
        advance(1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible() && w->isModal()) return w;
        return nullptr;
    }
    case Screen::selfUpdateDownloading:
    case Screen::selfUpdateInstall: {
        row(2);
        auto* sheet = new SoftwareUpdateProgressAlertView();
        if (!sheet->presentOn(TAHelper::getCurrentVC())) return nullptr;
        sheet->updateTips(QStringLiteral("12.5 MB / 40.0 MB"), 31.25f);
        if (screen == Screen::selfUpdateInstall) sheet->showSuccessState([] {});
        TestUtil::processEvents();
        return sheet;
    }
    }
    return nullptr;
}

TEST_P(TextFitTest, EveryLabelAndButtonShowsItsWholeText) {
    const auto [c, language] = GetParam();
    setLanguage(language);
    QPointer<QWidget> shown = open(c.screen);
    ASSERT_TRUE(shown && shown->isVisible()) << c.name;
    TestUtil::processEvents();
    ASSERT_EQ(window->size(), QSize(900, 620));
    screenshot(shown->window(), QStringLiteral("fit-%1-%2").arg(QLatin1String(c.name), QLatin1String(language)));
    for (const QString& cut : LabelFit::cutTexts(shown)) ADD_FAILURE() << cut.toStdString();
}

const ScreenCase kScreens[] = {
    {Screen::devices, "devices"},
    {Screen::pairing, "pairing"},
    {Screen::updates, "updates"},
    {Screen::settings, "settings"},
    {Screen::help, "help"},
    {Screen::accountSignedOut, "account_signed_out"},
    {Screen::accountSignedIn, "account_signed_in"},
    {Screen::editUserInfo, "edit_user_info"},
    {Screen::feedback, "feedback"},
    {Screen::about, "about"},
    {Screen::selfUpdateDownloading, "self_update_downloading"},
    {Screen::selfUpdateInstall, "self_update_install"},
};

INSTANTIATE_TEST_SUITE_P(Screens, TextFitTest, ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::ValuesIn(kAllLanguages)),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             std::string language = std::get<1>(info.param);
                             for (char& ch : language)
                                 if (ch == '-') ch = '_';
                             return std::string(std::get<0>(info.param).name) + "_" + language;
                         });

} // namespace
