// The backend ends the session in answer to a form's commit (code 10000, HTTP 401) while the rest of
// the user's burst of Returns waits to be delivered behind the session's end, late. The notice
// "You’re logged in on another device." stays up, nothing is sent again, the form closes with the
// account's sheets without the backend's "Token expired" beside the notice, and once the notice is
// answered the keyboard rests where the next Return starts nothing.
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/ConfirmSheetView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Components/StateButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Account/LogoutView.h"
#include "Extensions/TabOrder.h"
#include "Platform/NotificationCenter.h"
#include "common/View/InputAwareApplication.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/FakeBackend.h"
#include "support/KeyTimes.h"
#include "support/KeyboardDriver.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>

namespace {
const QString kNotice = QStringLiteral("You’re logged in on another device.");

enum class Form { feedback, editSheet, signOut, productDeletion, changePassword };
struct Case {
    const char* name;
    Form form;
    FakeBackend::SessionEnd how;
};
const Case kCases[] = {
    {"feedback_10000", Form::feedback, FakeBackend::SessionEnd::code10000},
    {"feedback_401", Form::feedback, FakeBackend::SessionEnd::http401},
    {"edit_10000", Form::editSheet, FakeBackend::SessionEnd::code10000},
    {"edit_401", Form::editSheet, FakeBackend::SessionEnd::http401},
    {"signout_10000", Form::signOut, FakeBackend::SessionEnd::code10000},
    {"signout_401", Form::signOut, FakeBackend::SessionEnd::http401},
    {"deletion_10000", Form::productDeletion, FakeBackend::SessionEnd::code10000},
    {"deletion_401", Form::productDeletion, FakeBackend::SessionEnd::http401},
    // The one account screen the main window presents itself: its "Send" asks for a code.
    {"password_10000", Form::changePassword, FakeBackend::SessionEnd::code10000},
    {"password_401", Form::changePassword, FakeBackend::SessionEnd::http401},
};

CustomAlertViewController* notice() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<CustomAlertViewController*>(w);
        if (alert && alert->isVisible() && alert->tipsLabel()->text() == kNotice) return alert;
    }
    return nullptr;
}

class SessionEndBurst : public KeyboardDriverFixture, public ::testing::WithParamInterface<Case> {
protected:
    // Delivers a posted key, when the event loop gets to it, to the window the user types into then,
    // as the window system's connection hands a key to the window with the keyboard.
    class Relay : public QObject {
    public:
        explicit Relay(SessionEndBurst* driver) : m_driver(driver) {}
        bool event(QEvent* event) override {
            if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return QObject::event(event);
            if (QWindow* window = m_driver->typedInto()) QCoreApplication::sendEvent(window, event);
            return true;
        }

    private:
        SessionEndBurst* m_driver;
    };

    // The account page of a signed-in user with a registered product, the keyboard in the window.
    AccountViewController* openAccountPage() {
        listRegisteredProducts({QStringLiteral("R480B2609317")});
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        activateMain();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !pumpUntil([page] { return page->infoView->isVisible() && page->registerView->model()->rowCount() > 0; }))
            return nullptr;
        settle();
        return page;
    }
    bool fill(QWidget* field, const QString& text) {
        if (!tabUntil([field](QWidget* w) { return w == field; })) return false;
        typeKeys(text);
        return true;
    }
    // Opens the case's form with the keyboard on its commit; the path its commit sends to.
    QString openWithKeyboardOnCommit(Form form) {
        switch (form) {
        case Form::feedback: {
            listRegisteredProducts({});
            FeedbackView* sheet = openFeedbackWithTheKeys();
            if (!sheet) return {};
            const bool phone = sheet->contactInfoTextField->textType() == TextInputView::TextType::phone;
            if (!fill(sheet->nameTextField->textField(), QStringLiteral("Ada")) ||
                !fill(sheet->contentTextView->multilineTextView(), QStringLiteral("The sound cuts out now and then.")) ||
                !fill(sheet->contactInfoTextField->textField(), phone ? QStringLiteral("13800138000") : QStringLiteral("ada@example.com")))
                return {};
            form_ = sheet;
            sheet->confirmButton->setFocus(Qt::TabFocusReason);
            return QStringLiteral("/app/feedback/add");
        }
        case Form::editSheet: {
            AccountViewController* page = openAccountPage();
            if (!page) return {};
            click(page->infoView->editButton);
            settle();
            auto* sheet = shownIn<EditUserInfoView>();
            if (!sheet) return {};
            form_ = sheet;
            sheet->confirmButton->setFocus(Qt::TabFocusReason);
            return QStringLiteral("/app/user/updateUserData");
        }
        case Form::signOut: {
            if (!openAccountPage()) return {};
            click(window->mainViewController()->logtouButton());
            settle();
            auto* sheet = shownIn<ConfirmSheetView>();
            if (!sheet) return {};
            form_ = sheet;
            sheet->confirmButton->setFocus(Qt::TabFocusReason);
            return QStringLiteral("/app/user/logout");
        }
        case Form::productDeletion: {
            AccountViewController* page = openAccountPage();
            if (!page) return {};
            QTest::mouseClick(page->registerView->tableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                              page->registerView->deleteButtonRect(0).center());
            settle();
            auto* question = qobject_cast<CustomAlertViewController*>(QApplication::activeModalWidget());
            if (!question || !question->isVisible()) return {};
            form_ = question;
            question->confirmBtn()->setFocus(Qt::TabFocusReason);
            return QStringLiteral("/app/user/delSerNum");
        }
        case Form::changePassword: {
            AccountViewController* page = openAccountPage();
            if (!page) return {};
            click(page->changePasswordButton);
            settle();
            auto* screen = shownIn<RegisterViewController>();
            if (!screen) return {};
            form_ = screen;
            screen->resentButton()->setFocus(Qt::TabFocusReason);
            return QStringLiteral("/app/user/sendUpdatePassCode");
        }
        }
        return {};
    }
    QPointer<QWidget> form_;
};

// Any shown text saying the backend's own words for the session's end.
bool backendWordsShown() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QLabel* label : top->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(FakeBackend::tokenExpiredMessage)) return true;
        }
    }
    return false;
}
}  // namespace

// Return three times 0.12 s apart: the first commits, the other two were pressed while the request
// was under way and wait, behind the session's end, past the notice's half second.
TEST_P(SessionEndBurst, KeysPressedBeforeTheNoticeAnswerNothing) {
    const Case c = GetParam();
    const QString path = openWithKeyboardOnCommit(c.form);
    ASSERT_FALSE(path.isEmpty()) << "the form was not opened";
    backend.clearRequests();
    backend.holdEverything(true);
    backend.endSession(c.how);
    KeyTimes keyTimes;
    press(Qt::Key_Return);
    ASSERT_NE(keyTimes.stamp, 0u);
    const quint64 committedAt = keyTimes.stamp;
    ASSERT_TRUE(pumpUntil([&] { return backend.requestsTo(path).size() == 1; })) << "the commit sent nothing";
    // The burst's last Return has been pressed by the time the backend answers.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return keyTimes.now() > committedAt + 250; }));

    Relay relay(this);
    QObject watching;
    bool queued = false;
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kLogoutNotification), &watching,
        [&](const Platform::Notification&) {
            if (queued || !notice()) return;
            queued = true;
            for (const quint64 pressed : {committedAt + 120, committedAt + 240}) {
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    auto* key = new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                    key->setTimestamp(pressed + (type == QEvent::KeyRelease ? 40 : 0));
                    QCoreApplication::postEvent(&relay, key);
                }
            }
            // Busy with the session's end past the notice's half second, on both clocks.
            clock.passWhileBusy(std::chrono::milliseconds(NoticeKeys::kSettleMs + 100));
            QThread::msleep(NoticeKeys::kSettleMs + 100);
        });
    backend.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return queued; })) << "no notice";
    QPointer<CustomAlertViewController> shown = notice();
    TestUtil::processEvents();
    EXPECT_TRUE(shown && shown->isVisible()) << "the burst closed the notice";
    EXPECT_EQ(backend.requestsTo(path).size(), 1) << "the burst sent again";
    settle();
    EXPECT_TRUE(!form_ || !form_->isVisible()) << "the form outlasted the session";
    EXPECT_FALSE(backendWordsShown()) << "the backend's \"Token expired\" is shown beside the notice";

    // Answered by a Return pressed once it has shown a while; the keyboard then rests where the
    // next Return and Space start nothing.
    letNoticeSettle();
    if (shown && shown->isVisible()) press(Qt::Key_Return);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !shown || !shown->isVisible(); })) << "a settled Return did not close the notice";
    settle();
    QWidget* landed = focus();
    EXPECT_TRUE(landed && TabOrder::startsNothing(landed))
        << "the keyboard is on " << (landed ? landed->metaObject()->className() : "nothing") << " \""
        << (landed ? landed->accessibleName().toStdString() : std::string()) << "\"";
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    settle();
    EXPECT_EQ(shownIn<LoginViewController>(), nullptr) << "the next Return opened a screen";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the next Return opened a sheet";
    backend.holdEverything(false);
    backend.endSession(std::nullopt);
    EXPECT_EQ(backend.requestsTo(path).size(), 1);
    EXPECT_TRUE(backend.requestsWithoutToken().isEmpty()) << backend.requestsWithoutToken().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Forms, SessionEndBurst, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
