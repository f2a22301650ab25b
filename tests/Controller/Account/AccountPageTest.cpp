// The account page in a test window against the fake backend: layouts by sign-in state, the user
// card and its edit sheet, product registration and deletion, feedback with screenshots and logs,
// surveys and customer support, account deletion.
#include "AccountShots.h"

#include "Components/GQImagePickerView.h"
#include "Components/NetworkMonitor.h"
#include "Components/StateButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/View/DeleteAccountView.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackSucceedView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/ViewPopup.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/ZipArchive.h"
#include "support/LoggedLines.h"
#include "common/GlobalVar.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/AccessibilityChecks.h"
#include "support/AnimationWait.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"
#include "support/WindowMinimise.h"
#include "common/View/MaskView.h"
#include "common/View/WindowButtons.h"

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAccessible>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One complete record of the serial number list. The dates are fixed because no check here depends
// on them; a test that wants a malformed record removes a field afterwards.
QJsonObject entry(const QString& id, const QString& sn) {
    return {{"id", id}, {"sn", sn}, {"updateTime", "2026-01-02"}, {"createTime", "2026-01-01"}};
}

template <typename T>
T* findSheet(QWidget* root) {
    // A sheet that is fading out is still a visible child of the window, so visibility alone could
    // return the one just dismissed when a test opens the next. Gives null when no open sheet of
    // that type exists.
    for (T* sheet : root->findChildren<T*>()) {
        if (sheet->isVisible() && !sheet->isClosing()) return sheet;
    }
    return nullptr;
}

// Runs each test on its own fake backend and window. What would leave the page (opened addresses,
// requests to log in, the logout notification) is recorded in members that the tests read. A test
// that needs a user calls signIn() before openPage().
class AccountPage : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend.install();
        InMemorySecretStore::shared().setAvailable(true);
        InMemorySecretStore::shared().clear();
        // The secret store and the user defaults are shared by the tests of the process, so a user
        // left by an earlier one would make a signed-out test start signed in.
        Platform::UserDefaults::standard().remove(UserStore::UserKey);
        setRegion("United Kingdom", "44");
        // urlOpener() hands out a reference to a shared function. The replacement captures this
        // fixture, so the old function is kept and put back in TearDown before the fixture dies.
        m_savedOpener = AccountRules::urlOpener();
        AccountRules::urlOpener() = [this](const QUrl& url) { m_opened.append(url); };
        // This observer captures the fixture too; the token is what lets TearDown take it out
        // again.
        m_logoutToken = Platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kLogoutNotification), nullptr, [this](const Platform::Notification&) { ++m_logouts; });
    }
    void TearDown() override {
        // The observer and the opener go first, so nothing posted or opened while the window and
        // the stored user are cleared reaches the counters.
        Platform::NotificationCenter::defaultCenter().removeObserver(m_logoutToken);
        AccountRules::urlOpener() = m_savedOpener;
        m_window.reset();
        UserStore::clearUserDataForLogout();
        // Events queued by the teardown run here, while the fake backend still exists: the members
        // are destroyed after TearDown returns.
        TestUtil::processEvents();
    }

    // Changes the shared region, also under an open page, which tests use to see the page follow
    // it. The value goes out with requests: "44" comes back as countryId in the feedback and as
    // regionId in the support request.
    static void setRegion(const QString& name, const QString& value) {
        GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(name, value, QString()));
    }
    // Stores the token and the user directly, with no login request. The user has no gender and no
    // phone, so a test can tell the backend's record from this one by waiting for such a field.
    // The ASSERT leaves this helper, not the test that called it.
    void signIn() {
        ASSERT_TRUE(UserStore::saveToken(FakeBackend::defaultToken()));
        User user;
        user.id = "u-1001";
        user.nickname = "Ada";
        user.email = "ada@example.com";
        UserStore::saveUser(user);
    }
    // Code 0 marks a request as taken; the refusal tests use another code and expect its message
    // on the page.
    void scriptSerialNumbers(const QJsonArray& list) { m_backend.setEnvelope("/app/user/serNumList", 0, "success", QJsonValue(list)); }

    // The page as the sixth sidebar page would hold it: inside a window.
    AccountViewController* openPage() {
        // The window owns the page as its parent, so the returned pointer is good until TearDown
        // resets the window.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        auto* page = new AccountViewController(m_window.get());
        page->setGeometry(0, 0, 900, 700);
        // Counts the request to log in, so a test can check it without a login page.
        page->loginAction = [this] { ++m_logins; };
        m_window->show();
        TestUtil::processEvents();
        return page;
    }
    bool waitFor(const std::function<bool()>& done) { return TestUtil::waitUntil(done); }
    // The sheets' fades have ended; then `ms` more for what must not happen.
    void settle(int ms = 150) {
        TestUtil::waitForAnimations();
        // The condition is never met, so the wait lasts its full time. Checks that something did
        // not happen depend on this: without the wait they would pass before it had a chance to
        // happen.
        TestUtil::waitUntil([] { return false; }, ms);
    }

    // The page opened, its feedback form shown from the page's button, with one picture chosen.
    FeedbackView* openFeedbackWithAPicture() {
        auto* page = openPage();
        settle();
        QTest::mouseClick(page->otherView->feedbackButton, Qt::LeftButton);
        FeedbackView* form = findSheet<FeedbackView>(m_window.get());
        QImage image(30, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // Null when the form did not open or the picture could not be written; the callers assert
        // on the result.
        if (!form || !image.save(m_pictures.filePath("a.png"))) return nullptr;
        // The chooser has to be set before selectImages(), which takes the files from it, so the
        // test names the picture itself.
        form->imagePackerView->fileChooser = [this](QWidget*) {
            return std::optional<QList<QUrl>>(QList<QUrl>{QUrl::fromLocalFile(m_pictures.filePath("a.png"))});
        };
        form->imagePackerView->selectImages();
        return form;
    }

    FakeBackend m_backend;
    // The folder is removed with the fixture, so the chosen picture stays on disk for the whole
    // test, uploads included.
    QTemporaryDir m_pictures;
    std::unique_ptr<QWidget> m_window;
    std::function<void(const QUrl&)> m_savedOpener;
    QList<QUrl> m_opened;
    Platform::NotificationCenter::Token m_logoutToken = 0;
    int m_logouts = 0;
    int m_logins = 0;
};
} // namespace

TEST_F(AccountPage, SignedOutShowsOnlyTheInvitationAndAsksNothingAboutTheUser) {
    auto* page = openPage();
    // The support address is asked for without a user too. Waiting for it shows that the page has
    // started its loading, which gives meaning to the checks below that other requests are
    // missing.
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/document/salesforce/url").isEmpty(); }));
    settle();
    EXPECT_FALSE(page->infoView->isVisible());
    EXPECT_FALSE(page->deleteAccountButton->isVisible());
    EXPECT_FALSE(page->changePasswordButton->isVisible());
    // 142 is the box without products, the same height a signed-in user with an empty list gets.
    EXPECT_EQ(page->registerView->height(), 142);
    EXPECT_FALSE(page->registerView->registerButton->isVisible());
    EXPECT_FALSE(page->otherView->bottomLineBox->isVisible());
    EXPECT_EQ(page->documentView->width(), 720);  // the title's 48 before the 672 of the boxes
    // A network that comes back is another occasion to load; signed out, the page must still leave
    // both user requests unsent.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkDidBecomeStable));
    settle();
    EXPECT_TRUE(m_backend.requestsTo("/app/user/userData").isEmpty());
    EXPECT_TRUE(m_backend.requestsTo("/app/user/serNumList").isEmpty());
    saveShot(m_window.get(), "page-signed-out");

    // Signed out, a click on this row asks for a login; signed in, the same row opens the register
    // sheet.
    QTest::mouseClick(page->registerView->placeholderRow(), Qt::LeftButton);
    EXPECT_EQ(m_logins, 1);
}

TEST_F(AccountPage, SignedInBoxHeightsFollowTheRegisteredProducts) {
    signIn();
    // The height grows with the rows up to the third and then stops: 142 for none, 203 for one,
    // 279 for two, 354 for three and also for seven. The lower-case "r480002" counts as a product
    // like the others.
    const struct {
        QStringList sns;
        int height;
    } cases[] = {
        {{}, 142},
        {{"R470001"}, 203},
        {{"R470001", "r480002"}, 279},
        {{"R470001", "r480002", "R830003"}, 354},
        {{"R470001", "r480002", "R830003", "R470004", "R470005", "R480006", "R830007"}, 354},
    };
    auto* page = openPage();
    // The same page goes through the cases, so the box must follow a list that changes, not just
    // the first one loaded.
    for (const auto& c : cases) {
        QJsonArray list;
        for (const QString& sn : c.sns) list.append(entry("id-" + sn, sn));
        // The reply thus has one record more than the page may keep: for two serial numbers it
        // carries three.
        list.append(entry("id-bad", "Q1100000"));  // not one of ours: filtered out
        scriptSerialNumbers(list);
        // Without this the wait below would be met at once by the request of the round before.
        m_backend.clearRequests();
        page->loadDatas();
        ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/user/serNumList").isEmpty(); }));
        // List and height are waited for together, since the layout may follow the data a little
        // later.
        ASSERT_TRUE(waitFor([&] { return page->serialNumbers().size() == c.sns.size() && page->registerView->height() == c.height; }))
            << c.sns.size() << " rows: " << page->registerView->height();
    }
    EXPECT_TRUE(page->infoView->isVisible());
    EXPECT_EQ(page->infoView->valueText(0), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(page->otherView->bottomLineBox->isVisible());
    EXPECT_TRUE(page->deleteAccountButton->isVisible());
    saveShot(m_window.get(), "page-signed-in-seven-products");

    // One malformed record leaves the others on the list.
    QJsonObject broken = entry("x", "R480099");
    // Three records go out and two must remain. The list of offered products is stricter: there
    // one bad record fails the whole reply.
    broken.remove("sn");
    scriptSerialNumbers({entry("a", "R470001"), broken, entry("b", "R830002")});
    page->loadDatas();
    ASSERT_TRUE(waitFor([&] { return page->serialNumbers().size() == 2; }));
    saveShot(m_window.get(), "page-signed-in-two-products");
}

TEST_F(AccountPage, SignOutDropsLateAnswersAndEmptiesTheProducts) {
    signIn();
    scriptSerialNumbers({entry("a", "R470001")});
    auto* page = openPage();
    ASSERT_TRUE(waitFor([&] { return page->serialNumbers().size() == 1; }));
    // A held reply lets the request reach the backend but keeps the answer back until
    // releaseHeld(). Its body is a valid user record, so the page would have something to store if
    // it still listened.
    FakeBackend::Reply held;
    held.hold = true;
    held.body = FakeBackend::defaultEnvelope("/app/user/userData");
    m_backend.setReply("/app/user/userData", held);
    m_backend.clearRequests();
    page->loadDatas();
    // The request must be on its way before the sign-out; otherwise no answer would be late and
    // the test would prove nothing.
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/user/userData").isEmpty(); }));

    // The stored data goes before the notification, so whoever reads the store on hearing of the
    // sign-out finds no user.
    UserStore::clearUserDataForLogout();
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
    TestUtil::processEvents();
    EXPECT_TRUE(page->serialNumbers().isEmpty());
    EXPECT_FALSE(page->infoView->isVisible());
    EXPECT_EQ(page->registerView->height(), 142);

    m_backend.releaseHeld();
    // Longer than the usual wait, because the check after it is that the late answer changed
    // nothing.
    settle(400);
    EXPECT_FALSE(UserStore::getUser()) << "a late reply stored the user again after sign-out";
    saveShot(m_window.get(), "page-after-sign-out");
}

TEST_F(AccountPage, EditSheetClosesOnlyWhenTheBackendTookTheChange) {
    signIn();
    auto* page = openPage();
    // The backend's record (with a gender) has replaced the stored one before the sheet opens.
    ASSERT_TRUE(waitFor([&] { return page->infoView->user() && page->infoView->user()->sex; }));
    QTest::mouseClick(page->infoView->editButton, Qt::LeftButton);
    auto* sheet = findSheet<EditUserInfoView>(m_window.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameTextField->text(), QStringLiteral("Ada"));
    saveShot(m_window.get(), "edit-sheet-open");

    // A code other than 0 is a refusal, and its message is expected word for word on the sheet.
    m_backend.setEnvelope("/app/user/updateUserData", 3001, "Nickname contains forbidden words");
    // Typing replaces the selected "Ada"; without the selection the new text would be joined to
    // it.
    sheet->nameTextField->selectAll();
    QTest::keyClicks(sheet->nameTextField, QStringLiteral("Ada Lovelace"));
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/user/updateUserData").isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return sheet->error().has_value(); }));
    EXPECT_EQ(*sheet->error(), QStringLiteral("Nickname contains forbidden words"));
    EXPECT_FALSE(sheet->isClosing());
    EXPECT_EQ(sheet->nameTextField->text(), QStringLiteral("Ada Lovelace"));
    // The body tells changed, kept and unset values apart: the nickname as typed, the gender as
    // the backend gave it (signIn() stores none), and no calling code at all.
    const auto body = m_backend.requestsTo("/app/user/updateUserData").first().json->toObject();
    EXPECT_EQ(body.value("nickname").toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(body.contains("geoCode")) << "a calling code nobody picked was sent";
    EXPECT_EQ(body.value("sex").toString(), QStringLiteral("2"));
    saveShot(m_window.get(), "edit-sheet-refused");

    // Dropping the scripted refusal brings back the backend's default answer, so the same Confirm
    // now succeeds with the text still in the field. The requests are cleared so that the wait for
    // the user record sees the reload after the change, not the load at opening.
    m_backend.clearReplies();
    m_backend.clearRequests();
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->isClosing(); }));
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/user/userData").isEmpty(); }));
}

TEST_F(AccountPage, RegisteringATypedSerialNumber) {
    signIn();
    auto* page = openPage();
    // The loads of the opening must be over first: a late list would refill what the next line
    // empties, and the row clicked below belongs to the empty list.
    settle();
    page->setSerialNumbers({});
    QTest::mouseClick(page->registerView->placeholderRow(), Qt::LeftButton);
    auto* sheet = findSheet<RegisterProductView>(m_window.get());
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->SNInputView->textField(), QStringLiteral("R480012345"));
    // The refusal is set before the click; the sheet must show its text and stay open with the
    // serial number, since the second attempt sends it without typing it again.
    m_backend.setEnvelope("/app/user/addSerNum", 2002, "This serial number is already registered");
    QTest::mouseClick(sheet->registerButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->error() && !sheet->error()->isEmpty(); }));
    EXPECT_EQ(*sheet->error(), QStringLiteral("This serial number is already registered"));
    EXPECT_FALSE(sheet->isClosing());
    saveShot(m_window.get(), "register-sheet-refused");

    // The order matters: clearReplies() would also drop the list scripted after it.
    m_backend.clearReplies();
    scriptSerialNumbers({entry("n", "R480012345")});
    m_backend.clearRequests();
    QTest::mouseClick(sheet->registerButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->isClosing(); }));
    // The requests were cleared before the second click, so the first one recorded is the second
    // attempt.
    EXPECT_EQ(m_backend.requestsTo("/app/user/addSerNum").first().json->toObject().value("serialNum").toString(),
              QStringLiteral("R480012345"));
    auto* hud = m_window->findChild<QWidget*>("registerSucceedHUD");
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->findChild<QLabel*>()->text().contains(QStringLiteral("Registration successful")));
    // The message reads as an alert named by its text, its text not read again on its own; what
    // holds the keyboard while it shows is named.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(hud);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Registration successful"));
    // The label inside holds the same text, so it would appear in this result beside the message
    // if it were read on its own.
    EXPECT_EQ(AccessibilityChecks::readersOf(hud, QStringLiteral("Registration successful")), QList<QObject*>{hud});
    MaskView* mask = ViewPopup::container(hud);
    ASSERT_TRUE(mask);
    // The focus may sit on the mask itself or on something inside it, and may arrive after the
    // message is shown, hence the wait.
    ASSERT_TRUE(waitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == mask || mask->isAncestorOf(focus));
    }));
    EXPECT_EQ(AccessibilityChecks::unnamedFocus(), QStringList());
    // The new product comes from the list the page loads again after the registration.
    ASSERT_TRUE(waitFor([&] { return page->serialNumbers().size() == 1; }));
    // The message came up over the register sheet, which ended under it: the window's close and
    // minimise stay withdrawn while the message is up, through a minimise, and come back with it.
    QPointer<QWidget> message(hud);
    // The pointer turns null once the message is destroyed, which is how the end is noticed below:
    // nothing in the test dismisses it.
    EXPECT_FALSE(WindowButtons::isEnabled(m_window.get()));
    WindowMinimise::minimiseAndRestore(m_window.get());
    EXPECT_TRUE(message && message->isVisible());
    EXPECT_FALSE(WindowButtons::isEnabled(m_window.get()));
    ASSERT_TRUE(waitFor([&] { return !message; }));
    // Checked after the message is gone, so a withdrawal that outlives it, leaving a window that
    // cannot be closed, would fail here.
    EXPECT_TRUE(WindowButtons::isEnabled(m_window.get()));
}

// A batch sends the serial number of every product given that has one, as it is (an empty one
// too), and leaves out a product without one; with nothing to send it ends at once: the list is
// reloaded and the sheet closes. (The sheet itself offers no product without a serial number.)
TEST_F(AccountPage, ABatchSendsEverySerialNumberGivenAndEndsAtOnceWithoutOne) {
    // Each case opens its own sheet on the same page and hands it a ready list of products.
    signIn();
    auto* page = openPage();
    settle();
    struct Case {
        const char* name;
        QList<std::optional<QString>> serials;  // none: a product without a serial number
        QStringList sent;
    };
    // Of the three products in the second case two are sent: the empty serial number is a value,
    // the missing one is not. The first case sends nothing and must still close the sheet.
    const Case cases[] = {
        {"none", {std::nullopt}, {}},
        {"emptyAndNone", {QString(), std::nullopt, QStringLiteral("R480012345")}, {QString(), QStringLiteral("R480012345")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(page->registerView->placeholderRow(), Qt::LeftButton);
        auto* sheet = findSheet<RegisterProductView>(m_window.get());
        ASSERT_TRUE(sheet);
        // Cleared once the sheet is open, so what is recorded afterwards belongs to the batch.
        m_backend.clearRequests();
        QList<std::shared_ptr<Product>> products;
        for (const auto& serial : c.serials) {
            products << std::make_shared<Product>();
            products.back()->serialNum = serial;
        }
        // Called directly, past the sheet's own list and button, because that is the way to pass
        // products the list would not let a user tick.
        sheet->registerProductsAction(products);
        ASSERT_TRUE(waitFor([&] { return sheet->isClosing(); }));
        // The reload is expected in both cases, even where no registration was sent.
        ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/user/serNumList").isEmpty(); }));
        QStringList sent;
        for (const auto& request : m_backend.requestsTo("/app/user/addSerNum")) sent << request.json->toObject().value("serialNum").toString();
        // Sent together, so they may arrive in either order.
        QStringList expected = c.sent;
        // Sorting both sides removes the order of arrival from the comparison; the empty serial
        // number comes first in each.
        sent.sort();
        expected.sort();
        EXPECT_EQ(sent, expected);
        // Lets the closed sheet finish its fade before the next case clicks the page under it.
        settle();
    }
}

TEST_F(AccountPage, DeletingARegisteredProductAsksFirst) {
    signIn();
    scriptSerialNumbers({entry("reg-7", "R830007"), entry("reg-8", "R470008")});
    auto* page = openPage();
    // Waits for the rows of the model, since the click below needs row 0 to be in place.
    ASSERT_TRUE(waitFor([&] { return page->registerView->model()->rowCount() == 2; }));
    // The button is clicked by its place within the list's viewport. Row 0 is the first record
    // scripted, "reg-7" with R830007.
    QTest::mouseClick(page->registerView->tableView->viewport(), Qt::LeftButton, Qt::NoModifier, page->registerView->deleteButtonRect(0).center());
    auto* alert = qobject_cast<CustomAlertViewController*>(QApplication::activeModalWidget());
    ASSERT_TRUE(waitFor([&] {
        // The loop assigns alert at every window it looks at and stops at the first visible match,
        // so after the wait alert is that question. The value taken before the wait is
        // overwritten.
        for (auto* w : QApplication::topLevelWidgets()) {
            if ((alert = qobject_cast<CustomAlertViewController*>(w)) && w->isVisible()) return true;
        }
        return false;
    }));
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("Are you sure you want to delete this product?"));
    EXPECT_EQ(alert->tipsLabel()->text(), QStringLiteral("Dialon, R830007")) << "the question names the product it deletes";
    // Refused: the question stays, saying why, and Confirm asks again.
    const QString refused = QStringLiteral("The product cannot be deleted now");
    m_backend.setEnvelope("/app/user/delSerNum", 4001, refused);
    // The question may be destroyed when it closes; the guarded pointer lets the waits below
    // notice that.
    QPointer<CustomAlertViewController> question(alert);
    QTest::mouseClick(alert->confirmBtn(), Qt::LeftButton);
    // The line that named the product now carries the reason, so a wait on visibility alone would
    // be met too early.
    ASSERT_TRUE(waitFor([&] { return question && question->tipsLabel()->isVisible() && question->tipsLabel()->text() == refused; }));
    EXPECT_TRUE(question->isVisible());
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(question->tipsLabel());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::AlertMessage);
    EXPECT_EQ(line->text(QAccessible::Name), refused);
    // One request for one click, and it carries the id of the record, not the serial number.
    EXPECT_EQ(m_backend.requestsTo("/app/user/delSerNum").size(), 1);
    EXPECT_EQ(m_backend.requestsTo("/app/user/delSerNum").first().json->toObject().value("id").toString(), QStringLiteral("reg-7"));
    // A refused deletion leaves both rows in the list.
    EXPECT_EQ(page->registerView->model()->rowCount(), 2);
    // Taken: the question closes once the backend has answered.
    m_backend.setEnvelope("/app/user/delSerNum", 0, "success");
    QTest::mouseClick(question->confirmBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !question || !question->isVisible(); }));
    // Two confirmations, two requests: the refused one was not repeated on its own.
    ASSERT_EQ(m_backend.requestsTo("/app/user/delSerNum").size(), 2);
    EXPECT_EQ(m_backend.requestsTo("/app/user/delSerNum").last().json->toObject().value("id").toString(), QStringLiteral("reg-7"));
}

TEST_F(AccountPage, FeedbackGoesOutWithScreenshotsAndThisRunsLogs) {
    signIn();
    // The log folder holds this run's file; a link in it points outside and must not be packed.
    const QString logRoot = Platform::Paths::logRoot();
    QDir().mkpath(logRoot + "/2026-12-14");
    QFile run(logRoot + "/2026-12-14/261214_093000.txt");
    ASSERT_TRUE(run.open(QIODevice::WriteOnly));
    run.write("this run's log line\n");
    run.close();
    QFile outside(Platform::Paths::stateDir() + "/private.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("not a log");
    outside.close();
    QFile::link(outside.fileName(), logRoot + "/2026-12-14/zz_link.txt");

    QTemporaryDir pictures;
    QList<QUrl> files;
    for (int i = 0; i < 3; ++i) {
        // Width and hue change with i, so no two of the three pictures are the same.
        QImage image(2400 + i, 1200, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        const QString path = pictures.filePath(QStringLiteral("shot%1.png").arg(i));
        ASSERT_TRUE(image.save(path));
        files.append(QUrl::fromLocalFile(path));
    }

    auto* page = openPage();
    settle();
    QTest::mouseClick(page->otherView->feedbackButton, Qt::LeftButton);
    QPointer<FeedbackView> form = findSheet<FeedbackView>(m_window.get());
    ASSERT_TRUE(form);
    // The list of files is copied into the chooser; the files themselves last as long as the
    // temporary folder, to the end of the test.
    form->imagePackerView->fileChooser = [files](QWidget*) { return std::optional<QList<QUrl>>(files); };
    form->imagePackerView->selectImages();
    QTest::keyClicks(form->nameTextField->textField(), QStringLiteral("Ada"));
    QTest::keyClicks(form->contactInfoTextField->textField(), QStringLiteral("ada@example.com"));
    QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("The left ear cup crackles."));
    // Asks for the logs to be sent along; the log upload checked below depends on this box.
    QTest::mouseClick(form->sendLogClickBox, Qt::LeftButton);
    saveShot(m_window.get(), "feedback-filled-three-screenshots");
    QTest::mouseClick(form->confirmButton, Qt::LeftButton);

    // The feedback carries the ids the uploads returned, so once it has arrived both uploads have
    // been recorded.
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/feedback/add").isEmpty(); }));
    const auto images = m_backend.requestsTo("/app/feedback/screenshot/upload/batch");
    // The three pictures travel as parts of one request.
    ASSERT_EQ(images.size(), 1);
    ASSERT_EQ(images.first().parts.size(), 3);
    for (const auto& part : images.first().parts) {
        EXPECT_EQ(part.name, QByteArray("files"));
        EXPECT_EQ(part.contentType, QByteArray("image/png"));
        EXPECT_TRUE(part.fileName.startsWith("mac_screenshot_"));
        EXPECT_TRUE(part.fileName.endsWith(".png"));
        EXPECT_EQ(part.data.left(3), QByteArray("\xFF\xD8\xFF"));
    }
    const auto logs = m_backend.requestsTo("/app/feedback/log/upload/single");
    ASSERT_EQ(logs.size(), 1);
    ASSERT_EQ(logs.first().parts.size(), 1);
    // The archive is read from a path, so the uploaded bytes are written to a file first and the
    // file is closed before its entries are listed.
    QTemporaryDir unpack;
    const QString zipPath = unpack.filePath("logs.zip");
    QFile zip(zipPath);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write(logs.first().parts.first().data);
    zip.close();
    const auto names = Platform::ZipArchive::entryNames(zipPath);
    ASSERT_TRUE(names);
    // Entry names are relative to the log folder and keep the subfolder.
    EXPECT_TRUE(names->contains(QStringLiteral("2026-12-14/261214_093000.txt"))) << names->join(",").toStdString();
    EXPECT_FALSE(names->contains(QStringLiteral("2026-12-14/zz_link.txt")));

    const auto body = m_backend.requestsTo("/app/feedback/add").first().json->toObject();
    EXPECT_EQ(body.value("countryId").toString(), QStringLiteral("44"));
    EXPECT_EQ(body.value("nickname").toString(), QStringLiteral("Ada"));
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("ada@example.com"));
    // The contact was an email address, and it goes out under that key alone.
    EXPECT_FALSE(body.contains("phone"));
    EXPECT_EQ(body.value("productName").toString(), QStringLiteral("None"));
    EXPECT_EQ(body.value("logFileId").toString(), QStringLiteral("log-1"));
    // Two ids for three pictures: the body repeats what the upload's reply contained and does not
    // count the pictures.
    EXPECT_EQ(body.value("screenshotFileIds").toArray(), (QJsonArray{"img-1", "img-2"}));

    ASSERT_TRUE(waitFor([&] { return findSheet<FeedbackSucceedView>(m_window.get()) != nullptr; }));
    // Depending on the moment, the form is already destroyed or still fading out; both count as
    // closed.
    EXPECT_TRUE(form == nullptr || form->isClosing());
    saveShot(m_window.get(), "feedback-sent");
    // The log folder is not the test's own, so the link is taken out for whatever packs logs next.
    QFile::remove(logRoot + "/2026-12-14/zz_link.txt");
}

TEST_F(AccountPage, FeedbackUploadGatingAndContactWithoutRegion) {
    signIn();
    QPointer<FeedbackView> form = openFeedbackWithAPicture();
    ASSERT_TRUE(form);
    // A refused screenshot upload stops the feedback; the form keeps what was typed.
    m_backend.setEnvelope("/app/feedback/screenshot/upload/batch", 0, "success");  // no result
    QTest::keyClicks(form->nameTextField->textField(), QStringLiteral("Bo"));
    QTest::keyClicks(form->contactInfoTextField->textField(), QStringLiteral("bo@example.com"));
    QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("abcd"));
    QTest::mouseClick(form->confirmButton, Qt::LeftButton);
    // The limit counts characters: "abcd" has four and is refused on the form, and the "e" typed
    // next makes five, which passes.
    EXPECT_EQ(form->contentError(), QStringLiteral("The content you entered is less than 5 words. Please add more information."));
    QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("e"));
    QTest::mouseClick(form->confirmButton, Qt::LeftButton);
    // The scripted reply has code 0 but brings no file ids. That counts as a failed upload, so a
    // success code alone does not let the feedback go out.
    ASSERT_TRUE(waitFor([&] { return CustomTipsViewController::shared().messageLabel()->text() == QStringLiteral("Image upload failed"); }));
    EXPECT_TRUE(m_backend.requestsTo("/app/feedback/add").isEmpty());
    EXPECT_FALSE(form->isClosing());
    EXPECT_EQ(form->nameTextField->text(), QStringLiteral("Bo"));
}

// Refused uploads log the server's messages without what the requests sent that they echo (the
// access token) and without an address's user-info or query.
TEST_F(AccountPage, RefusedUploadsLogTheMessagesWithoutTheRequestsSecrets) {
    signIn();
    // Makes the backend answer with refusals that repeat what was sent; the values to look for in
    // the log come from secretsHandedOut().
    m_backend.scriptSecrets();
    const QString logRoot = Platform::Paths::logRoot();
    QDir().mkpath(logRoot + "/2026-12-15");
    QFile run(logRoot + "/2026-12-15/261215_093000.txt");
    ASSERT_TRUE(run.open(QIODevice::WriteOnly));
    run.write("a log line to send\n");
    run.close();
    // The text is the common end of the image and the log failure lines, so one collector catches
    // both. It has to exist before the form is sent.
    LoggedLines lines(QStringLiteral("上传失败: "));

    QPointer<FeedbackView> form = openFeedbackWithAPicture();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->nameTextField->textField(), QStringLiteral("Ada"));
    QTest::keyClicks(form->contactInfoTextField->textField(), QStringLiteral("ada@example.com"));
    QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("The left ear cup crackles."));
    // With the logs ticked, both kinds of upload are made and both refusals get logged.
    QTest::mouseClick(form->sendLogClickBox, Qt::LeftButton);
    QTest::mouseClick(form->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return CustomTipsViewController::shared().messageLabel()->text() == QStringLiteral("Image upload failed"); }));
    // The tip tells of the image upload; the refusal of the log upload may be logged later, so the
    // two lines are waited for separately.
    ASSERT_TRUE(waitFor([&] { return lines.size() == 2; })) << lines.joined().toStdString();
    const QString all = lines.joined();
    // Each refusal by its code and the length of the backend's message, never its words.
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("图片上传失败: code \\d+: <text, \\d+ characters>")))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("日志上传失败: code \\d+: <text, \\d+ characters>")))) << all.toStdString();
    // These words are part of the backend's message, so finding them would mean the message itself
    // was logged.
    EXPECT_FALSE(all.contains(QStringLiteral("upload refused"))) << all.toStdString();
    // The access token is added to the values the backend handed out, as it went out with the
    // requests.
    for (const QString& secret : FakeBackend::secretsHandedOut() + QStringList{FakeBackend::defaultToken()})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

TEST_F(AccountPage, SurveysAndCustomerSupportOpenOnlyWebAddresses) {
    m_backend.setEnvelope("/app/document/salesforce/url", 0, "success", QJsonValue("https://support.invalid/chat"));
    auto* page = openPage();
    ASSERT_TRUE(waitFor([&] { return page->showSalesforce(); }));
    // 242 with the support row against 184 without it, further down: the row takes 58.
    EXPECT_EQ(page->otherView->height(), 242);
    EXPECT_EQ(m_backend.requestsTo("/app/document/salesforce/url").first().queryValue("regionId"), QStringLiteral("44"));
    saveShot(m_window.get(), "page-with-customer-support");
    QTest::mouseClick(page->otherView->customerSupportButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !m_opened.isEmpty(); }));
    // Taking the address out empties the list again, so the next wait is met by the survey and not
    // by this one.
    EXPECT_EQ(m_opened.takeFirst(), QUrl("https://support.invalid/chat"));

    QTest::mouseClick(page->otherView->surveysButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !m_opened.isEmpty(); }));
    EXPECT_EQ(m_opened.takeFirst(), QUrl("https://survey.invalid/s"));

    // An address that is not a web address is neither offered nor opened.
    m_backend.setEnvelope("/app/document/salesforce/url", 0, "success", QJsonValue("file:///etc/passwd"));
    m_backend.setEnvelope("/app/survey/latest", 0, "success", QJsonObject{{"url", "javascript:alert(1)"}, {"updateTime", "x"}});
    // The change of region makes the page ask for the support address again; no reload is called
    // here.
    setRegion("France", "33");
    ASSERT_TRUE(waitFor([&] { return !page->showSalesforce(); }));
    EXPECT_EQ(page->otherView->height(), 184);
    // The survey was already asked for once above, so the record is emptied to see the second
    // request.
    m_backend.clearRequests();
    QTest::mouseClick(page->otherView->surveysButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !m_backend.requestsTo("/app/survey/latest").isEmpty(); }));
    // The answer comes after the request, so the page gets time in which it could open the
    // address.
    settle(300);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(AccountPage, DeletingTheAccountSignsOutOnceAndFailureIsTold) {
    signIn();
    // A stored value to lose: the check near the end shows that deleting the account removes it.
    UserStore::saveQuit(2);
    auto* page = openPage();
    settle();
    m_backend.setEnvelope("/app/user/delUser", 500, "Server busy");
    QTest::mouseClick(page->deleteAccountButton, Qt::LeftButton);
    auto* sheet = findSheet<DeleteAccountView>(m_window.get());
    ASSERT_TRUE(sheet);
    saveShot(m_window.get(), "delete-account-sheet");
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    // Told on the question, which stays open for another try.
    QPointer<DeleteAccountView> open(sheet);
    ASSERT_TRUE(waitFor([&] { return open && open->errorLabel()->isVisible() && open->errorLabel()->text() == QStringLiteral("Server busy"); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(open->errorLabel())->role(), QAccessible::AlertMessage);
    // A failed deletion changes nothing for the user: still signed in, and no logout announced.
    EXPECT_TRUE(User::isLogin());
    EXPECT_EQ(m_logouts, 0);

    // The default answer accepts the deletion, and the sheet is the same one, still open after the
    // failure.
    m_backend.clearReplies();
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m_logouts > 0; }));
    // The wait ended at the first logout; this gives a second one time to show up before the count
    // is checked.
    settle(200);
    EXPECT_EQ(m_logouts, 1);
    // The refused attempt is on record too, so the last request is the one that succeeded.
    EXPECT_EQ(m_backend.requestsTo("/app/user/delUser").last().method, QByteArray("GET"));
    EXPECT_FALSE(InMemorySecretStore::shared().contents().contains(UserStore::TokenKey));
    EXPECT_FALSE(UserStore::getUser());
    EXPECT_FALSE(Platform::UserDefaults::standard().contains(UserStore::QuitKey));
    // The page is back to its signed-out layout, with the product box at 142 again.
    EXPECT_FALSE(page->infoView->isVisible());
    EXPECT_EQ(page->registerView->height(), 142);
}

TEST_F(AccountPage, SignOutSheetRunsItsActionOnceAndClosesOnTheAnswer) {
    // Called for the window it makes, which the sheet is shown over.
    auto* page = openPage();
    (void)page;
    auto* sheet = new LogoutView;
    ViewPopup::show(sheet, m_window.get(), QSize(238, 111), false);
    int confirmed = 0;
    sheet->confirmAction = [&confirmed] { ++confirmed; };
    TestUtil::processEvents();
    EXPECT_EQ(sheet->width(), 238);
    saveShot(m_window.get(), "logout-sheet");
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    // The second click falls while the first is still unanswered, so the action must not run
    // again.
    QTest::mouseClick(sheet->confirmButton, Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(sheet->isClosing()) << "open until the answer";
    // No error in the answer means success, and that is what closes the sheet.
    sheet->finish(std::nullopt);
    EXPECT_TRUE(sheet->isClosing());
}

TEST_F(AccountPage, ChangePasswordPassesTheAccountOfTheRegion) {
    signIn();
    // The record has both an email and a phone, so the region alone decides which one is passed
    // on.
    m_backend.setEnvelope("/app/user/userData", 0, "success",
                          QJsonObject{{"id", "u-1001"}, {"email", "ada@example.com"}, {"phone", "13800138000"}});
    auto* page = openPage();
    // The user stored by signIn() has no phone, so its presence shows that the backend's record
    // has arrived.
    ASSERT_TRUE(waitFor([&] { return UserStore::getUser() && UserStore::getUser()->phone; }));
    QStringList accounts;
    page->changePasswordAction = [&accounts](const QString& account) { accounts.append(account); };
    QTest::mouseClick(page->changePasswordButton, Qt::LeftButton);
    // The region changes under the open page, so the account must be chosen at the click: the
    // email for "44", the phone for "86".
    setRegion("China", "86");
    QTest::mouseClick(page->changePasswordButton, Qt::LeftButton);
    EXPECT_EQ(accounts, (QStringList{"ada@example.com", "13800138000"}));
}
