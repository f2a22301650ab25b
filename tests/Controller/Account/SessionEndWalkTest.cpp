// The backend ends the session while a sheet of the signed-in account is open: the walk finds those
// sheets itself (everything that opens from a control the window shows only to a signed-in user,
// and what opens from inside it), ends the session during each, by the sheet's own request where
// its commit (its default button, else its Confirm) sends one, else by a request of the
// application's, answered with code 10000 and again with HTTP 401. Then nothing of the account is
// left open, the notice says why and outlasts the burst of keys that was on its way, and no request
// of the account went out without a token.
#include "AccountPageFixture.h"

#include "AppDelegate/TAWindowController.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Platform/NotificationCenter.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/SurfaceWalk.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {
using SurfaceWalk::Snapshot;
using Walker = SurfaceWalk::Walker;

const QString kNotice = QStringLiteral("You’re logged in on another device.");

// A way to a sheet: the controls pressed, each found again by its key on the surface on top.
struct Case {
    QList<Walker::Step> steps;
    QString path;
    QString opened;  // the class of what the last step opened
};

CustomAlertViewController* notice() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<CustomAlertViewController*>(w);
        if (alert && alert->isVisible() && alert->tipsLabel()->text() == kNotice) return alert;
    }
    return nullptr;
}

// What a popup's mask shows: its sheet, or the full-page screen in its frame.
QWidget* onMask(QWidget* mask) {
    QWidget* shown = mask->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0, mask);
    auto* frame = qobject_cast<QScrollArea*>(shown);
    return frame && frame->widget() ? frame->widget() : shown;
}

// What opened since `before`: a window, a popup's mask, or a part shown beside (a calendar) or in
// place of (a picker) the sheet `sheet` on its mask.
QWidget* openedSince(const Snapshot& before, const QPointer<QWidget>& sheet) {
    const Snapshot now = Snapshot::take();
    const QList<QWidget*> windows = now.newWindows(before);
    if (!windows.isEmpty()) return windows.back();
    const QList<QWidget*> masks = now.newMasks(before);
    if (!masks.isEmpty()) return onMask(masks.back());
    if (sheet && sheet->parentWidget() && sheet->parentWidget()->isVisible()) {
        for (QWidget* part : sheet->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part != sheet && part->isVisible() && !before.shown.contains(part)) return part;
        }
    }
    return nullptr;
}

// What commits a sheet: its default button, else its Confirm or Delete (a question that opens on
// Cancel); never its way out.
QPushButton* commitOf(QWidget* sheet) {
    auto wayOut = [](const QPushButton* b) {
        return SheetKeys::isCancelButton(b) || b->text() == QLatin1String("Cancel") || b->text() == QLatin1String("Close");
    };
    QPushButton* byDefault = SheetKeys::defaultButton(sheet);
    if (byDefault && !wayOut(byDefault)) return byDefault;
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->isVisible() && b->isEnabled() && !wayOut(b) && (b->text() == QLatin1String("Confirm") || b->text() == QLatin1String("Delete")))
            return b;
    }
    return nullptr;
}

// The sheet on a surface's mask that `control` sits on.
QWidget* sheetOf(QWidget* control) {
    QWidget* sheet = control;
    while (sheet->parentWidget() && !qobject_cast<MaskView*>(sheet->parentWidget()) && !sheet->isWindow()) sheet = sheet->parentWidget();
    return sheet;
}

// The walk for an e-mail account (Germany) and for a phone account (China, whose edit sheet has
// the district picker).
struct Region {
    const char* name;
    const char* value;
};

class SessionEndWalk : public AccountPageFixture, public ::testing::WithParamInterface<Region> {
protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        walker.advance = [this](double s) { advance(s); };
        // A registered product, so that its removal's question is there to be found.
        backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("sn-1")},
                                                   {QStringLiteral("sn"), QStringLiteral("R480B2609317")},
                                                   {QStringLiteral("updateTime"), QStringLiteral("2026-01-01")},
                                                   {QStringLiteral("createTime"), QStringLiteral("2026-01-01")}}});
    }

    // The account page of a signed-in user with nothing open over it.
    void backToAccount(MainViewController& main) {
        walker.closeEverything();
        if (!User::isLogin()) {
            signIn(QStringLiteral("Ada"));
            Platform::NotificationCenter::defaultCenter().post(QStringLiteral("TARVO_UserAuthenticationSucceed"));
        }
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        // The user's record and the registered product in.
        ASSERT_TRUE(pump([page] { return page && page->infoView->isVisible() && page->infoView->user() && !page->serialNumbers().isEmpty(); }));
        walker.settle();
    }

    // The keys of the window's controls shown now.
    QStringList controlKeys() const {
        QStringList keys;
        for (QWidget* w : Walker::controlsOf(window.get())) keys << Walker::keyOf(w);
        return keys;
    }

    // Presses the case's controls in turn; the surface its last one opened, else none.
    QWidget* reach(const Case& c) {
        QWidget* opened = nullptr;
        for (const Walker::Step& step : c.steps) {
            QWidget* top = walker.topSurface();
            QWidget* control = top ? Walker::find(top, step) : nullptr;
            if (!control) return nullptr;
            const Snapshot before = Snapshot::take();
            const QPointer<QWidget> sheet = sheetOf(control);
            // A list that is one stop asks for its record's action (a product's Delete) by its key;
            // a click there only picks the record.
            // The registered products ask for a record's Delete by its painted button; a click
            // elsewhere on the list only picks the record.
            RegisterListView* products = nullptr;
            for (QWidget* p = control; p && !products; p = p->parentWidget()) products = qobject_cast<RegisterListView*>(p);
            if (products && products->tableView == control && !products->rowsInView().isEmpty()) {
                QTest::mouseClick(products->tableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  products->deleteButtonRect(products->rowsInView().first()).center());
            } else {
                Walker::clickOn(control);
            }
            walker.settle();
            opened = openedSince(before, sheet);
            if (!opened) return nullptr;
            if (opened->isWindow()) Walker::activate(opened);
        }
        return opened;
    }

    // The sheets of the account: what opens from a control shown only while signed in, and what
    // opens from inside that (its way out and its commit left alone).
    QList<Case> findCases(MainViewController& main) {
        backToAccount(main);
        const QStringList signedIn = controlKeys();
        UserStore::clearUserDataForLogout();
        Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
        walker.settle();
        const QStringList guest = controlKeys();
        backToAccount(main);
        // Taken as steps first: the page makes some of its controls again as it reloads.
        QList<Case> firsts;
        for (QWidget* control : Walker::controlsOf(window.get())) {
            const QString key = Walker::keyOf(control);
            // A list shown to a guest too holds the signed-in user's records, whose actions are the user's.
            auto* records = qobject_cast<QAbstractItemView*>(control);
            const bool usersOwn = !guest.contains(key) || (records && records->model() && records->model()->rowCount() > 0);
            if (usersOwn && signedIn.contains(key)) firsts << Case{{Walker::stepFor(control, false)}, key, {}};
        }
        QList<Case> cases;
        for (Case first : firsts) {
            QWidget* opened = reach(first);
            if (!opened) {
                backToAccount(main);
                continue;
            }
            first.opened = QString::fromLatin1(opened->metaObject()->className());
            cases << first;
            const QList<QWidget*> inside = Walker::controlsOf(opened->isWindow() ? opened : Walker::rootOf(opened));
            QList<Walker::Step> innerSteps;
            for (QWidget* c : inside) {
                auto* button = qobject_cast<QPushButton*>(c);
                if (SheetKeys::isCancelButton(c) || (button && button->isDefault())) continue;
                innerSteps << Walker::stepFor(c, false);
            }
            for (const Walker::Step& inner : innerSteps) {
                backToAccount(main);
                Case deeper{{first.steps.first(), inner}, first.path + QStringLiteral(" > ") + inner.key, {}};
                if (QWidget* more = reach(deeper)) {
                    deeper.opened = QString::fromLatin1(more->metaObject()->className());
                    cases << deeper;
                }
            }
            backToAccount(main);
        }
        return cases;
    }

    Walker walker;
};
}  // namespace

TEST_P(SessionEndWalk, NothingOfTheAccountOutlastsItsSessionAndTheNoticeOutlastsTheBurst) {
    openAccount();
    // The region as the user chose it before signing in (the first start chose one of its own).
    GlobalVar::shareInstance().setSelectedRegion(
        OVRegionModel::instance(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().value), QString()));
    TestUtil::processEvents();
    MainViewController& main = *window->mainViewController();
    walker.mainWindow = window.get();
    const QList<Case> cases = findCases(main);
    QStringList opened;
    for (const Case& c : cases) opened << c.opened;
    // The walk reaches what the account's session holds open (without these it found nothing).
    EXPECT_TRUE(opened.contains(QStringLiteral("EditUserInfoView"))) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("LogoutView"))) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("CustomAlertViewController"))) << opened.join(QLatin1Char(' ')).toStdString();

    QStringList findings;
    for (int run = 0; run < 2 * cases.size(); ++run) {
        // Each sheet in turn with each way the backend ends a session.
        const Case& c = cases[run / 2];
        const auto how = run % 2 ? FakeBackend::SessionEnd::http401 : FakeBackend::SessionEnd::code10000;
        const QString path = c.path + (how == FakeBackend::SessionEnd::http401 ? QStringLiteral(" [401]") : QStringLiteral(" [10000]"));
        backToAccount(main);
        const Snapshot before = Snapshot::take();
        QWidget* sheet = reach(c);
        if (!sheet) {
            findings << path + QStringLiteral(": the way to it is gone");
            continue;
        }
        const QPointer<QWidget> top = walker.topSurface();
        backend.endSession(how);
        const qsizetype sent = backend.requests().size();
        // Its own request where its default button sends one, pressed as a user does: the
        // keyboard on it, Return.
        QPushButton* commit = top ? commitOf(top->isWindow() ? top.data() : sheetOf(sheet)) : nullptr;
        if (commit) {
            commit->setFocus(Qt::TabFocusReason);
            walker.key(Qt::Key_Return);
            TestUtil::waitUntil([&] { return notice() || backend.requests().size() > sent; }, 3000);
        }
        if (backend.requests().size() == sent) Network().route<APIRetStruct<User>>(Route::userData(), {});
        if (!TestUtil::waitUntil([] { return notice() != nullptr; })) {
            findings << path + QStringLiteral(": no notice");
            backend.endSession(std::nullopt);
            continue;
        }
        // The rest of the burst: a second Return 0.13 s later, then Space and Escape.
        advance(0.13);
        QPointer<CustomAlertViewController> shown = notice();
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
            if (!shown || !shown->isVisible()) break;
            QTest::keyClick(shown->windowHandle(), k);
            TestUtil::processEvents();
        }
        if (!shown || !shown->isVisible()) findings << path + QStringLiteral(": the burst closed the notice");
        runClock(1);
        // A key held down since the burst repeats: still not an answer.
        if (shown && shown->isVisible()) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(shown->focusWidget() ? shown->focusWidget() : shown.data(), &repeat);
            TestUtil::processEvents();
            if (!shown || !shown->isVisible()) findings << path + QStringLiteral(": a repeating key closed the notice");
        }
        // Nothing of the account is left: no sheet, popup or window that was not up before.
        const Snapshot after = Snapshot::take();
        for (QWidget* w : after.newWindows(before)) {
            if (w != shown) findings << path + QStringLiteral(": left open: ") + QString::fromLatin1(w->metaObject()->className());
        }
        for (QWidget* m : after.newMasks(before)) {
            findings << path + QStringLiteral(": left open: ") + QString::fromLatin1(onMask(m)->metaObject()->className());
        }
        if (User::isLogin()) findings << path + QStringLiteral(": still signed in");
        // Answered by a key pressed once it has shown a while; then the window is a guest's.
        if (shown && shown->isVisible()) {
            QTest::keyClick(shown->windowHandle(), Qt::Key_Return);
            if (!TestUtil::waitUntil([&] { return !shown || !shown->isVisible(); }))
                findings << path + QStringLiteral(": Return after a while does not close the notice");
        }
        walker.settle();
        if (main.titleLabel()->text() != QStringLiteral("Hello, guest")) findings << path + QStringLiteral(": the title says ") + main.titleLabel()->text();
        // Where the keyboard went, Return and Space start nothing of the account.
        walker.key(Qt::Key_Return);
        walker.key(Qt::Key_Space);
        walker.settle();
        backend.endSession(std::nullopt);
        const QStringList unsigned_ = backend.requestsWithoutToken();
        if (!unsigned_.isEmpty()) findings << path + QStringLiteral(": sent without a token: ") + unsigned_.join(QLatin1Char(' '));
        backend.clearRequests();
    }
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Accounts, SessionEndWalk, ::testing::Values(Region{"Deutschland", "49"}, Region{"China", "86"}),
                         [](const ::testing::TestParamInfo<Region>& info) { return std::string(info.param.value[0] == '8' ? "phone" : "email"); });
