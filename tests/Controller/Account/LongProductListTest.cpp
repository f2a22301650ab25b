// The account page of a user with thousands of registered products, in the application's window,
// read as a screen reader reads it: the list draws only what it shows, is walked by the keys with
// every record read by its own name at its own place in a list that says its size, and a record
// deleted from the keys leaves the keyboard on the one that took its place; an opening of the page
// asks the backend for the user and the list once each.
#include "AccountPageFixture.h"

#include "AppDelegate/TAWindowController.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/ItemViewReading.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {
const QString kList = QStringLiteral("/app/user/serNumList");
const QString kDelete = QStringLiteral("/app/user/delSerNum");
const QString kUser = QStringLiteral("/app/user/userData");

QString idOf(int i) { return QStringLiteral("reg-%1").arg(i); }
QString snOf(int i) { return QStringLiteral("R47%1").arg(i, 7, 10, QLatin1Char('0')); }
// What record `i` reads as: the product its serial number names, then the serial number.
QString readingOf(int i) { return QStringLiteral("Parlon2, ") + snOf(i); }

// `count` records, those in `without` left out.
QJsonArray records(int count, const QList<int>& without = {}) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        if (without.contains(i)) continue;
        list.append(QJsonObject{{"id", idOf(i)}, {"sn", snOf(i)}, {"updateTime", "2026-01-02"}, {"createTime", "2026-01-01"}});
    }
    return list;
}

class LongProductList : public AccountPageFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        UserStore::clearUserDataForLogout();
    }
    static bool waitFor(const std::function<bool()>& done) { return TestUtil::waitUntil(done); }
    // A key pressed in the window the user types into (a question's own, else the main window).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* modal = QApplication::activeModalWidget();
        QTest::keyClick(modal && modal->isVisible() ? modal->windowHandle() : window->windowHandle(), key, modifiers);
        TestUtil::processEvents();
    }
    QWidget* focus() const {
        QWidget* modal = QApplication::activeModalWidget();
        return (modal && modal->isVisible() ? modal : window.get())->focusWidget();
    }
    AccountViewController& openWith(int count) {
        backend.setEnvelope(kList, 0, QStringLiteral("success"), records(count));
        AccountViewController& page = openAccount();
        EXPECT_TRUE(waitFor([&] { return page.serialNumbers().size() == count && page.registerView->tableView->isVisible(); }));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        return page;
    }
    // Tab from the account's Edit until the keyboard is in the product list.
    void tabIntoList(AccountViewController& page) {
        page.infoView->editButton->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && focus() != page.registerView->tableView; ++i) press(Qt::Key_Tab);
    }
    // The record the keyboard is on, wholly in view.
    static bool currentInView(const AccountViewController& page) {
        RecordListView* list = page.registerView->tableView;
        const QRect shown = list->viewport()->rect();
        const QRect at = list->visualRect(list->currentIndex());
        return at.top() >= shown.top() && at.bottom() <= shown.bottom();
    }
};

// The element with the keyboard, read as a screen reader reads it, is the record at `row`: its own
// name, its place, the list's size and name, its Delete named with it; and the focus heard for
// the press, when it moved, read the same.
void expectReadAsRecord(ItemViewReading::Listener& listener, int row, int count, const QString& list, bool moved = true) {
    const ItemViewReading::Reading now = listener.focusedNow();
    EXPECT_EQ(now.role, QAccessible::ListItem);
    EXPECT_EQ(now.name, readingOf(row));
    EXPECT_EQ(now.place, row);
    EXPECT_EQ(now.size, count);
    EXPECT_EQ(now.listName, list);
    EXPECT_EQ(now.actions, QStringList{QStringLiteral("Delete: ") + readingOf(row)});
    if (!moved) return;
    ASSERT_FALSE(listener.focusHeard().isEmpty()) << "no focus heard";
    const ItemViewReading::Reading heard = listener.focusHeard().last();
    EXPECT_EQ(heard.name, readingOf(row)) << "the focus heard read another record";
    EXPECT_EQ(heard.place, row);
}

struct Step {
    Qt::Key key;
    int times;
};

struct WalkCase {
    const char* name;
    int count;
    std::vector<Step> steps;
};

class LongProductListWalk : public LongProductList, public ::testing::WithParamInterface<WalkCase> {};

// Walked by the keys, each step lands on a record in view, read by its own name at its own place
// in a list of all the records, and no name read before changes untold; Tab and Shift+Tab leave
// the list from either end.
TEST_P(LongProductListWalk, EveryStepIsReadAsItsOwnRecord) {
    const WalkCase& c = GetParam();
    AccountViewController& page = openWith(c.count);
    ItemViewReading::Listener listener;
    if (!listener.isListening()) GTEST_SKIP() << "the platform's accessibility is not found";
    RecordListView* list = page.registerView->tableView;
    const QString title = RegisterListView::registerPruductTitle();
    EXPECT_EQ(ItemViewReading::sizeOf(list), c.count);

    tabIntoList(page);
    ASSERT_EQ(focus(), list) << "Tab does not reach the list";
    TestUtil::processEvents();
    int row = 0;
    expectReadAsRecord(listener, row, c.count, title);
    for (const Step& step : c.steps) {
        for (int i = 0; i < step.times; ++i) {
            listener.clearFocusHeard();
            press(step.key);
            const int before = row;
            switch (step.key) {
            case Qt::Key_Down: row = std::min(row + 1, c.count - 1); break;
            case Qt::Key_Up: row = std::max(row - 1, 0); break;
            case Qt::Key_Home: row = 0; break;
            case Qt::Key_End: row = c.count - 1; break;
            default: row = list->currentIndex().row(); break;  // a page: wherever it went, read as that record
            }
            SCOPED_TRACE(QStringLiteral("%1 #%2 on record %3").arg(QKeySequence(step.key).toString()).arg(i).arg(row).toStdString());
            ASSERT_EQ(list->currentIndex().row(), row);
            EXPECT_TRUE(currentInView(page));
            expectReadAsRecord(listener, row, c.count, title, row != before);
        }
    }
    EXPECT_EQ(listener.unannouncedNameChanges(), QStringList());

    // Moved away by the wheel, the keys still walk from the record the keyboard is on.
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(row < c.count / 2 ? bar->maximum() : 0);
    listener.clearFocusHeard();
    press(Qt::Key_Up);
    const int before = row;
    row = std::max(row - 1, 0);
    EXPECT_EQ(list->currentIndex().row(), row);
    EXPECT_TRUE(currentInView(page));
    expectReadAsRecord(listener, row, c.count, title, row != before);

    // Out of the list by Tab and Shift+Tab, from its last and its first record.
    press(Qt::Key_End);
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), list) << "Tab stayed in the list after its last record";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->currentIndex().row(), c.count - 1) << "the list is entered again on the record it was left on";
    press(Qt::Key_Home);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(focus(), list) << "Shift+Tab stayed in the list before its first record";
    EXPECT_EQ(listener.unannouncedNameChanges(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Walks, LongProductListWalk,
    ::testing::Values(WalkCase{"eight", 8, {{Qt::Key_Down, 9}, {Qt::Key_Up, 3}, {Qt::Key_End, 1}, {Qt::Key_Home, 1}}},
                      WalkCase{"thousands", 3000,
                               {{Qt::Key_Down, 40}, {Qt::Key_Up, 40}, {Qt::Key_End, 1}, {Qt::Key_Up, 10}, {Qt::Key_PageUp, 3},
                                {Qt::Key_Home, 1}, {Qt::Key_PageDown, 3}}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    int count;
    int deleted;
};

class LongProductListDelete : public LongProductList, public ::testing::WithParamInterface<DeleteCase> {};

// A record deleted from the keys: Delete on it asks a question that names it, Confirm sends its
// id, and the keyboard rests on the record that took its place (the new last after the last), in
// view, read by its own name; the deleted record is never heard again.
TEST_P(LongProductListDelete, TheKeyboardRestsOnTheRecordThatTookItsPlace) {
    const DeleteCase& c = GetParam();
    AccountViewController& page = openWith(c.count);
    ItemViewReading::Listener listener;
    if (!listener.isListening()) GTEST_SKIP() << "the platform's accessibility is not found";
    RecordListView* list = page.registerView->tableView;
    tabIntoList(page);
    ASSERT_EQ(focus(), list);
    list->setCurrentIndex(page.registerView->model()->index(c.deleted));
    TestUtil::processEvents();
    ASSERT_TRUE(currentInView(page));

    backend.setEnvelope(kList, 0, QStringLiteral("success"), records(c.count, {c.deleted}));
    press(Qt::Key_Delete);
    CustomAlertViewController* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = visibleAlert()) != nullptr && question->focusWidget() == question->cancelBtn(); }));
    EXPECT_EQ(question->tipsLabel()->text(), readingOf(c.deleted)) << "the question does not name the product";
    EXPECT_TRUE(AccessibilityChecks::readersOf(question, readingOf(c.deleted)).size() == 1) << "the product is not read with the question";
    press(Qt::Key_Tab);
    ASSERT_EQ(question->focusWidget(), question->confirmBtn());
    listener.clearFocusHeard();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kDelete).size() == 1; }));
    EXPECT_EQ(backend.requestsTo(kDelete).first().json->toObject().value("id").toString(), idOf(c.deleted));
    ASSERT_TRUE(waitFor([&] { return !visibleAlert() && focus() == list && backend.requestCount(kList) >= 2; }));
    ASSERT_TRUE(TestUtil::waitForAnswers());
    runClock(0.5);
    // The window the question was over active again, as the desktop makes it.
    QApplication::setActiveWindow(window.get());
    TestUtil::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list);

    const int took = std::min(c.deleted, c.count - 2);   // the row the keyboard rests on
    const int record = took < c.deleted ? took : c.deleted + 1;
    ASSERT_EQ(page.serialNumbers().size(), c.count - 1);
    ASSERT_EQ(list->currentIndex().row(), took);
    EXPECT_TRUE(currentInView(page));
    const ItemViewReading::Reading now = listener.focusedNow();
    EXPECT_EQ(now.name, readingOf(record));
    EXPECT_EQ(now.place, took);
    EXPECT_EQ(now.size, c.count - 1);
    for (const ItemViewReading::Reading& heard : listener.focusHeard()) {
        EXPECT_NE(heard.name, readingOf(c.deleted)) << "the deleted record was heard after it went";
    }
    ASSERT_FALSE(listener.focusHeard().isEmpty());
    EXPECT_EQ(listener.focusHeard().last().name, readingOf(record));
    EXPECT_EQ(listener.unannouncedNameChanges(), QStringList());

    // Return there starts nothing; Down goes on from the record that took the place.
    press(Qt::Key_Return);
    EXPECT_FALSE(visibleAlert()) << "Return where the keyboard landed asked to delete";
    if (took + 1 < c.count - 1) {
        press(Qt::Key_Down);
        EXPECT_EQ(listener.focusedNow().name, readingOf(record + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Deletes, LongProductListDelete,
                         ::testing::Values(DeleteCase{"middle", 3000, 1500}, DeleteCase{"last", 3000, 2999},
                                           DeleteCase{"lastOfFour", 4, 3}, DeleteCase{"first", 8, 0}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// The list draws only what it shows: thousands of records paint the rows in view.
TEST_F(LongProductList, ThousandsOfRecordsPaintOnlyTheRowsInView) {
    AccountViewController& page = openWith(3000);
    const QList<int> shown = page.registerView->rowsInView();
    EXPECT_GE(shown.size(), 3);
    EXPECT_LE(shown.size(), 4);
    EXPECT_EQ(shown.first(), 0);
}

// The page made and opened at once asks for the user and the products once each; every later
// opening asks once again.
TEST_F(LongProductList, EachOpeningAsksForTheUserAndTheListOnce) {
    backend.setEnvelope(kList, 0, QStringLiteral("success"), records(3));
    AccountViewController& page = openAccount();
    ASSERT_TRUE(waitFor([&] { return page.serialNumbers().size() == 3; }));
    ASSERT_TRUE(TestUtil::waitForAnswers());
    runClock(2);
    EXPECT_EQ(backend.requestCount(kUser), 1);
    EXPECT_EQ(backend.requestCount(kList), 1);

    MainViewController& main = *window->mainViewController();
    click(main.cell(0));
    ASSERT_TRUE(waitFor([&] { return !page.isVisible(); }));
    click(main.cell(5));
    ASSERT_TRUE(waitFor([&] { return page.isVisible() && backend.requestCount(kList) >= 2 && backend.requestCount(kUser) >= 2; }));
    ASSERT_TRUE(TestUtil::waitForAnswers());
    runClock(2);
    EXPECT_EQ(backend.requestCount(kUser), 2);
    EXPECT_EQ(backend.requestCount(kList), 2);
}

}  // namespace
