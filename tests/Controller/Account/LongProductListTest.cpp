// The account page of a user with thousands of registered products, in the application's window:
// the list makes rows only for what it shows and stays usable from the keyboard alone, and an
// opening of the page asks the backend for the user and the list once each.
#include "AccountPageFixture.h"

#include "AppDelegate/TAWindowController.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Extensions/TabOrder.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
const QString kList = QStringLiteral("/app/user/serNumList");
const QString kDelete = QStringLiteral("/app/user/delSerNum");
const QString kUser = QStringLiteral("/app/user/userData");

QString idOf(int i) { return QStringLiteral("reg-%1").arg(i); }
QString snOf(int i) { return QStringLiteral("R47%1").arg(i, 7, 10, QLatin1Char('0')); }

// `count` records, one left out when `without` names one.
QJsonArray records(int count, int without = -1) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        if (i == without) continue;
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
    // The control the keyboard is on in the window typed into.
    QWidget* focus() const {
        QWidget* modal = QApplication::activeModalWidget();
        return (modal && modal->isVisible() ? modal : window.get())->focusWidget();
    }
    // The product row the keyboard is in, if any.
    RegisterCellView* focusedRow(const AccountViewController& page) const {
        for (RegisterCellView* row : page.registerView->visibleRows()) {
            if (focus() && (focus() == row || row->isAncestorOf(focus()))) return row;
        }
        return nullptr;
    }
    // The record of the row whose Delete has the keyboard ("" when the keyboard is elsewhere).
    QString focusedDelete(const AccountViewController& page) const {
        RegisterCellView* row = focusedRow(page);
        return row && focus() == row->deleteButton && row->serialNumber() ? row->serialNumber()->id : QString();
    }
    // Whether `w` is wholly inside the product list's view.
    static bool inView(const AccountViewController& page, const QWidget* w) {
        QWidget* viewport = page.registerView->scrollView->viewport();
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    }
    static QString nameOf(QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
};

// Three thousand records: a handful of rows is made, Tab and the arrows reach any record's Delete,
// read with its product, the one in the middle is deleted with the keys, the request names it, and
// the keyboard stays in the list where the deleted row was, Return there starting nothing.
TEST_F(LongProductList, ThousandsOfRecordsAreWalkedAndOneInTheMiddleDeletedWithTheKeys) {
    constexpr int kCount = 3000;
    backend.setEnvelope(kList, 0, QStringLiteral("success"), records(kCount));
    AccountViewController& page = openAccount();
    ASSERT_TRUE(waitFor([&] { return page.serialNumbers().size() == kCount && !page.registerView->visibleRows().isEmpty(); }));
    const qsizetype made = page.registerView->visibleRows().size();
    EXPECT_LE(made, 8) << "rows are made for records out of view";

    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    page.infoView->editButton->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && focusedDelete(page).isEmpty(); ++i) press(Qt::Key_Tab);
    ASSERT_EQ(focusedDelete(page), idOf(0)) << "Tab enters the list on its first record";
    EXPECT_TRUE(nameOf(focus()).startsWith(QStringLiteral("Delete: "))) << nameOf(focus()).toStdString();
    EXPECT_TRUE(nameOf(focus()).contains(snOf(0))) << nameOf(focus()).toStdString();

    press(Qt::Key_Down);
    EXPECT_EQ(focusedDelete(page), idOf(1));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedDelete(page), idOf(2));
    press(Qt::Key_End);
    ASSERT_EQ(focusedDelete(page), idOf(kCount - 1));
    EXPECT_TRUE(inView(page, focus()));
    EXPECT_TRUE(nameOf(focus()).contains(snOf(kCount - 1)));
    // Past the last record Tab leaves the list, and Backtab comes back to it.
    press(Qt::Key_Tab);
    EXPECT_TRUE(focus() && !focusedRow(page)) << "Tab stayed in the list past its last record";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusedDelete(page), idOf(kCount - 1));
    press(Qt::Key_Up);
    EXPECT_EQ(focusedDelete(page), idOf(kCount - 2));
    press(Qt::Key_Home);
    EXPECT_EQ(focusedDelete(page), idOf(0));
    EXPECT_LE(page.registerView->visibleRows().size(), made + 1) << "the walk left rows made behind it";

    // The list scrolled to its middle: Tab from above enters it on the first record in view.
    QScrollBar* bar = page.registerView->scrollView->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    page.infoView->editButton->setFocus(Qt::TabFocusReason);
    TestUtil::processEvents();
    for (int i = 0; i < 10 && focusedDelete(page).isEmpty(); ++i) press(Qt::Key_Tab);
    ASSERT_FALSE(focusedDelete(page).isEmpty());
    const int first = focusedDelete(page).mid(4).toInt();
    EXPECT_NEAR(first, kCount / 2, 3);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    const int middle = first + 2;
    ASSERT_EQ(focusedDelete(page), idOf(middle));
    EXPECT_TRUE(inView(page, focus()));

    // Deleted with the keys: Space asks, Tab and Space confirm.
    backend.setEnvelope(kList, 0, QStringLiteral("success"), records(kCount, middle));
    press(Qt::Key_Space);
    CustomAlertViewController* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = visibleAlert()) != nullptr && question->focusWidget() == question->cancelBtn(); }));
    press(Qt::Key_Tab);
    ASSERT_EQ(question->focusWidget(), question->confirmBtn());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kDelete).size() == 1; }));
    EXPECT_EQ(backend.requestsTo(kDelete).first().json->toObject().value("id").toString(), idOf(middle));
    ASSERT_TRUE(waitFor([&] { return page.serialNumbers().size() == kCount - 1 && !visibleAlert(); }));
    runClock(0.5);

    // The keyboard lands in the row that took the deleted one's place, on a place where Return
    // starts nothing, and Tab goes on down the list from there.
    RegisterCellView* row = focusedRow(page);
    ASSERT_TRUE(row) << "the keyboard left the list: " << (focus() ? focus()->objectName().toStdString() : "nowhere");
    ASSERT_TRUE(row->serialNumber());
    EXPECT_EQ(row->serialNumber()->id, idOf(middle + 1));
    EXPECT_TRUE(TabOrder::startsNothing(focus())) << focus()->metaObject()->className();
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(QApplication::focusWidget(), focus());
    press(Qt::Key_Return);
    EXPECT_FALSE(visibleAlert()) << "Return where the keyboard landed asked to delete again";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedDelete(page), idOf(middle + 1)) << (focus() ? focus()->metaObject()->className() : "nowhere");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedDelete(page), idOf(middle + 2));
    EXPECT_LE(page.registerView->visibleRows().size(), made + 1);
}

// The page made and opened at once asks for the user and the products once each; every later
// opening asks once again.
TEST_F(LongProductList, EachOpeningAsksForTheUserAndTheListOnce) {
    backend.setEnvelope(kList, 0, QStringLiteral("success"), records(3));
    AccountViewController& page = openAccount();
    ASSERT_TRUE(waitFor([&] { return page.registerView->visibleRows().size() == 3; }));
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
