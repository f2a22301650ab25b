// The account centre and the sign-in screens in the application's own window: the main window with
// its sidebar, the account page, the sheets over it with their masks, and the process-wide tips and
// spinner, driven through the window system (presses land on whatever is on top at that point).
#include "AccountShots.h"

#include "AppDelegate/TAWindowController.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageCollectionItem.h"
#include "Components/LinkedDatePicker.h"
#include "Components/LoadingButton.h"
#include "Components/StateButton.h"
#include "Controller/Account/AccountViewController.h"
#include "AccountPageFixture.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackProductView.h"
#include "Controller/Account/View/FeedbackSucceedView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/RegionSelectView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/RefusingButton.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Settings/SettingViewController.h"
#include "Extensions/NSImage.h"
#include "Extensions/StringLocalizable.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/ZipArchive.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/Manager/LogManager.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomLoadingViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/AnimationWait.h"
#include "support/PixelChecks.h"
#include "support/ShellFixture.h"
#include "support/LoggedLines.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "Extensions/Typography.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QScopeGuard>
#include <atomic>
#include <condition_variable>
#include <mutex>

// How far the logs' packing for a feedback has come, as LogManager tells it on the packing thread
// (the program's own definition does nothing; this one takes its place in this test program): a
// test holds the packing where it likes, as a large log keeps it there.
namespace {
std::mutex packingHoldMutex;
std::function<void(double)> packingHoldFunction;
void holdPacking(std::function<void(double)> hold) {
    const std::lock_guard lock(packingHoldMutex);
    packingHoldFunction = std::move(hold);
}
} // namespace
void logPackingReached(double share) {
    std::function<void(double)> hold;
    {
        const std::lock_guard lock(packingHoldMutex);
        hold = packingHoldFunction;
    }
    if (hold) hold(share);
}

namespace {
const QString kUpload = QStringLiteral("/app/feedback/screenshot/upload/batch");
const QString kLogUpload = QStringLiteral("/app/feedback/log/upload/single");
const QString kFeedback = QStringLiteral("/app/feedback/add");

QJsonObject entry(const QString& id, const QString& sn) {
    return {{"id", id}, {"sn", sn}, {"updateTime", "2026-01-02"}, {"createTime", "2026-01-01"}};
}

bool isWithin(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor) return true;
    }
    return false;
}

class AccountWindow : public AccountPageFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        UserStore::clearUserDataForLogout();
    }
    void TearDown() override {
        TestAccess::uploadWorkerProbe() = nullptr;
        CustomLoadingViewController::hideLoading();
        advance(10);  // queued tips run out
        ShellFixture::TearDown();
    }

    // The main window of a returning user who has chosen no region.
    MainViewController& openMainWithoutRegion() {
        startDelegate();
        Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
        window = std::make_unique<TAWindowController>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        advance(1.6);
        return *window->mainViewController();
    }

    // What the window shows on top at the widget's centre.
    QWidget* topAt(QWidget* widget) const { return window->childAt(widget->mapTo(window.get(), widget->rect().center())); }
    // A press at the widget's place, delivered by the window system to whatever is on top there.
    void pressAt(QWidget* widget) {
        const QPoint at = widget->mapTo(window.get(), widget->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        TestUtil::processEvents();
    }
    static bool waitFor(const std::function<bool()>& done, int ms = TestUtil::kPatienceMs) { return TestUtil::waitUntil(done, ms); }
    // The sheets' fades have ended; then `ms` more for what must not happen.
    static void settle(int ms = 200) {
        TestUtil::waitForAnimations();
        TestUtil::waitUntil([] { return false; }, ms);
    }

    // The shown screen of a class among the main view's children.
    template <typename T>
    static T* shownScreen(const QWidget* main) {
        for (T* screen : main->findChildren<T*>()) {
            if (screen->isVisible()) return screen;
        }
        return nullptr;
    }

    template <typename T>
    T* sheet() const {
        for (T* s : window->findChildren<T*>()) {
            if (s->isVisible() && !s->isClosing()) return s;
        }
        return nullptr;
    }

    // The edit sheet left with its Cancel, pressed where it is shown, and gone with its fade.
    void closeEditSheet(EditUserInfoView* form) {
        pressAt(form->cancelButton);
        ASSERT_TRUE(waitFor([this] { return sheet<EditUserInfoView>() == nullptr; }));
        settle(400);
    }
    FeedbackView* openFeedback(AccountViewController& page) {
        click(page.otherView->feedbackButton);
        FeedbackView* form = sheet<FeedbackView>();
        EXPECT_NE(form, nullptr);
        return form;
    }
    // A feedback with one screenshot sent from its form, whose upload the backend holds until
    // releaseHeld() and then answers without ids (the upload failed).
    FeedbackView* sendFeedbackWithHeldUpload(AccountViewController& page, const QUrl& screenshot) {
        FakeBackend::Reply slow;
        slow.hold = true;
        slow.body = R"({"code":0,"message":"success"})";
        backend.setReply(kUpload, slow);
        FeedbackView* form = openFeedback(page);
        if (!form) return nullptr;
        fill(form, QStringLiteral("ada@example.com"), {screenshot});
        pressAt(form->confirmButton);
        return form;
    }
    static void fill(FeedbackView* form, const QString& contact, const QList<QUrl>& screenshots = {}) {
        if (!screenshots.isEmpty()) {
            form->imagePackerView->fileChooser = [screenshots](QWidget*) { return std::optional<QList<QUrl>>(screenshots); };
            form->imagePackerView->selectImages();
        }
        QTest::keyClicks(form->nameTextField->textField(), QStringLiteral("Ada"));
        QTest::keyClicks(form->contactInfoTextField->textField(), contact);
        QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("The left ear cup crackles."));
    }
    // A run log of about `bytes` of random text in lines of 100 characters, written in blocks.
    static bool writeRandomLines(const QString& path, qint64 bytes, quint32 seed) {
        QFile log(path);
        if (!log.open(QIODevice::WriteOnly)) return false;
        QRandomGenerator random(seed);
        QByteArray raw(3 << 20, '\0');
        for (qint64 written = 0; written < bytes;) {
            random.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
            QByteArray text = raw.toBase64();
            for (qsizetype at = 99; at < text.size(); at += 100) text[at] = '\n';
            if (log.write(text) != text.size()) return false;
            written += text.size();
        }
        return true;
    }
    static QString picture(const QTemporaryDir& dir, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(QStringLiteral("shot-%1x%2.png").arg(size.width()).arg(size.height()));
        EXPECT_TRUE(image.save(path));
        return path;
    }
};
} // namespace

// A slow screenshot upload: the picture is shrunk off the main thread, the spinner covers the open
// form so a second press sends nothing, and the failure's tip is seen above the form.
TEST_F(AccountWindow, FeedbackSpinnerAndTipShowAboveTheFormAndASendingFormTakesNoSecondPress) {
    AccountViewController& page = openAccount();
    QTemporaryDir pictures;
    const QString big = picture(pictures, QSize(5000, 3000));
    std::atomic<int> shrinkRuns{0};
    std::atomic<bool> shrunkOnMain{false};
    TestAccess::uploadWorkerProbe() = [&] {
        ++shrinkRuns;
        if (Platform::Dispatch::isMainThread()) shrunkOnMain = true;
    };
    FeedbackView* form = sendFeedbackWithHeldUpload(page, QUrl::fromLocalFile(big));
    ASSERT_TRUE(form);
    auto& spinner = CustomLoadingViewController::shared();
    EXPECT_TRUE(spinner.isVisible());
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kUpload).size() == 1; }));
    EXPECT_EQ(shrinkRuns.load(), 1);
    EXPECT_FALSE(shrunkOnMain.load()) << "the picture was shrunk on the main thread";
    const auto parts = backend.requestsTo(kUpload).first().parts;
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(parts[0].fileName.startsWith("mac_screenshot_"));
    EXPECT_TRUE(parts[0].fileName.endsWith("_0.png"));
    EXPECT_EQ(parts[0].contentType, QByteArray("image/png"));
    EXPECT_EQ(parts[0].data.left(3), QByteArray("\xFF\xD8\xFF"));
    EXPECT_LE(QImage::fromData(parts[0].data).width(), 625);

    // The spinner is what the user sees and presses over the form's Confirm.
    EXPECT_TRUE(isWithin(topAt(form->confirmButton), &spinner));
    saveShot(window.get(), "window-feedback-slow-upload");
    pressAt(form->confirmButton);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle(500);
    EXPECT_EQ(backend.requestsTo(kUpload).size(), 1) << "a second press sent a second upload";
    // The spinner takes the pointer, not the keyboard. Confirm, pressed with the pointer, waits as
    // unavailable: the keyboard, walking the whole window, never comes to it to press it again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_FALSE(RefusingButton::takesPresses(form->confirmButton));
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        TestUtil::processEvents();
        EXPECT_NE(QApplication::focusWidget(), form->confirmButton) << "the keyboard came to the waiting Confirm";
    }
    settle(500);
    EXPECT_EQ(shrinkRuns.load(), 1) << "a second press from the keyboard started a second sending";
    EXPECT_EQ(backend.requestsTo(kUpload).size(), 1) << "a second press from the keyboard sent a second upload";

    backend.releaseHeld();
    auto& tips = CustomTipsViewController::shared();
    ASSERT_TRUE(waitFor([&] { return tips.isVisible() && tips.messageLabel()->text() == QStringLiteral("Image upload failed"); }));
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_TRUE(isWithin(topAt(tips.tipsView()), &tips)) << "the tip is hidden under the form";
    saveShot(window.get(), "window-feedback-upload-failed");
    EXPECT_TRUE(backend.requestsTo(kFeedback).isEmpty());
    EXPECT_FALSE(form->isClosing());

    // Once the outcome is shown, Confirm sends again.
    advance(2.5);
    backend.clearReplies();
    pressAt(form->confirmButton);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kFeedback).size() == 1; }));
    EXPECT_EQ(backend.requestsTo(kUpload).size(), 2);
}

// The batch registration's error tip is seen above the registration sheet.
TEST_F(AccountWindow, BatchRegistrationErrorTipShowsAboveTheSheet) {
    backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"), QJsonArray{entry("reg-1", "R470001")});
    AccountViewController& page = openAccount();
    ASSERT_TRUE(waitFor([&] { return page.registerView->model()->rowCount() == 1; }));
    click(page.registerView->registerButton);
    RegisterProductView* form = sheet<RegisterProductView>();
    ASSERT_TRUE(form);
    backend.setEnvelope(QStringLiteral("/app/user/addSerNum"), 2002, QStringLiteral("Already registered"));
    auto product = std::make_shared<Product>();
    product->serialNum = QStringLiteral("R480012345");
    form->registerProductsAction({product});
    auto& tips = CustomTipsViewController::shared();
    ASSERT_TRUE(waitFor([&] { return tips.isVisible() && tips.messageLabel()->text().contains(QStringLiteral("R480012345: Already registered")); }));
    EXPECT_TRUE(isWithin(topAt(tips.tipsView()), &tips));
    EXPECT_FALSE(form->isClosing());
}

// Rows are reused for other records: whatever reloads, reorders or shrinks the list, a row's delete
// sends the id of the record the row shows when it is pressed, and a question already open keeps the
// record it was asked for.
TEST_F(AccountWindow, DeletingAfterAReloadSendsTheRowsCurrentRecord) {
    const QString list = QStringLiteral("/app/user/serNumList");
    const QString del = QStringLiteral("/app/user/delSerNum");
    const QJsonObject a = entry("reg-a", "R830001"), b = entry("reg-b", "R470002"), c = entry("reg-c", "R480003"),
                      d = entry("reg-d", "R830004");
    AccountViewController& page = openAccount();
    auto ids = [&page] {
        QStringList shown;
        for (const SerialNumber& sn : page.serialNumbers()) shown << sn.id;
        return shown;
    };
    // The backend's list from now on, loaded as the page loads it.
    auto reload = [&](const QJsonArray& entries) {
        backend.setEnvelope(list, 0, QStringLiteral("success"), entries);
        page.loadDatas();
        QStringList expected;
        for (const auto& e : entries) expected << e.toObject().value("id").toString();
        return waitFor([&] { return ids() == expected && page.registerView->model()->rowCount() == expected.size(); });
    };
    auto pressDelete = [&](int row) -> CustomAlertViewController* {
        RecordListView* rows = page.registerView->tableView;
        if (row >= rows->model()->rowCount()) return nullptr;
        page.scrollView->ensureWidgetVisible(page.registerView);
        rows->scrollTo(rows->model()->index(row, 0));
        settle(50);
        const QPoint at = rows->viewport()->mapTo(window.get(), page.registerView->deleteButtonRect(row).center());
        EXPECT_EQ(window->childAt(at), rows->viewport());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        TestUtil::processEvents();
        CustomAlertViewController* alert = nullptr;
        waitFor([&] { return (alert = visibleAlert()) != nullptr; });
        return alert;
    };
    // Confirms the question and answers with the id that reached the backend.
    auto confirm = [&](CustomAlertViewController* alert) {
        const qsizetype before = backend.requestsTo(del).size();
        click(alert->confirmBtn());
        if (!waitFor([&] { return backend.requestsTo(del).size() == before + 1; })) return QString();
        return backend.requestsTo(del).last().json->toObject().value("id").toString();
    };
    struct Case {
        const char* name;
        QJsonArray first;
        std::function<CustomAlertViewController*()> steps;  // ends with the question of the press under test
        QString sent;
    };
    const Case cases[] = {
        {"a reload gives the row another record", {a},
         [&] { return reload({b}) ? pressDelete(0) : nullptr; }, "reg-b"},
        {"a reload reorders the rows", {a, b, c},
         [&] { return reload({c, a, b}) ? pressDelete(1) : nullptr; }, "reg-a"},
        {"the list shrinks, then grows with rows shown again", {a, b, c},
         [&] { return reload({b}) && reload({d, c, a}) ? pressDelete(2) : nullptr; }, "reg-a"},
        {"one row deleted, then the next one pressed", {a, b, c},
         [&]() -> CustomAlertViewController* {
             CustomAlertViewController* first = pressDelete(0);
             if (!first) return nullptr;
             backend.setEnvelope(list, 0, QStringLiteral("success"), QJsonArray{b, c});
             EXPECT_EQ(confirm(first), QStringLiteral("reg-a"));
             // The deletion's own reload.
             if (!waitFor([&] { return ids() == QStringList{"reg-b", "reg-c"}; })) return nullptr;
             return pressDelete(0);
         }, "reg-b"},
        {"a reload while the question is open", {a, b, c},
         [&]() -> CustomAlertViewController* {
             CustomAlertViewController* question = pressDelete(1);
             return question && reload({c, a}) ? question : nullptr;
         }, "reg-b"},
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        ASSERT_TRUE(reload(kase.first));
        CustomAlertViewController* question = kase.steps();
        ASSERT_TRUE(question);
        EXPECT_EQ(confirm(question), kase.sent);
        settle(100);
    }
}

// A list of products that cannot be loaded (refused, unreadable or lost on the way) is not an empty
// list: the page says nothing of an empty list it was never given, keeps the rows it showed, says the
// list could not be loaded and offers "Try Again", named and reached with Tab, which loads it again.
// Only the backend's own empty list reads "None". Each case in another language.
enum class ListFailure { refused, broken, lost };
struct ListFailureCase {
    const char* name;
    ListFailure failure;
    const char* language;
};
class ProductListFailure : public AccountWindow, public ::testing::WithParamInterface<ListFailureCase> {
protected:
    void fail() {
        FakeBackend::Reply reply;
        switch (GetParam().failure) {
        case ListFailure::refused:
            backend.setEnvelope(kList, 500, QStringLiteral("Service busy"));
            return;
        case ListFailure::broken:
            reply.body = "{\"code\":0,\"message\":\"success\",\"result\":[{\"id\":";
            break;
        case ListFailure::lost:
            reply.dropConnection = true;
            break;
        }
        backend.setReply(kList, reply);
    }
    void answer(const QJsonArray& entries) {
        backend.clearReplies();
        backend.setEnvelope(kList, 0, QStringLiteral("success"), entries);
    }
    // What the box tells: its placeholder's text, or the serial numbers of its rows; and the failure.
    static QString shown(const AccountViewController& page) {
        RegisterListView* box = page.registerView;
        QStringList rows;
        for (const SerialNumber& row : box->serialNumbers()) rows << row.sn;
        QString told = rows.isEmpty() || !box->tableView->isVisible() ? (box->placeholderRow()->contentLabel->isVisible() ? box->placeholderRow()->contentLabel->text()
                                                                                           : QStringLiteral("(nothing)"))
                                      : rows.join(QLatin1Char(','));
        if (box->loadFailedLabel->isVisible()) told += QStringLiteral(" | ") + box->loadFailedLabel->text();
        return told;
    }
    QString failed() const { return QStringLiteral(" | ") + localizable(QStringLiteral("Your products could not be loaded.")); }
    // Tab from the page's first control until the keyboard is on `target`, then Space.
    bool pressWithTheKeys(AccountViewController& page, QWidget* target) {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        page.infoView->editButton->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            TestUtil::processEvents();
        }
        if (QApplication::focusWidget() != target) return false;
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        TestUtil::processEvents();
        return true;
    }
    const QString kList = QStringLiteral("/app/user/serNumList");
};

TEST_P(ProductListFailure, IsSaidWithAWayToLoadAgainAndNeverShownAsNone) {
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam().language)));
    const QString kFailed = failed();
    fail();
    AccountViewController& page = openAccount();
    RegisterListView* box = page.registerView;
    // The first load fails: no "None", the failure said.
    ASSERT_TRUE(waitFor([&] { return shown(page) == QStringLiteral("(nothing)") + kFailed; })) << shown(page).toStdString();
    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(box->loadFailedLabel);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->role(), QAccessible::AlertMessage);
    QAccessibleInterface* again = QAccessible::queryAccessibleInterface(box->reloadButton);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(QAccessible::Name),
              captioned(localizable(QStringLiteral("Try Again")), localizable(QStringLiteral("Your products could not be loaded."))));
    page.scrollView->ensureWidgetVisible(box->reloadButton);
    TestUtil::processEvents();
    EXPECT_EQ(topAt(box->reloadButton), box->reloadButton);

    // "Try Again" with the keys loads the list.
    answer({entry("reg-a", "R830001"), entry("reg-b", "R470002"), entry("reg-c", "R480003")});
    ASSERT_TRUE(pressWithTheKeys(page, box->reloadButton));
    ASSERT_TRUE(waitFor([&] { return shown(page) == QStringLiteral("R830001,R470002,R480003"); })) << shown(page).toStdString();

    // A later load fails: the three rows stay, and the failure is said beside them.
    fail();
    Platform::NotificationCenter::defaultCenter().post(QStringLiteral("networkDidBecomeStable"));
    ASSERT_TRUE(waitFor([&] { return shown(page) == QStringLiteral("R830001,R470002,R480003") + kFailed; })) << shown(page).toStdString();
    EXPECT_EQ(page.serialNumbers().size(), 3);
    page.scrollView->ensureWidgetVisible(box->reloadButton);
    TestUtil::processEvents();
    EXPECT_EQ(topAt(box->reloadButton), box->reloadButton) << "the link is not covered";
    EXPECT_EQ(topAt(box->registerButton), box->registerButton) << "the register link is not covered";
    EXPECT_FALSE(box->reloadButton->geometry().intersects(box->registerButton->geometry()));
    saveShot(window.get(), QStringLiteral("product-list-failed-%1").arg(QString::fromLatin1(GetParam().name)));

    // The backend's own empty list, loaded again with a click: "None".
    answer({});
    pressAt(box->reloadButton);
    ASSERT_TRUE(waitFor([&] { return shown(page) == localizable(QStringLiteral("None")); })) << shown(page).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Failures, ProductListFailure,
                         ::testing::Values(ListFailureCase{"refused", ListFailure::refused, "en"},
                                           ListFailureCase{"broken", ListFailure::broken, "de"},
                                           ListFailureCase{"lost", ListFailure::lost, "ja"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The account page, its list of products (four: the list scrolls) and the feedback form scroll with
// the dark bars of the window's look, in German at the window's minimum size.
TEST_F(AccountWindow, ScrollBarsOfThePageTheProductListAndTheFeedbackFormAreDark) {
    LanguageType::setCurrentLanguage(LanguageType::de);
    backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"),
                        QJsonArray{entry("reg-1", "R830001"), entry("reg-2", "R470002"), entry("reg-3", "R480003"), entry("reg-4", "R830004")});
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    ASSERT_TRUE(waitFor([&] { return page.registerView->model()->rowCount() == 4; }));
    auto expectDark = [](QScrollBar* bar) {
        ASSERT_TRUE(waitFor([bar] { return bar->isVisible() && bar->maximum() > 0; }));
        bar->setValue(0);
        TestUtil::processEvents();
        // The handle at the top, the groove at the bottom.
        expectNear(drawnPixel(bar, QPoint(bar->width() / 2, 12)), QColor(0x4A, 0x4A, 0x4A), 6);
        expectNear(drawnPixel(bar, QPoint(bar->width() / 2, bar->height() - 3)), QColor(0x2A, 0x2A, 0x2A), 6);
    };
    {
        SCOPED_TRACE("account page");
        expectDark(page.scrollView->verticalScrollBar());
    }
    {
        SCOPED_TRACE("product list");
        page.scrollView->ensureWidgetVisible(page.registerView, 0, 0);
        expectDark(page.registerView->tableView->verticalScrollBar());
        saveShot(window.get(), QStringLiteral("window-product-list-de"));
    }
    {
        SCOPED_TRACE("feedback form");
        FeedbackView* form = openFeedback(page);
        ASSERT_TRUE(form);
        expectDark(form->scrollView->verticalScrollBar());
        saveShot(window.get(), QStringLiteral("window-feedback-de"));
        form->close();
        ASSERT_TRUE(waitFor([&] { return sheet<FeedbackView>() == nullptr; }));
    }
    {
        // The province picker of a phone account's edit sheet scrolls its columns down.
        SCOPED_TRACE("province picker");
        GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(QStringLiteral("China"), QStringLiteral("86"), QString()));
        TestUtil::processEvents();
        click(page.infoView->editButton);
        EditUserInfoView* form = sheet<EditUserInfoView>();
        ASSERT_TRUE(form);
        ASSERT_TRUE(waitFor([&] { return form->regionButton->isVisible(); }));
        pressAt(form->regionButton);
        ASSERT_TRUE(waitFor([&] { return form->regionView && form->regionView->isVisible(); }));
        expectDark(form->regionView->scroller);
        saveShot(window.get(), QStringLiteral("window-province-picker-de"));
    }
}

// The success notice shows its whole text, in English and in German.
TEST_F(AccountWindow, FeedbackSuccessNoticeShowsItsWholeText) {
    AccountViewController& page = openAccount();
    for (const LanguageType& language : {LanguageType::en, LanguageType::de}) {
        SCOPED_TRACE(language.value().toStdString());
        LanguageType::setCurrentLanguage(language);
        backend.clearRequests();
        FeedbackView* form = openFeedback(page);
        ASSERT_TRUE(form);
        fill(form, QStringLiteral("ada@example.com"));
        pressAt(form->confirmButton);
        FeedbackSucceedView* notice = nullptr;
        ASSERT_TRUE(waitFor([&] { return (notice = sheet<FeedbackSucceedView>()) != nullptr; }));
        settle(400);
        QLabel* tip = notice->tipLabel;
        const QRect needed = tip->fontMetrics().boundingRect(tip->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter, tip->text());
        EXPECT_LE(needed.height(), tip->contentsRect().height()) << tip->text().toStdString();
        EXPECT_LE(needed.width(), tip->contentsRect().width());
        EXPECT_TRUE(tip->visibleRegion().boundingRect().contains(needed));
        saveShot(window.get(), QStringLiteral("window-feedback-sent-") + language.value());
        pressAt(notice->okButton);
        advance(4);
        settle(400);
    }
}

// Without a region the form cannot say which kind of contact it asked for: it is sent as neither.
TEST_F(AccountWindow, FeedbackContactWithoutARegionIsSentAsNeitherEmailNorPhone) {
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMainWithoutRegion();
    ASSERT_FALSE(GlobalVar::shareInstance().selectedRegion());
    click(main.cell(5));
    auto* page = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_TRUE(page);
    FeedbackView* form = openFeedback(*page);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("ada@example.com"));
    pressAt(form->confirmButton);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kFeedback).size() == 1; }));
    const QJsonObject body = backend.requestsTo(kFeedback).first().json->toObject();
    EXPECT_FALSE(body.contains("email"));
    EXPECT_FALSE(body.contains("phone"));
    EXPECT_FALSE(body.contains("countryId"));
}

// The District row shows the application's selected region, not a region named in the record.
TEST_F(AccountWindow, DistrictRowShowsTheSelectedRegion) {
    QJsonObject user{{"id", "u-1001"}, {"nickname", "Ada"}, {"email", "ada@example.com"}, {"countryName", "Atlantis"}};
    backend.setEnvelope(QStringLiteral("/app/user/userData"), 0, QStringLiteral("success"), user);
    AccountViewController& page = openAccount();
    const auto region = GlobalVar::shareInstance().selectedRegion();
    ASSERT_TRUE(region);
    EXPECT_EQ(page.infoView->valueText(4), region->name);
    saveShot(window.get(), QStringLiteral("window-account-page-en"));
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(page.infoView->valueText(4), GlobalVar::shareInstance().selectedRegion()->name);
    saveShot(window.get(), QStringLiteral("window-account-page-de"));
}

// The calling code goes out only when the user picked one or the stored user had one.
TEST_F(AccountWindow, EditSheetSendsTheCallingCodeOnlyWhenPickedOrStored) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool pick;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"preselected only", std::nullopt, false, std::nullopt},
        {"stored", QStringLiteral("49"), false, QStringLiteral("49")},
        {"picked", std::nullopt, true, QString()},  // the code after the preselected one
    };
    AccountViewController& page = openAccount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject user{{"id", "u-1001"}, {"nickname", "Ada"}, {"email", "ada@example.com"}};
        if (c.stored) user.insert("geoCode", *c.stored);
        backend.setEnvelope(QStringLiteral("/app/user/userData"), 0, QStringLiteral("success"), user);
        page.loadDatas();
        ASSERT_TRUE(waitFor([&] { return UserStore::getUser() && UserStore::getUser()->geoCode == c.stored; }));
        backend.clearRequests();
        click(page.infoView->editButton);
        EditUserInfoView* form = sheet<EditUserInfoView>();
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->phoneCodeMenu->isVisible());
        std::optional<QString> expected = c.sent;
        if (c.pick) {
            expected = form->phoneCodeMenu->itemText(form->phoneCodeMenu->currentIndex() + 1);
            form->phoneCodeMenu->setFocus();
            QTest::keyClick(form->phoneCodeMenu, Qt::Key_Down);
        }
        pressAt(form->confirmButton);
        ASSERT_TRUE(waitFor([&] { return !backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty(); }));
        const QJsonObject body = backend.requestsTo(QStringLiteral("/app/user/updateUserData")).first().json->toObject();
        EXPECT_EQ(body.contains("geoCode"), expected.has_value());
        if (expected) {
            EXPECT_EQ(body.value("geoCode").toString(), *expected);
        }
        ASSERT_TRUE(waitFor([&] { return sheet<EditUserInfoView>() == nullptr; }));
        settle(400);
    }
}

// The edit sheet at the window's smallest size, in English and German: whole placeholders, a
// translated birthday pattern, a date picker that leaves Confirm free, and a visible answer to a
// name of blanks.
TEST_F(AccountWindow, EditSheetShowsWholeTextsAndKeepsConfirmFree) {
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    const struct {
        LanguageType language;
        QString birthdayPattern;
    } cases[] = {{LanguageType::en, QStringLiteral("YYYY-MM-DD")}, {LanguageType::de, QStringLiteral("JJJJ-MM-TT")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value().toStdString());
        LanguageType::setCurrentLanguage(c.language);
        backend.clearRequests();
        click(page.infoView->editButton);
        EditUserInfoView* form = sheet<EditUserInfoView>();
        ASSERT_TRUE(form);
        settle(400);
        for (QLineEdit* field : {form->accountTextField, form->nameTextField, form->brithdayTextField}) {
            const int room = field->contentsRect().width() - 8;  // the frame's and the text's margins
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room) << field->placeholderText().toStdString();
        }
        EXPECT_EQ(form->brithdayTextField->placeholderText(), c.birthdayPattern);
        saveShot(window.get(), QStringLiteral("window-edit-sheet-") + c.language.value());

        pressAt(form->brithdayTextField);
        ASSERT_TRUE(form->datePicker && form->datePicker->isVisible());
        EXPECT_TRUE(window->rect().contains(QRect(form->datePicker->mapTo(window.get(), QPoint(0, 0)), form->datePicker->size())));
        EXPECT_TRUE(isWithin(topAt(form->confirmButton), form->confirmButton)) << "the date picker covers Confirm";
        saveShot(window.get(), QStringLiteral("window-edit-sheet-date-") + c.language.value());
        pressAt(form->brithdayTextField);
        EXPECT_FALSE(form->datePicker->isVisible());

        form->nameTextField->setFocus();
        form->nameTextField->selectAll();
        QTest::keyClicks(form->nameTextField, QStringLiteral("   "));
        pressAt(form->confirmButton);
        EXPECT_TRUE(form->nameErrorButton->isVisible()) << "a name of blanks gave no visible answer";
        EXPECT_FALSE(form->nameErrorButton->text().isEmpty());
        settle(300);
        EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty());
        closeEditSheet(form);
    }
}

// The birthday picker at the window's smallest size, for an email and a phone account (with its
// District row): one panel right below or above its field, wholly inside the window and clear of
// the sheet's buttons, its text entry in the field's pattern and no date editor elsewhere; a day
// picked with the keys or the mouse (today's too) fills the field and closes it, and Escape closes
// it leaving the field and the sheet as they were.
TEST_F(AccountWindow, BirthdayPickerOpensAtItsFieldAndPicksADay) {
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    EXPECT_EQ(window->size(), QSize(900, 620));
    const struct {
        LanguageType language;
        const char* callingCode;
    } cases[] = {{LanguageType::en, "49"}, {LanguageType::de, "86"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callingCode);
        LanguageType::setCurrentLanguage(c.language);
        for (const OVRegionModel& region : GlobalVar::shareInstance().regionModes()) {
            if (region.value == QLatin1String(c.callingCode)) GlobalVar::shareInstance().setSelectedRegion(region);
        }
        click(page.infoView->editButton);
        EditUserInfoView* form = sheet<EditUserInfoView>();
        ASSERT_TRUE(form);
        settle(400);
        EXPECT_EQ(form->regionBox->isVisible(), QLatin1String(c.callingCode) == QLatin1String("86"));
        const QDate today = QDate::currentDate();
        auto openPicker = [&] {
            pressAt(form->brithdayTextField);
            return form->datePicker && form->datePicker->isVisible();
        };
        auto pickerKey = [&](Qt::Key key) {
            QTest::keyClick(window->windowHandle(), key);
            TestUtil::processEvents();
        };
        ASSERT_TRUE(openPicker());
        LinkedDatePicker* picker = form->datePicker;
        const QRect panel(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
        const QRect field(form->brithdayTextField->mapTo(window.get(), QPoint(0, 0)), form->brithdayTextField->size());
        EXPECT_TRUE(window->rect().contains(panel));
        EXPECT_TRUE(panel.top() == field.bottom() + 1 || panel.bottom() + 1 == field.top()) << "the picker is away from its field";
        EXPECT_LE(std::abs(panel.center().x() - field.center().x()), 1);
        EXPECT_TRUE(isWithin(topAt(form->confirmButton), form->confirmButton)) << "the date picker covers Confirm";
        // The text entry lies on the picker's own ground, which stands apart from the sheet.
        QDateEdit* entry = picker->inputDatePicker();
        EXPECT_EQ(entry->text().toStdString(), today.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        const QImage drawn = window->grab().toImage().scaled(window->size());
        const QRect entryRect(entry->mapTo(window.get(), QPoint(0, 0)), entry->size());
        expectNear(drawn.pixelColor(entryRect.center().x(), entryRect.top() - 3), NSColor::_393939(), 4);
        expectNear(drawn.pixelColor(entryRect.center().x(), entryRect.bottom() + 3), NSColor::_393939(), 4);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QDateEdit* edit : top->findChildren<QDateEdit*>()) {
                if (edit->isVisible()) {
                    EXPECT_EQ(edit, entry) << "a second date editor is shown";
                }
            }
        }
        // Days after today cannot be picked and are drawn dimmer than the first of the month.
        {
            auto* days = picker->calendarDatePicker()->findChild<QTableView*>();
            ASSERT_TRUE(days);
            const QAbstractItemModel* model = days->model();
            const int columns = model->columnCount();
            auto cell = [&](int n) { return model->index(n / columns, n % columns); };  // row 0 names the weekdays
            int first = -1, todays = -1;
            for (int n = columns; n < model->rowCount() * columns && todays < 0; ++n) {
                const int day = cell(n).data().toInt();
                if (first < 0 && day == 1) first = n;
                if (first >= 0 && day == today.day()) todays = n;
            }
            ASSERT_GE(todays, 0);
            EXPECT_EQ(days->currentIndex(), cell(todays)) << "the day marked is not the date shown";
            auto ink = [&](int n) { return qGray(cell(n).data(Qt::ForegroundRole).value<QColor>().rgb()); };
            if (todays + 1 < model->rowCount() * columns) {
                EXPECT_GT(ink(first), ink(todays + 1) + 60) << "a day after today looks pickable";
            }
        }
        // The calendar names the month in the application's language.
        auto* month = picker->calendarDatePicker()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month);
        EXPECT_EQ(month->text().toStdString(), c.language.locale().standaloneMonthName(today.month()).toStdString());
        saveShot(window.get(), QStringLiteral("window-birthday-picker-") + c.language.value());

        pickerKey(Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_TRUE(form->isVisible()) << "Escape closed the sheet with the picker";
        EXPECT_EQ(window->focusWidget(), form->brithdayButton) << "the keyboard left the birthday";
        // The control the keyboard is on spans the field, so its ring frames the field.
        EXPECT_EQ(QRect(form->brithdayButton->mapTo(window.get(), QPoint(0, 0)), form->brithdayButton->size()), field);
        EXPECT_TRUE(form->brithdayTextField->text().isEmpty());

        // A press on a day of the calendar, delivered where it is drawn.
        auto clickDay = [&](const std::function<bool(const QModelIndex&)>& which) {
            auto* days = picker->calendarDatePicker()->findChild<QTableView*>();
            ASSERT_TRUE(days);
            const QAbstractItemModel* model = days->model();
            for (int row = 1; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex day = model->index(row, column);
                    if (!which(day)) continue;
                    const QPoint at = days->viewport()->mapTo(window.get(), days->visualRect(day).center());
                    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                    TestUtil::processEvents();
                    return;
                }
            }
            ADD_FAILURE() << "no such day shown";
        };
        // The arrows move the day and pick nothing; Return picks the day moved to.
        ASSERT_TRUE(openPicker());
        for (int step = 1; step <= 2; ++step) {
            pickerKey(Qt::Key_Left);
            EXPECT_TRUE(picker->isVisible()) << "an arrow closed the picker";
            EXPECT_EQ(picker->calendarDatePicker()->selectedDate(), today.addDays(-step));
            EXPECT_EQ(entry->date(), today.addDays(-step));
            EXPECT_TRUE(form->brithdayTextField->text().isEmpty()) << "an arrow picked a day";
        }
        const QDate picked = today.addDays(-2);
        const QDate first(picked.year(), picked.month(), 1);
        const struct {
            const char* how;
            std::function<void()> pick;
            QDate opensOn;
            QDate expected;
        } picks[] = {
            {"return after the arrows", [&] { pickerKey(Qt::Key_Return); }, picked, picked},
            // Reopened on the day picked, not on today.
            {"return", [&] { pickerKey(Qt::Key_Return); }, picked, picked},
            {"click on the first", [&] { clickDay([](const QModelIndex& day) { return day.data().toString() == QLatin1String("1"); }); },
             picked, first},
            {"click on the day selected",
             [&] {
                 auto* days = picker->calendarDatePicker()->findChild<QTableView*>();
                 clickDay([days](const QModelIndex& day) { return day == days->currentIndex(); });
             },
             first, first},
        };
        bool firstPick = true;
        for (const auto& p : picks) {
            SCOPED_TRACE(p.how);
            if (!firstPick) {
                ASSERT_TRUE(openPicker());
            }
            firstPick = false;
            EXPECT_EQ(picker->calendarDatePicker()->selectedDate(), p.opensOn);
            EXPECT_EQ(entry->date(), p.opensOn);
            p.pick();
            EXPECT_EQ(form->brithdayTextField->text().toStdString(), p.expected.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
            EXPECT_FALSE(picker->isVisible());
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(window->focusWidget(), form->brithdayButton) << "the keyboard left the birthday";
        }
        closeEditSheet(form);
    }
}

// The pickers shown in a sheet's place (the feedback's product picker, the edit sheet's district
// picker) and the birthday calendar follow the window as it grows and shrinks, as the sheets do:
// the pickers centred on the window, the calendar at the birthday field.
TEST_F(AccountWindow, PickersInASheetsPlaceFollowTheWindow) {
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    const QList<QSize> sizes{QSize(1600, 1000), QSize(1240, 860), QSize(900, 620)};
    auto expectCentred = [this, &sizes](QWidget* picker, const QString& shot) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(size.width());
            window->resize(size);
            // The window system resizes the window, its mask follows and the picker is placed anew.
            waitFor([&] {
                QWidget* mask = picker->parentWidget();
                const QPoint centre = picker->mapTo(window.get(), picker->rect().center());
                return window->size() == size && mask->geometry() == window->rect() &&
                       (centre - mask->mapTo(window.get(), mask->rect().center())).manhattanLength() <= 2;
            });
            ASSERT_EQ(window->size(), size);
            ASSERT_TRUE(picker->isVisible());
            const QRect at(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
            QWidget* mask = picker->parentWidget();
            const QPoint maskCentre = mask->mapTo(window.get(), mask->rect().center());
            EXPECT_TRUE(window->rect().contains(at));
            EXPECT_LE((at.center() - maskCentre).manhattanLength(), 2) << "the picker is not centred where the sheets are";
            // What a press at its centre meets is the picker, not the page under the mask.
            EXPECT_TRUE(isWithin(topAt(picker), picker));
            if (size == sizes.first()) saveShot(window.get(), shot);
        }
    };
    {
        SCOPED_TRACE("product picker");
        FeedbackView* form = openFeedback(page);
        ASSERT_TRUE(form);
        // The form has faded in and is what a press meets, with what it asked the backend answered.
        ASSERT_TRUE(TestUtil::waitForAnimations());
        ASSERT_TRUE(TestUtil::waitForAnswers());
        ASSERT_TRUE(waitFor([&] { return isWithin(topAt(form), form); }));
        form->scrollView->ensureWidgetVisible(form->productButton, 0, 0);
        TestUtil::processEvents();
        pressAt(form->productButton);
        QPointer<FeedbackProductView> picker = form->productView();
        ASSERT_TRUE(picker && picker->isVisible());
        expectCentred(picker, QStringLiteral("window-product-picker-large"));
        pressAt(picker->cancelButton);
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }, 5000));
        form->close();
        ASSERT_TRUE(waitFor([&] { return sheet<FeedbackView>() == nullptr; }));
    }
    GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(QStringLiteral("China"), QStringLiteral("86"), QString()));
    TestUtil::processEvents();
    click(page.infoView->editButton);
    EditUserInfoView* form = sheet<EditUserInfoView>();
    ASSERT_TRUE(form);
    // The form has faded in and is what a press meets, with what it asked the backend answered.
    ASSERT_TRUE(TestUtil::waitForAnimations());
    ASSERT_TRUE(TestUtil::waitForAnswers());
    ASSERT_TRUE(waitFor([&] { return isWithin(topAt(form), form); }));
    {
        SCOPED_TRACE("district picker");
        pressAt(form->regionButton);
        RegionSelectView* picker = form->regionView;
        ASSERT_TRUE(picker && picker->isVisible());
        expectCentred(picker, QStringLiteral("window-district-picker-large"));
        pressAt(picker->findChild<StateButton*>(QStringLiteral("cancelButton")));
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }, 5000));
    }
    {
        SCOPED_TRACE("birthday calendar");
        pressAt(form->brithdayTextField);
        LinkedDatePicker* picker = form->datePicker;
        ASSERT_TRUE(picker && picker->isVisible());
        for (const QSize size : sizes) {
            SCOPED_TRACE(size.width());
            window->resize(size);
            // The window system resizes the window; the sheet is centred anew and its calendar follows its field.
            waitFor([&] {
                QWidget* mask = form->parentWidget();
                const QPoint centre = form->mapTo(window.get(), form->rect().center());
                const QRect panel(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
                const QRect field(form->brithdayTextField->mapTo(window.get(), QPoint(0, 0)), form->brithdayTextField->size());
                return window->size() == size && mask->geometry() == window->rect() &&
                       (centre - mask->mapTo(window.get(), mask->rect().center())).manhattanLength() <= 2 &&
                       (panel.top() == field.bottom() + 1 || panel.bottom() + 1 == field.top()) && std::abs(panel.center().x() - field.center().x()) <= 1;
            });
            ASSERT_TRUE(picker->isVisible());
            const QRect panel(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
            const QRect field(form->brithdayTextField->mapTo(window.get(), QPoint(0, 0)), form->brithdayTextField->size());
            EXPECT_TRUE(window->rect().contains(panel));
            EXPECT_TRUE(panel.top() == field.bottom() + 1 || panel.bottom() + 1 == field.top()) << "the calendar is away from its field";
            EXPECT_LE(std::abs(panel.center().x() - field.center().x()), 1);
        }
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    }
    closeEditSheet(form);
}

// The calling-code and Gender choosers of the edit sheet draw their arrow on their own ground, like
// every chooser of the window, not on a black square.
TEST_F(AccountWindow, EditSheetChoosersDrawTheirArrowOnTheirOwnGround) {
    for (const OVRegionModel& region : GlobalVar::shareInstance().regionModes()) {
        if (region.value == QLatin1String("49")) GlobalVar::shareInstance().setSelectedRegion(region);
    }
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    click(page.infoView->editButton);
    EditUserInfoView* form = sheet<EditUserInfoView>();
    ASSERT_TRUE(form);
    settle(400);
    for (QComboBox* chooser : {form->phoneCodeMenu, form->genderMenu}) {
        SCOPED_TRACE(chooser->objectName().toStdString());
        ASSERT_TRUE(chooser->isVisible());
        QStyleOptionComboBox option;
        option.initFrom(chooser);
        option.subControls = QStyle::SC_All;
        const QRect arrow = chooser->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, chooser);
        ASSERT_FALSE(arrow.isEmpty());
        QImage drawn = chooser->grab().toImage();
        drawn.setDevicePixelRatio(1.0);
        drawn = drawn.scaled(chooser->size());
        const int ground = qGray(drawn.pixel(4, chooser->height() / 2));
        int darker = 0;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
            for (int x = arrow.left(); x <= arrow.right(); ++x) darker += qGray(drawn.pixel(x, y)) < ground - 24;
        }
        EXPECT_EQ(darker, 0) << "the arrow area is darker than the chooser's ground " << ground;
        EXPECT_GT(lightestDrawn(chooser), 0xB0) << "the arrow is drawn";
    }
    saveShot(window.get(), QStringLiteral("window-edit-sheet-choosers"));
}

// Every chooser of the window has one look, the look of the text fields beside it: their dark ground
// and thin frame, and no box of its own around the arrow. The edit sheet's calling-code and Gender
// choosers, and the Settings page's language chooser.
TEST_F(AccountWindow, EveryChooserHasTheLookOfTheTextFields) {
    for (const OVRegionModel& region : GlobalVar::shareInstance().regionModes()) {
        if (region.value == QLatin1String("49")) GlobalVar::shareInstance().setSelectedRegion(region);
    }
    AccountViewController& page = openAccount();
    click(page.infoView->editButton);
    EditUserInfoView* form = sheet<EditUserInfoView>();
    ASSERT_TRUE(form);
    settle(400);
    auto drawn = [](QWidget* widget) {
        QImage image = widget->grab().toImage();
        image.setDevicePixelRatio(1.0);
        return image.scaled(widget->size());
    };
    const QImage field = drawn(form->brithdayTextField);
    const QColor fieldGround = field.pixelColor(4, field.height() / 2);
    const QColor fieldFrame = field.pixelColor(field.width() / 2, 0);
    expectNear(fieldGround, NSColor::_2A2A2A(), 6);
    auto expectLikeTheFields = [&](QComboBox* chooser) {
        SCOPED_TRACE(chooser->objectName().toStdString());
        ASSERT_TRUE(chooser->isVisible());
        const QImage image = drawn(chooser);
        expectNear(image.pixelColor(4, image.height() / 2), fieldGround, 6);
        expectNear(image.pixelColor(image.width() / 2, 0), fieldFrame, 10);
        QStyleOptionComboBox option;
        option.initFrom(chooser);
        option.subControls = QStyle::SC_All;
        const QRect arrow = chooser->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, chooser);
        ASSERT_FALSE(arrow.isEmpty());
        // The arrow's area, away from the arrow itself: the chooser's own ground, no box edge.
        for (const QPoint at : {QPoint(arrow.left() + 1, 4), QPoint(arrow.left() + 1, image.height() - 5), QPoint(arrow.right() - 2, 4)})
            expectNear(image.pixelColor(at), fieldGround, 6);
        EXPECT_GT(lightestDrawn(chooser), 0xB0) << "the arrow is drawn";
    };
    expectLikeTheFields(form->phoneCodeMenu);
    expectLikeTheFields(form->genderMenu);
    saveShot(window.get(), QStringLiteral("window-edit-sheet-choosers-look"));
    closeEditSheet(form);
    MainViewController* main = window->mainViewController();
    click(main->cell(3));
    auto* settings = qobject_cast<SettingViewController*>(main->page(3));
    ASSERT_TRUE(settings);
    settle(100);
    expectLikeTheFields(settings->generalView()->laguageMenu());
}

// The birthday calendar names the months and the days of the week in the application's language,
// every one of them (the backend's language codes are no locale names).
TEST_F(AccountWindow, BirthdayCalendarNamesMonthsAndDaysInEveryLanguage) {
    AccountViewController& page = openAccount();
    const QDate today = QDate::currentDate();
    const struct {
        LanguageType language;
        const char* locale;
    } cases[] = {{LanguageType::en, "en_US"}, {LanguageType::zh, "zh_CN"}, {LanguageType::HK, "zh_HK"}, {LanguageType::fr, "fr_FR"},
                 {LanguageType::de, "de_DE"}, {LanguageType::es, "es_ES"},  {LanguageType::ja, "ja_JP"}, {LanguageType::ko, "ko_KR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale expected{QString::fromLatin1(c.locale)};
        ASSERT_EQ(expected.name(), QString::fromLatin1(c.locale)) << "this system knows no such locale";
        LanguageType::setCurrentLanguage(c.language);
        click(page.infoView->editButton);
        EditUserInfoView* form = sheet<EditUserInfoView>();
        ASSERT_TRUE(form);
        settle(400);
        pressAt(form->brithdayTextField);
        ASSERT_TRUE(form->datePicker && form->datePicker->isVisible());
        QCalendarWidget* calendar = form->datePicker->calendarDatePicker();
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month);
        EXPECT_EQ(month->text().toStdString(), expected.standaloneMonthName(today.month()).toStdString());
        if (c.language.fileKey != LanguageType::en.fileKey) {
            EXPECT_NE(month->text(), QLocale::c().standaloneMonthName(today.month())) << "the month is named in English";
        }
        // The row of weekday names holds the language's name of Monday.
        auto* days = calendar->findChild<QTableView*>();
        ASSERT_TRUE(days);
        QStringList weekdays;
        for (int column = 0; column < days->model()->columnCount(); ++column) weekdays << days->model()->index(0, column).data().toString();
        EXPECT_TRUE(weekdays.contains(expected.dayName(Qt::Monday, QLocale::ShortFormat))) << weekdays.join(u' ').toStdString();
        // The calendar and its date line are read by their own names, in the language.
        const struct {
            QWidget* part;
            const char* name;
        } parts[] = {{calendar, "Calendar"}, {form->datePicker->inputDatePicker(), "Date"}};
        for (const auto& part : parts) {
            const QString read = QAccessible::queryAccessibleInterface(part.part)->text(QAccessible::Name);
            EXPECT_EQ(read, localizable(QString::fromLatin1(part.name)));
        }
        if (c.language.fileKey != LanguageType::en.fileKey) {
            EXPECT_NE(QAccessible::queryAccessibleInterface(calendar)->text(QAccessible::Name), QStringLiteral("Calendar")) << "read in English";
        }
        if (c.language == LanguageType::es) saveShot(window.get(), QStringLiteral("window-birthday-picker-es"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        closeEditSheet(form);
    }
}

// While the feedback is being sent, the spinner covers the window whatever its size and Escape
// leaves the form alone; the tip that follows stays centred on the window too.
TEST_F(AccountWindow, SpinnerAndTipFollowTheWindowAndEscapeWaitsWhileTheFeedbackSends) {
    AccountViewController& page = openAccount();
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    QTemporaryDir pictures;
    FeedbackView* form = sendFeedbackWithHeldUpload(page, QUrl::fromLocalFile(picture(pictures, QSize(200, 100))));
    ASSERT_TRUE(form);
    auto& spinner = CustomLoadingViewController::shared();
    ASSERT_TRUE(spinner.isVisible());
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kUpload).size() == 1; }));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    settle(500);
    EXPECT_TRUE(form->isVisible() && !form->isClosing()) << "Escape closed the form while it was sending";
    EXPECT_TRUE(spinner.isVisible());

    auto expectCentred = [this](QWidget* layer, QWidget* box) {
        EXPECT_EQ(layer->parentWidget(), window.get());
        EXPECT_EQ(layer->geometry(), window->rect()) << "the layer does not cover the window";
        const QPoint centre = box->mapTo(window.get(), box->rect().center());
        EXPECT_LE((centre - window->rect().center()).manhattanLength(), 2) << "the box is not centred on the window";
    };
    for (const QSize size : {QSize(1240, 860), QSize(900, 620)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        TestUtil::processEvents();
        ASSERT_EQ(window->size(), size);
        expectCentred(&spinner, spinner.loadingView());
        // Confirm moved with the form: the spinner is still what a press there meets.
        EXPECT_TRUE(isWithin(topAt(form->confirmButton), &spinner)) << "the form's Confirm can be pressed under the spinner";
    }
    saveShot(window.get(), QStringLiteral("window-feedback-spinner-resized"));

    backend.releaseHeld();
    auto& tips = CustomTipsViewController::shared();
    ASSERT_TRUE(waitFor([&] { return tips.isVisible() && tips.messageLabel()->text() == QStringLiteral("Image upload failed"); }));
    EXPECT_FALSE(spinner.isVisible());
    window->resize(1240, 860);
    TestUtil::processEvents();
    expectCentred(&tips, tips.tipsView());
    EXPECT_TRUE(isWithin(topAt(tips.tipsView()), &tips));
    // With the sending over, Escape is the form's again.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return sheet<FeedbackView>() == nullptr; }));
}

// After the last picture is deleted with its badge, the tile that comes under the resting pointer
// is the add tile, which carries neither the badge nor the hover frame.
TEST_F(AccountWindow, TheAddTileUnderThePointerShowsNoBadgeAfterTheLastPictureGoes) {
    AccountViewController& page = openAccount();
    QTemporaryDir pictures;
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    settle(400);
    const QList<QUrl> files{QUrl::fromLocalFile(picture(pictures, QSize(200, 100))), QUrl::fromLocalFile(picture(pictures, QSize(100, 200)))};
    GQImagePickerView* picker = form->imagePackerView;
    picker->fileChooser = [files](QWidget*) { return std::optional<QList<QUrl>>(files); };
    picker->selectImages();
    settle(100);
    ASSERT_EQ(picker->visibleItems().size(), 3);
    ImageCollectionItem* last = picker->visibleItems().at(1);
    const QPoint badge = last->deleteButton()->geometry().center();
    auto pointTo = [this](QWidget* widget, QPoint local) {
        const QPoint global = widget->mapToGlobal(local);
        if (QCursor::pos() == global) QCursor::setPos(global + QPoint(1, 1));
        QCursor::setPos(global);
        TestUtil::processEvents();
    };
    pointTo(last, QPoint(20, 40));
    pointTo(last, badge);
    ASSERT_TRUE(last->deleteButton()->isVisible());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, last->mapTo(window.get(), badge));
    TestUtil::processEvents();
    ASSERT_EQ(picker->getSelectedImageURLs(), QList<QUrl>{files[0]});
    ASSERT_EQ(picker->visibleItems().size(), 2);
    ImageCollectionItem* add = picker->visibleItems().at(1);
    ASSERT_TRUE(add->isAddButton());
    ASSERT_TRUE(add->underMouse()) << "the add tile is not under the pointer";
    EXPECT_TRUE(add->deleteButton()->isHidden()) << "the add tile shows the delete badge";
    EXPECT_EQ(add->thumbnailBorderWidth(), 0) << "the add tile shows the hover frame";
    // Drawn: the thumbnail's top edge is the tile's ground, not the light frame.
    QWidget* thumbnail = add->thumbnailImageView();
    const QColor edge = drawnPixel(thumbnail, QPoint(thumbnail->width() / 2, 0));
    EXPECT_LT(qGray(edge.rgb()), qGray(NSColor::_9A9A9A().rgb()) - 40) << edge.name().toStdString();
    // Moving on the add tile changes nothing.
    pointTo(add, QPoint(20, 40));
    EXPECT_TRUE(add->deleteButton()->isHidden());
    EXPECT_EQ(add->thumbnailBorderWidth(), 0);
    saveShot(window.get(), QStringLiteral("window-feedback-add-tile-under-pointer"));
}

// The registration sheet's Autofill: its arrow after its title, the title whole in every language.
TEST_F(AccountWindow, AutofillArrowStandsAfterItsTitle) {
    backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"), QJsonArray{entry("reg-1", "R470001")});
    AccountViewController& page = openAccount();
    ASSERT_TRUE(waitFor([&] { return page.registerView->model()->rowCount() == 1; }));
    for (const LanguageType& language : {LanguageType::en, LanguageType::de}) {
        SCOPED_TRACE(language.value().toStdString());
        LanguageType::setCurrentLanguage(language);
        click(page.registerView->registerButton);
        RegisterProductView* form = sheet<RegisterProductView>();
        ASSERT_TRUE(form);
        settle(400);
        LoadingButton* autofill = form->autoFillButton;
        ASSERT_FALSE(autofill->imageRect().isEmpty());
        EXPECT_GE(autofill->imageRect().left(), autofill->titleRect().right()) << "the arrow stands before the title";
        EXPECT_GE(autofill->titleRect().left(), 0);
        EXPECT_LE(autofill->imageRect().right(), autofill->width());
        saveShot(window.get(), QStringLiteral("window-register-sheet-") + language.value());
        form->close();
        ASSERT_TRUE(waitFor([&] { return sheet<RegisterProductView>() == nullptr; }));
        settle(400);
    }
}

// Opening sign-up leaves the window's title bar alone.
TEST_F(AccountWindow, SignUpLeavesTheWindowTitleAlone) {
    MainViewController& main = openMain();
    const QString title = window->windowTitle();
    click(main.signUpButton());
    VerifyAccountViewController* screen = nullptr;
    ASSERT_TRUE(waitFor([&] { return (screen = main.findChild<VerifyAccountViewController*>()) != nullptr; }));
    TestUtil::processEvents();
    EXPECT_EQ(window->windowTitle(), title);
    // The region chooser's confirmation applies the account type of the new region again.
    screen->setAccountType(1);
    screen->setAccountType(2);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(title, QStringLiteral("Tarvo Studio"));
}

// A success reply without an access token signs nobody in and says so in the user's language.
TEST_F(AccountWindow, SuccessWithoutATokenIsToldInWords) {
    MainViewController& main = openMain();
    const struct {
        LanguageType language;
        QString text;
    } cases[] = {{LanguageType::en, QStringLiteral("The sign-in could not be completed. Please try again.")},
                 {LanguageType::de, QStringLiteral("Die Anmeldung konnte nicht abgeschlossen werden. Bitte versuchen Sie es erneut.")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value().toStdString());
        LanguageType::setCurrentLanguage(c.language);
        backend.scriptSignInSuccess(FakeBackend::SignInPaths::loginByPassword, FakeBackend::signInUser(std::nullopt));
        click(main.loginButton());
        LoginViewController* screen = nullptr;
        ASSERT_TRUE(waitFor([&] { return (screen = shownScreen<LoginViewController>(&main)) != nullptr; }));
        QTest::keyClicks(screen->accountInput()->textField(), QStringLiteral("ada@example.com"));
        QTest::keyClicks(screen->passwordInput()->textField(), QStringLiteral("abc12345"));
        click(screen->agreementButton());
        click(screen->loginButton());
        ASSERT_TRUE(waitFor([&] { return screen->errorTipLabel()->isVisible(); }));
        EXPECT_EQ(screen->errorTipLabel()->text(), c.text);
        EXPECT_FALSE(User::isLogin());
        click(screen->closeButton());
        // Closed screens go at the next deletion pass; until then a new one would not be added.
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return main.findChild<LoginViewController*>() == nullptr;
        }));
    }
}

// The face `font` draws the character at `index` of `text` in.
QString familyAt(const QFont& font, const QString& text, int index) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

// Latin text is drawn by the Latin face, Chinese, Japanese and Korean still by the CJK face, in the
// regional variant of the language where it is installed: on a screen opened in that language and
// on the sidebar made before the language changed.
TEST_F(AccountWindow, LatinTextInTheLatinFaceAndCjkInTheLanguagesOwnVariant) {
    if (!QFontDatabase::hasFamily(NSFont::latinFamily()) || !QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        GTEST_SKIP() << "the fonts of setup-deps.sh are not installed";
    MainViewController& main = openMain();
    auto firstCjk = [](const QString& text) {
        for (int i = 0; i < text.size(); ++i) {
            const QChar::Script script = text.at(i).script();
            if (script == QChar::Script_Han || script == QChar::Script_Hangul || script == QChar::Script_Hiragana ||
                script == QChar::Script_Katakana)
                return i;
        }
        return -1;
    };
    // The variant each language's forms are drawn in, where the system has it.
    auto variant = [](const QStringList& faces) {
        for (const QString& face : faces)
            if (QFontDatabase::hasFamily(face)) return face;
        return QStringLiteral("Noto Sans CJK SC");
    };
    const struct {
        LanguageType language;
        QString cjkFace;  // none for English
    } cases[] = {{LanguageType::en, QString()},
                 {LanguageType::ja, variant({QStringLiteral("Noto Sans CJK JP")})},
                 {LanguageType::zh, QStringLiteral("Noto Sans CJK SC")},
                 {LanguageType::HK, variant({QStringLiteral("Noto Sans CJK HK"), QStringLiteral("Noto Sans CJK TC")})},
                 {LanguageType::ko, variant({QStringLiteral("Noto Sans CJK KR")})},
                 {LanguageType::ja, variant({QStringLiteral("Noto Sans CJK JP")})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value().toStdString());
        LanguageType::setCurrentLanguage(c.language);
        TestUtil::processEvents();
        click(main.signUpButton());
        VerifyAccountViewController* screen = nullptr;
        ASSERT_TRUE(waitFor([&] { return (screen = shownScreen<VerifyAccountViewController>(&main)) != nullptr; }));
        const QLabel* subscribe = screen->subscribeLabel();
        const QString text = subscribe->text();
        if (c.cjkFace.isEmpty()) {
            const int apostrophe = static_cast<int>(text.indexOf(QChar(0x2019)));
            ASSERT_GE(apostrophe, 0);
            EXPECT_EQ(familyAt(subscribe->font(), text, apostrophe), NSFont::latinFamily());
            EXPECT_EQ(familyAt(subscribe->font(), text, 0), NSFont::latinFamily());
        } else {
            const int cjk = firstCjk(text);
            ASSERT_GE(cjk, 0) << text.toStdString();
            EXPECT_EQ(familyAt(subscribe->font(), text, cjk), c.cjkFace) << "a screen opened in the language";
            // The sidebar was made in an earlier language; its texts take the forms of this one.
            const QLabel* sidebar = main.cell(0)->textLabel();
            const int at = firstCjk(sidebar->text());
            ASSERT_GE(at, 0) << sidebar->text().toStdString();
            EXPECT_EQ(familyAt(sidebar->font(), sidebar->text(), at), c.cjkFace) << "the sidebar made before the change";
        }
        click(screen->closeButton());
        // Closed screens go at the next deletion pass; until then a new one would not be added.
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return main.findChild<VerifyAccountViewController*>() == nullptr;
        }));
    }
}

// A label styled by its size alone (the account's "Email address") draws in the same faces as the
// screens' own fonts: Latin text in the Latin face, not the desktop's default one, and Chinese,
// Japanese or Korean in the language's variant once the language changes.
TEST_F(AccountWindow, TextWithoutAFontOfItsOwnIsDrawnInTheScreensFaces) {
    if (!QFontDatabase::hasFamily(NSFont::latinFamily()) || !QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        GTEST_SKIP() << "the fonts of setup-deps.sh are not installed";
    AccountViewController& page = openAccount();
    ASSERT_FALSE(page.infoView->textLabels.isEmpty());
    const QLabel* label = page.infoView->textLabels.first();
    EXPECT_EQ(QFontInfo(label->font()).family().toStdString(), NSFont::latinFamily().toStdString()) << label->text().toStdString();
    const QString variant = QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK JP")) ? QStringLiteral("Noto Sans CJK JP")
                                                                                         : QStringLiteral("Noto Sans CJK SC");
    LanguageType::setCurrentLanguage(LanguageType::ja);
    TestUtil::processEvents();
    EXPECT_EQ(familyAt(label->font(), QStringLiteral("メール"), 0), variant);
    LanguageType::setCurrentLanguage(LanguageType::en);
}

// Count-downs kept per account by earlier versions are removed at start; the shared ones stay.
TEST_F(AccountWindow, StartRemovesCountdownsKeptPerAccount) {
    auto& defaults = Platform::UserDefaults::standard();
    const QStringList old{QStringLiteral("register.0123456789abcdeflastTime"), QStringLiteral("register.0123456789abcdeflastCountdown"),
                          QStringLiteral("changePassword.fedcba9876543210lastTime"),
                          QStringLiteral("LoginForCodeViewController.00112233445566aalastCountdown")};
    for (const QString& key : old) defaults.setValue(key, 60.0);
    defaults.setValue(QStringLiteral("registerlastCountdown"), 60.0);
    defaults.setValue(QStringLiteral("register.notadigestlastTime"), 1.0);
    startDelegate();
    for (const QString& key : old) EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
    EXPECT_TRUE(defaults.contains(QStringLiteral("registerlastCountdown")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("register.notadigestlastTime")));
}

// A newest run log of 100 MB that packs above the archive's bound still reaches the backend: its
// newest part, saying it was cut; the archive is not left behind.
TEST_F(AccountWindow, FeedbackKeepsItsLogsWithAHundredMegabyteNewestLog) {
    AccountViewController& page = openAccount();
    const QString folder = LogManager::logFilePath() + QStringLiteral("/2099-01-01");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString newest = folder + QStringLiteral("/LOG-2099-01-01 23:59:59.txt");
    // Random text packs to about three quarters of its size: above 60 MB whole.
    ASSERT_TRUE(writeRandomLines(newest, 25 * (4 << 20), 7));
    ASSERT_GE(QFileInfo(newest).size(), qint64(100) << 20);
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("ada@example.com"));
    click(form->sendLogClickBox);
    ASSERT_TRUE(form->sendLog());
    pressAt(form->confirmButton);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kFeedback).size() == 1; }, 240000));
    ASSERT_EQ(backend.requestsTo(kLogUpload).size(), 1) << "the feedback went without its logs";
    const QJsonObject body = backend.requestsTo(kFeedback).first().json->toObject();
    EXPECT_TRUE(body.contains("logFileId"));

    QTemporaryDir unpack;
    const QString zipPath = unpack.filePath(QStringLiteral("logs.zip"));
    {
        QFile zip(zipPath);
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        zip.write(backend.requestsTo(kLogUpload).first().parts.first().data);
    }
    EXPECT_LE(QFileInfo(zipPath).size(), qint64(60) << 20);
    ASSERT_TRUE(Platform::ZipArchive::extract(zipPath, unpack.filePath(QStringLiteral("out"))));
    QFile packed(unpack.filePath(QStringLiteral("out/2099-01-01/LOG-2099-01-01 23:59:59.txt")));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(packed.readLine().startsWith("[Tarvo Studio: this log was cut"));
    EXPECT_FALSE(QFile::exists(LogManager::zipFilePath())) << "the archive was left behind";
    QFile::remove(newest);
}

namespace {
// Which upload the backend ends the session on, the other still being made (the logs packed, the
// screenshot shrunk) until the session has ended.
struct EndedUploadCase {
    const char* name;
    bool endedOnTheScreenshots;
    FakeBackend::SessionEnd how;
};
class FeedbackOfAnEndedSession : public AccountWindow, public ::testing::WithParamInterface<EndedUploadCase> {};
} // namespace

// A signed-in user's feedback with a screenshot and the logs: the backend ends the session on one
// upload's answer while the other is still being made. Made afterwards, the other upload goes
// nowhere, nor does the feedback; nothing is sent without the token, and the spinner goes.
TEST_P(FeedbackOfAnEndedSession, SendsNothingOnceItsSessionHasEnded) {
    const EndedUploadCase c = GetParam();
    AccountViewController& page = openAccount();
    const QString folder = LogManager::logFilePath() + QStringLiteral("/2099-01-02");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = folder + QStringLiteral("/LOG-2099-01-02 10:00:00.txt");
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("The headset connected.\n");
    }
    QTemporaryDir pictures;
    const QString shot = picture(pictures, QSize(64, 48));
    // The other upload's making waits until the session has ended.
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    auto hold = [&] {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(60), [&ended] { return ended; });
    };
    auto release = [&] {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        wake.notify_all();
    };
    const auto cleanup = qScopeGuard([&] {
        release();
        holdPacking(nullptr);
        TestAccess::uploadWorkerProbe() = nullptr;
        QFile::remove(log);
    });
    if (c.endedOnTheScreenshots) {
        holdPacking([hold](double share) {
            if (share == 0) hold();
        });
    } else {
        TestAccess::uploadWorkerProbe() = hold;
    }
    const QString endsOn = c.endedOnTheScreenshots ? kUpload : kLogUpload;
    const QString other = c.endedOnTheScreenshots ? kLogUpload : kUpload;
    backend.setReply(endsOn, FakeBackend::sessionEndReply(c.how));

    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("ada@example.com"), {QUrl::fromLocalFile(shot)});
    click(form->sendLogClickBox);
    ASSERT_TRUE(form->sendLog());
    pressAt(form->confirmButton);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(endsOn).size() == 1 && !User::isLogin(); })) << "the session did not end";
    release();
    // Made now: the spinner goes once it has, the feedback then waiting for nothing more.
    auto& spinner = CustomLoadingViewController::shared();
    ASSERT_TRUE(waitFor([&] { return !spinner.isVisible(); })) << "the feedback still waits";
    TestUtil::processEvents();
    EXPECT_TRUE(backend.requestsTo(other).isEmpty()) << "the other upload went out after the session ended";
    EXPECT_TRUE(backend.requestsTo(kFeedback).isEmpty()) << "the feedback went out after the session ended";
    for (const QString& path : {kUpload, kLogUpload, kFeedback}) {
        for (const FakeBackend::RecordedRequest& r : backend.requestsTo(path))
            EXPECT_FALSE(r.header("token").isEmpty()) << path.toStdString() << " went out without the token";
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, FeedbackOfAnEndedSession,
                         ::testing::Values(EndedUploadCase{"screenshots_10000", true, FakeBackend::SessionEnd::code10000},
                                           EndedUploadCase{"screenshots_401", true, FakeBackend::SessionEnd::http401},
                                           EndedUploadCase{"logs_10000", false, FakeBackend::SessionEnd::code10000},
                                           EndedUploadCase{"logs_401", false, FakeBackend::SessionEnd::http401}),
                         [](const ::testing::TestParamInfo<EndedUploadCase>& info) { return std::string(info.param.name); });

namespace {
// Where the feedback is when its form's Cancel is pressed.
enum class SendingStep { packingTheLogs, uploadingTheLogs, uploadingTheScreenshots };
struct CancelCase {
    const char* name;
    SendingStep step;
};
class FeedbackCancelledWhileSending : public AccountWindow, public ::testing::WithParamInterface<CancelCase> {};

// What the packing of the logs leaves in the state folder: the archive, its temporary files, the
// cut copies.
QStringList packingLeftovers() {
    return QDir(Platform::Paths::stateDir())
        .entryList({QStringLiteral("logs.zip"), QStringLiteral(".logs*")}, QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

// A feedback with a screenshot and the logs, its form's Cancel pressed from the keyboard (the
// spinner covers the form for the pointer) while the logs are packed, or while an upload is under
// way: nothing more reaches the backend, the packing leaves nothing behind, the spinner goes with
// the form, and the run log says the feedback was cancelled.
TEST_P(FeedbackCancelledWhileSending, SendsNothingMoreAndLeavesNothingBehind) {
    const CancelCase c = GetParam();
    AccountViewController& page = openAccount();
    const QString folder = LogManager::logFilePath() + QStringLiteral("/2099-01-03");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = folder + QStringLiteral("/LOG-2099-01-03 10:00:00.txt");
    // Some megabytes of lines, so the archive is written in many steps.
    ASSERT_TRUE(writeRandomLines(log, 4 << 20, 11));
    QTemporaryDir pictures;
    const QString shot = picture(pictures, QSize(64, 48));
    // The packing, held once the archive is partly written, until the form is cancelled.
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    std::atomic<bool> heldMidway{false};
    auto release = [&] {
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    };
    const auto cleanup = qScopeGuard([&] {
        release();
        holdPacking(nullptr);
        QFile::remove(log);
    });
    FakeBackend::Reply held;
    held.hold = true;
    switch (c.step) {
    case SendingStep::packingTheLogs:
        holdPacking([&](double share) {
            if (share <= 0 || share >= 1 || heldMidway.exchange(true)) return;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::seconds(60), [&cancelled] { return cancelled; });
        });
        break;
    case SendingStep::uploadingTheLogs:
        held.body = FakeBackend::defaultEnvelope(kLogUpload);
        backend.setReply(kLogUpload, held);
        break;
    case SendingStep::uploadingTheScreenshots:
        held.body = FakeBackend::defaultEnvelope(kUpload);
        backend.setReply(kUpload, held);
        break;
    }
    LoggedLines cancelLines(QStringLiteral("cancelled"));

    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    fill(form, QStringLiteral("ada@example.com"), {QUrl::fromLocalFile(shot)});
    click(form->sendLogClickBox);
    ASSERT_TRUE(form->sendLog());
    pressAt(form->confirmButton);
    switch (c.step) {
    case SendingStep::packingTheLogs:
        ASSERT_TRUE(waitFor([&] { return heldMidway.load(); })) << "the packing did not begin writing";
        EXPECT_FALSE(packingLeftovers().isEmpty()) << "no archive is being written";
        break;
    case SendingStep::uploadingTheLogs: ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kLogUpload).size() == 1; })); break;
    case SendingStep::uploadingTheScreenshots: ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kUpload).size() == 1; })); break;
    }
    auto& spinner = CustomLoadingViewController::shared();
    ASSERT_TRUE(spinner.isVisible());

    // Cancel, reached by Tab, pressed with Space.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (int i = 0; i < 40 && QApplication::focusWidget() != form->cancelButton; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        TestUtil::processEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), form->cancelButton) << "Tab never came to Cancel";
    const qsizetype sent = backend.requests().size();
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    TestUtil::processEvents();
    EXPECT_FALSE(spinner.isVisible()) << "the spinner outlasted the cancel";
    ASSERT_TRUE(waitFor([this] { return sheet<FeedbackView>() == nullptr; })) << "the form stayed";

    // What was held goes on: the packing to its end, the backend's answers.
    release();
    backend.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return packingLeftovers().isEmpty(); })) << packingLeftovers().join(QLatin1Char(' ')).toStdString();
    if (c.step == SendingStep::packingTheLogs) {
        ASSERT_TRUE(waitFor([&] { return cancelLines.joined().contains(QStringLiteral("The logs' packing was cancelled")); }));
    }
    ASSERT_TRUE(TestUtil::waitForAnswers());
    settle(500);
    QStringList after;
    for (qsizetype i = sent; i < backend.requests().size(); ++i) after << backend.requests().at(i).path;
    EXPECT_TRUE(after.filter(QStringLiteral("/app/feedback/")).isEmpty()) << "the feedback went on after its Cancel: " << after.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(backend.requestsTo(kFeedback).isEmpty()) << "the feedback went out";
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_FALSE(CustomTipsViewController::shared().isVisible()) << "a tip showed after the Cancel";
    EXPECT_EQ(sheet<FeedbackSucceedView>(), nullptr);
    EXPECT_TRUE(packingLeftovers().isEmpty());
    EXPECT_TRUE(cancelLines.joined().contains(QStringLiteral("The feedback was cancelled"))) << cancelLines.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, FeedbackCancelledWhileSending,
                         ::testing::Values(CancelCase{"packingTheLogs", SendingStep::packingTheLogs},
                                           CancelCase{"uploadingTheLogs", SendingStep::uploadingTheLogs},
                                           CancelCase{"uploadingTheScreenshots", SendingStep::uploadingTheScreenshots}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
