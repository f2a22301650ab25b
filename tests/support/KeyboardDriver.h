#pragma once
#include "AppDelegate/TAWindowController.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "common/View/NoticeKeys.h"
#include "support/AnimationWait.h"
#include "support/ShellDevices.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>

// The application's window on simulated hardware used from the keyboard alone, a guest signed out:
// the keys go to the window the user types into (the main window, or a sheet's own window) and
// land on its focused control, as they do for a user.
class KeyboardDriverFixture : public ShellDevicesFixture {
protected:
    void SetUp() override {
        ShellDevicesFixture::SetUp();
        UserStore::clearUserDataForLogout();
    }

    // The window the user types into: an open sheet's own window, else the main window.
    QWindow* typedInto() const {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() ? modal->windowHandle() : window->windowHandle();
    }
    void press(Qt::Key key) {
        QTest::keyClick(typedInto(), key);
        TestUtil::processEvents();
    }
    // The backend lists these serial numbers as the signed-in user's registered products.
    void listRegisteredProducts(const QStringList& serialNumbers) {
        QJsonArray list;
        for (const QString& sn : serialNumbers) {
            list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("id-") + sn},
                                    {QStringLiteral("sn"), sn},
                                    {QStringLiteral("updateTime"), QStringLiteral("2026-03-02")},
                                    {QStringLiteral("createTime"), QStringLiteral("2026-03-02")}});
        }
        backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"), list);
    }
    // Types `text` key by key where the keyboard is.
    void typeKeys(const QString& text) {
        QTest::keyClicks(focus(), text);
        TestUtil::processEvents();
    }
    // The control the keyboard is on in the window typed into.
    QWidget* focus() const {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* top = modal && modal->isVisible() ? modal : window.get();
        return top->focusWidget();
    }
    // Tab, as often as it takes, until `wanted` holds for the focused control.
    bool tabUntil(const std::function<bool(QWidget*)>& wanted, int limit = 80) {
        for (int i = 0; i < limit; ++i) {
            if (focus() && wanted(focus())) return true;
            press(Qt::Key_Tab);
        }
        return focus() && wanted(focus());
    }
    // A shown widget of class T in the main window, if any.
    template <class T>
    T* shownIn() const {
        for (T* t : window->findChildren<T*>()) {
            if (t->isVisible()) return t;
        }
        return nullptr;
    }
    // Requests of message class `tag1` and tag `tag2` the simulated dongle has received.
    int dongleRequests(quint32 tag1, quint32 tag2) const {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == tag1 && r.tag2 == tag2;
        return n;
    }
    void activateMain() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        TestUtil::processEvents();
    }
    // Signed in, the feedback form opened from the Account page with Tab and Space.
    FeedbackView* openFeedbackWithTheKeys() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        activateMain();
        click(main.cell(5));
        auto* account = qobject_cast<AccountViewController*>(main.page(5));
        if (!account) return nullptr;
        QPushButton* feedback = account->otherView->feedbackButton;
        if (!pumpUntil([feedback] { return feedback->isVisible(); })) return nullptr;
        if (!tabUntil([feedback](QWidget* w) { return w == feedback; })) return nullptr;
        press(Qt::Key_Space);
        settle();
        return shownIn<FeedbackView>();
    }
    // The main window's Pairing page with its cards open.
    NewPairingController* openPairingPage() {
        MainViewController& main = openMain();
        activateMain();
        click(main.cell(1));
        advance(1);
        TestUtil::waitForAnimations();  // the cards slide open in real time
        auto* page = qobject_cast<NewPairingController*>(main.page(1));
        return page && page->isVisible() ? page : nullptr;
    }
    // Lets fades and queued work finish.
    void settle() {
        advance(0.4);
        TestUtil::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestUtil::processEvents();
    }
    // A sheet the test opened, answering no press of the user's, opened by itself: it is a notice,
    // and the user's keys reach it once it has shown a while.
    void letNoticeSettle() {
        advance(NoticeKeys::kSettleMs / 1000.0);
        TestUtil::processEvents();
    }
};
