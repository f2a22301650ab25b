// Dialogs, sheets and the dimming mask in the application's window, driven through the window
// system: clicks and keys go to the window (or the sheet's window) and land on whatever is under
// the pointer, as they do for a user.
#include "AppDelegate/TAWindowController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Components/NetworkMonitor.h"
#include "Components/StateButton.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Extensions/NetworkStatusHandling.h"
#include "View/NetworkErrorView.h"
#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"
#include "common/LanguageType.h"
#include "common/View/MaskView.h"
#include "common/View/WindowButtons.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QJsonValue>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <mutex>

namespace {

class WindowPopupsTest : public ShellFixture {
protected:
    // The widget is inside the window and a click on its centre reaches it.
    bool reachable(QWidget* widget) const {
        const QPoint at = centreOf(widget);
        if (!window->rect().contains(at)) return false;
        QWidget* hit = window->childAt(at);
        return hit == widget || (hit && widget->isAncestorOf(hit));
    }
    // The window at its smallest size, as the window manager would make it.
    void smallestWindow() {
        window->resize(window->minimumSize());
        TestUtil::processEvents();
    }
    DeviceDetailViewController* openKivo480Settings(MainViewController& main) {
        sim.plugKivo480(QStringLiteral("K480-WIN"));
        auto* page = qobject_cast<DeviceViewController*>(main.page(0));
        if (!page) return nullptr;
        SimHidBackend::advanceUntil(clock, [page] { return page->tiles().size() == 1; }, Platform::seconds(20),
                                    std::chrono::milliseconds(20));
        advance(1);
        auto* tile = page->tiles().empty() ? nullptr : qobject_cast<DeviceTile*>(page->tiles().front());
        if (!tile) return nullptr;
        clickAt(centreOf(tile->mainImageButton()));
        return window->findChild<DeviceDetailViewController*>();
    }
    // Pages the frame's scroll bars through the window until `target` can be clicked.
    bool scrollUntilReachable(QScrollArea* frame, QWidget* target) {
        for (int i = 0; i < 30 && !reachable(target); ++i) {
            const QPoint inFrame = target->mapTo(frame->viewport(), target->rect().center());
            QScrollBar* bar = nullptr;
            bool forward = true;
            if (inFrame.y() >= frame->viewport()->height() || inFrame.y() < 0) {
                bar = frame->verticalScrollBar();
                forward = inFrame.y() >= 0;
            } else {
                bar = frame->horizontalScrollBar();
                forward = inFrame.x() >= 0;
            }
            if (!bar->isVisible()) return false;
            // The track beyond the handle: one page on.
            const bool vertical = bar->orientation() == Qt::Vertical;
            const QPoint local = vertical ? QPoint(bar->width() / 2, forward ? bar->height() - 4 : 4)
                                          : QPoint(forward ? bar->width() - 4 : 4, bar->height() / 2);
            clickAt(bar->mapTo(window.get(), local));
        }
        return reachable(target);
    }
    // The Pairing page of a Dialon behind a Kivo480, once its card's title (which opens the multipoint
    // explanation) lies under the pointer; null when it does not come.
    QPushButton* multipointTitle(MainViewController& main) {
        if (!bringUpDialon(main)) return nullptr;
        clickAt(centreOf(main.cell(1)));
        auto* pairing = qobject_cast<NewPairingController*>(main.page(1));
        if (!pairing) return nullptr;
        auto titleButton = [pairing]() -> QPushButton* {
            for (NewPairingDeviceCell* card : pairing->cards()) {
                if (card->titleButton()->isVisible() && card->titleButton()->isEnabled()) return card->titleButton();
            }
            return nullptr;
        };
        // The card slides in: its title is pressed once it lies under the pointer.
        if (!pump([&] { return titleButton() != nullptr && window->childAt(centreOf(titleButton())) == titleButton(); }, 20)) return nullptr;
        return titleButton();
    }
    // Whether the window manager is offered the window's `button`: without the customise hint a
    // window is given every button of its kind.
    bool offers(Qt::WindowType button) const {
        const Qt::WindowFlags flags = window->windowHandle()->flags();
        return !(flags & Qt::CustomizeWindowHint) || (flags & button);
    }
    // The window with its sheets drawn where they are, saved for review.
    void shot(const QString& name) {
        const QString dir = qEnvironmentVariable("TARVO_SHELL_SHOTS_DIR");
        if (dir.isEmpty()) return;
        TestUtil::processEvents();
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == window.get() || !w->isVisible() || w->parentWidget() != window.get()) continue;
            painter.drawPixmap(window->mapFromGlobal(w->mapToGlobal(QPoint())), w->grab());
        }
        painter.end();
        QDir().mkpath(dir);
        picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

enum class FullPage { deviceSettings, signIn, signUp };

struct FullPageCase {
    FullPage page;
    const char* fileKey;
    const char* name;
};

class FullPagePopupTest : public WindowPopupsTest, public ::testing::WithParamInterface<FullPageCase> {};

TEST_P(FullPagePopupTest, InTheSmallestWindowItFitsAndEveryButtonCanBeClicked) {
    const FullPageCase c = GetParam();
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.fileKey)));
    MainViewController& main = openMain();
    smallestWindow();
    QWidget* popup = nullptr;
    switch (c.page) {
    case FullPage::deviceSettings: popup = openKivo480Settings(main); break;
    case FullPage::signIn:
        clickAt(centreOf(main.findChild<QPushButton*>(QStringLiteral("loginButton"))));
        popup = window->findChild<LoginViewController*>();
        break;
    case FullPage::signUp:
        clickAt(centreOf(main.findChild<QPushButton*>(QStringLiteral("signUpButton"))));
        popup = window->findChild<VerifyAccountViewController*>();
        break;
    }
    ASSERT_NE(popup, nullptr);
    advance(1);
    MaskView* mask = ViewControllerPopup::maskOf(popup);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->geometry(), window->rect());
    auto* frame = qobject_cast<QScrollArea*>(popup->parentWidget() ? popup->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(window->rect().contains(QRect(frame->mapTo(window.get(), QPoint()), frame->size())));
    shot(QStringLiteral("%1-%2").arg(QLatin1String(c.name), QLatin1String(c.fileKey)));

    // Top to bottom, left to right, as a user pages through the frame.
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : popup->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(popup) && b->width() > 0 && b->height() > 0) buttons << b;
    }
    std::sort(buttons.begin(), buttons.end(), [popup](QAbstractButton* a, QAbstractButton* b) {
        const QPoint pa = a->mapTo(popup, QPoint()), pb = b->mapTo(popup, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* button : buttons) {
        frame->horizontalScrollBar()->setValue(0);
        EXPECT_TRUE(scrollUntilReachable(frame, button)) << button->objectName().toStdString() << " " << button->text().toStdString();
    }
    if (c.page == FullPage::deviceSettings) {
        // The tab's title is whole.
        QWidget* tab = popup->findChild<QWidget*>(QStringLiteral("settingsBox"));
        ASSERT_NE(tab, nullptr);
        for (QLabel* title : tab->findChildren<QLabel*>()) {
            if (title->text().isEmpty()) continue;
            EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString();
        }
        // Cancel, clicked through the window, closes the page.
        auto* detail = qobject_cast<DeviceDetailViewController*>(popup);
        ASSERT_TRUE(scrollUntilReachable(frame, detail->cancelButton()));
        QPointer<QWidget> watch(popup);
        clickAt(centreOf(detail->cancelButton()));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(watch && watch->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, FullPagePopupTest,
                         ::testing::Values(FullPageCase{FullPage::deviceSettings, "en", "device-settings"},
                                           FullPageCase{FullPage::deviceSettings, "de", "device-settings"},
                                           FullPageCase{FullPage::signIn, "en", "sign-in"}, FullPageCase{FullPage::signIn, "de", "sign-in"},
                                           FullPageCase{FullPage::signUp, "en", "sign-up"}, FullPageCase{FullPage::signUp, "de", "sign-up"}));

TEST_F(WindowPopupsTest, TheMaskFollowsTheWindowAndTakesEveryClickOutsideThePopup) {
    MainViewController& main = openMain();
    DeviceDetailViewController* detail = openKivo480Settings(main);
    ASSERT_NE(detail, nullptr);
    MaskView* mask = ViewControllerPopup::maskOf(detail);
    ASSERT_NE(mask, nullptr);
    window->resize(1300, 760);
    TestUtil::processEvents();
    EXPECT_EQ(mask->geometry(), window->rect());
    // The sign-up button lies under the mask, in the part the window has grown by.
    QWidget* signUp = main.findChild<QPushButton*>(QStringLiteral("signUpButton"));
    ASSERT_NE(signUp, nullptr);
    ASSERT_TRUE(signUp->isVisible());
    const QPoint at = centreOf(signUp);
    EXPECT_EQ(window->childAt(at), mask);
    clickAt(at);
    clickAt(centreOf(main.cell(2)));
    EXPECT_EQ(window->findChild<VerifyAccountViewController*>(), nullptr);
    EXPECT_EQ(main.menuIndex, 0);
    EXPECT_TRUE(detail->isVisible());
}

// Offline with a device's page open over the window: the offline banner stays whole in sight, in
// the window's bottom-right corner above the page and its mask, and its buttons take clicks there.
TEST_F(WindowPopupsTest, TheOfflineBannerStaysWholeInSightOverAnOpenDevicePage) {
    MainViewController& main = openMain();
    smallestWindow();
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TestUtil::processEvents();
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(&main);
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    auto wholeInSight = [this, banner] {
        const QRect shown(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
        EXPECT_EQ(shown.bottomRight(), window->rect().bottomRight() - QPoint(6, 6));
        for (const QPoint at : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight(), shown.center()}) {
            QWidget* hit = window->childAt(at);
            EXPECT_TRUE(hit == banner || banner->isAncestorOf(hit))
                << "at " << at.x() << "," << at.y() << " the window shows " << (hit ? hit->metaObject()->className() : "nothing");
        }
    };
    QPointer<DeviceDetailViewController> detail = openKivo480Settings(main);
    ASSERT_NE(detail, nullptr);
    TestUtil::processEvents();
    ASSERT_TRUE(ViewControllerPopup::maskOf(detail) && ViewControllerPopup::maskOf(detail)->isVisible());
    {
        SCOPED_TRACE("page open");
        ASSERT_TRUE(banner->isVisible());
        wholeInSight();
    }
    window->resize(1200, 800);
    TestUtil::processEvents();
    {
        SCOPED_TRACE("window grown");
        wholeInSight();
    }
    // Its close button still answers.
    clickAt(centreOf(banner->closeButton()));
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(detail->isVisible());
    // Offline again after the page has gone: back on the main window.
    clickAt(centreOf(detail->backButton()));
    advance(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestUtil::processEvents();
    ASSERT_FALSE(detail && detail->isVisible());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TestUtil::processEvents();
    ASSERT_EQ(NetworkStatusHandling::networkStatusView(&main), banner);
    EXPECT_TRUE(banner->isVisible());
    {
        SCOPED_TRACE("page closed");
        wholeInSight();
    }
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
}

TEST_F(WindowPopupsTest, TheMultipointExplanationCoversTheSidebarAndClosesOnAClickOutside) {
    MainViewController& main = openMain();
    QPushButton* title = multipointTitle(main);
    ASSERT_NE(title, nullptr);
    clickAt(centreOf(title));
    auto* explanation = window->findChild<MultipointPairingAlert*>();
    ASSERT_NE(explanation, nullptr);
    advance(0.4);
    MaskView* mask = ViewPopup::container(explanation);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->parentWidget(), &main);
    EXPECT_EQ(mask->geometry(), main.rect());
    shot(QStringLiteral("multipoint-explanation-en"));
    // The sidebar is under the mask: a click there closes the explanation and changes no page.
    clickAt(centreOf(main.cell(2)));
    EXPECT_EQ(main.menuIndex, 1);
    advance(0.4);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<MultipointPairingAlert*>(), nullptr);
}

TEST_F(WindowPopupsTest, TheWindowManagerIsOfferedNeitherButtonWhileAPopupIsUp) {
    MainViewController& main = openMain();
    QPushButton* title = multipointTitle(main);
    ASSERT_NE(title, nullptr);
    QWindow* handle = window->windowHandle();
    const Qt::WindowFlags own = handle->flags();
    const QRect geometry = window->geometry();
    ASSERT_TRUE(offers(Qt::WindowMinimizeButtonHint) && offers(Qt::WindowCloseButtonHint));

    clickAt(centreOf(title));
    ASSERT_NE(window->findChild<MultipointPairingAlert*>(), nullptr);
    advance(0.4);
    EXPECT_FALSE(offers(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(offers(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(offers(Qt::WindowMaximizeButtonHint));
    // The same window, changed in place.
    EXPECT_EQ(window->windowHandle(), handle);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), geometry);

    // A click on the dimmed area closes it: the buttons come back.
    clickAt(centreOf(main.cell(2)));
    advance(0.4);
    EXPECT_EQ(handle->flags(), own);
    EXPECT_TRUE(offers(Qt::WindowMinimizeButtonHint) && offers(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->geometry(), geometry);
}

TEST_F(WindowPopupsTest, TheBetaCodeEntryCoversTheSidebar) {
    offerFirmwareUpdate();
    MainViewController& main = openMain();
    QPointer<UpdateBetaView> beta = openBetaCodeEntry(main);
    ASSERT_TRUE(beta && beta->isVisible());
    advance(0.4);
    MaskView* mask = ViewPopup::container(beta);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->parentWidget(), &main);
    shot(QStringLiteral("beta-code-entry-en"));
    // The sidebar is under the mask: no other page comes up with the entry over it.
    clickAt(centreOf(main.cell(0)));
    EXPECT_EQ(main.menuIndex, 2);
    EXPECT_TRUE(beta && beta->isVisible());
}

// The ways out of a standard alert: each runs the alert's own answer once and leaves no window.
enum class WayOut { button, escape, windowClose };

class AlertWayOutTest : public WindowPopupsTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(AlertWayOutTest, TheAlertIsAFramelessSheetInsideTheWindowAndEveryWayOutAnswersOnce) {
    MainViewController& main = openMain();
    smallestWindow();
    Platform::NotificationCenter::defaultCenter().post(QStringLiteral("reachedTheMaximum"));
    TestUtil::processEvents();
    QPointer<CustomAlertViewController> alert = visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(main.isMaxAlertVisible);
    EXPECT_TRUE(alert->isWindow());
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), window.get());
    EXPECT_TRUE(window->geometry().contains(alert->geometry())) << "the sheet lies inside its window";
    // The window moves: its sheet goes with it.
    window->move(window->pos() + QPoint(40, 30));
    TestUtil::processEvents();
    EXPECT_TRUE(window->geometry().contains(alert->geometry()));
    if (GetParam() == WayOut::button) shot(QStringLiteral("alert-max-dongles-en"));

    switch (GetParam()) {
    case WayOut::button:
        QTest::mouseClick(alert->windowHandle(), Qt::LeftButton, Qt::NoModifier, alert->cancelBtn()->geometry().center());
        break;
    case WayOut::escape: QTest::keyClick(alert->windowHandle(), Qt::Key_Escape); break;
    case WayOut::windowClose: alert->windowHandle()->close(); break;
    }
    TestUtil::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alert && alert->isVisible());
    EXPECT_FALSE(main.isMaxAlertVisible) << "the alert's Close action ran";
    EXPECT_EQ(visibleAlert(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, AlertWayOutTest, ::testing::Values(WayOut::button, WayOut::escape, WayOut::windowClose));

TEST_F(WindowPopupsTest, PairingAndUpdateSheetsAreTheSameFramelessKind) {
    openMain();
    ASSERT_TRUE(ConnectSppErrorAlert::present(window->centralWidget()));
    TestUtil::processEvents();
    auto* spp = window->findChild<ConnectSppErrorAlert*>();
    ASSERT_NE(spp, nullptr);
    EXPECT_TRUE(spp->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(spp->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(window->geometry().contains(spp->geometry()));
    shot(QStringLiteral("spp-failure-sheet-en"));
    // Closing its window takes the same way as its button: gone, and ready to show again.
    spp->windowHandle()->close();
    TestUtil::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<ConnectSppErrorAlert*>(), nullptr);
    EXPECT_FALSE(ConnectSppErrorAlert::isShown());
}

// The sheets of the main window, each as the system brings it up.
enum class SheetKind { alert, pairing, update };

class SheetMinimiseTest : public WindowPopupsTest, public ::testing::WithParamInterface<SheetKind> {
protected:
    // Asks the window manager's way to minimise the window; true when the window refused. A
    // window that went down is brought back.
    bool minimiseRefused() {
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        TestUtil::processEvents();
        const bool refused = !window->isMinimized();
        if (!refused) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        TestUtil::processEvents();
        return refused;
    }
    QDialog* bringUp(SheetKind kind) {
        switch (kind) {
        case SheetKind::alert:
            Platform::NotificationCenter::defaultCenter().post(QStringLiteral("reachedTheMaximum"));
            TestUtil::processEvents();
            return visibleAlert();
        case SheetKind::pairing:
            if (!ConnectSppErrorAlert::present(window->centralWidget())) return nullptr;
            TestUtil::processEvents();
            return window->findChild<ConnectSppErrorAlert*>();
        case SheetKind::update: {
            auto* confirm = new UpdateConfirmAlert(window.get());
            confirm->setAttribute(Qt::WA_DeleteOnClose);
            if (!confirm->presentOn(window->centralWidget())) return nullptr;
            TestUtil::processEvents();
            return confirm;
        }
        }
        return nullptr;
    }
    // The sheet's own way out, clicked where the user sees it.
    static QPushButton* wayOut(QDialog* sheet) {
        if (auto* alert = qobject_cast<CustomAlertViewController*>(sheet)) return alert->cancelBtn();
        if (auto* spp = qobject_cast<ConnectSppErrorAlert*>(sheet)) return spp->closeButton();
        if (auto* confirm = qobject_cast<UpdateConfirmAlert*>(sheet)) return confirm->cancelBtn();
        return nullptr;
    }
    static void clickOut(QDialog* sheet) {
        QPushButton* button = wayOut(sheet);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(sheet, button->rect().center()));
        TestUtil::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_P(SheetMinimiseTest, TheMainWindowCannotBeMinimisedWhileTheSheetIsUp) {
    openMain();
    ASSERT_FALSE(minimiseRefused());
    QWindow* handle = window->windowHandle();
    const Qt::WindowFlags own = handle->flags();
    QPointer<QDialog> sheet = bringUp(GetParam());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_FALSE(WindowButtons::isMinimiseEnabled(window.get()));
    // The window manager is offered neither button: the sheet keeps the window from closing too.
    EXPECT_FALSE(offers(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(offers(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->windowHandle(), handle);
    EXPECT_TRUE(minimiseRefused());
    EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet stays";

    clickOut(sheet);
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_TRUE(WindowButtons::isMinimiseEnabled(window.get()));
    EXPECT_EQ(handle->flags(), own);
    EXPECT_FALSE(minimiseRefused());
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetMinimiseTest,
                         ::testing::Values(SheetKind::alert, SheetKind::pairing, SheetKind::update));

TEST_F(SheetMinimiseTest, TheButtonComesBackOnlyWhenTheLastSheetEnds) {
    openMain();
    const Qt::WindowFlags own = window->windowHandle()->flags();
    QPointer<QDialog> update = bringUp(SheetKind::update);
    QPointer<QDialog> alert = bringUp(SheetKind::alert);
    ASSERT_TRUE(update && alert);
    EXPECT_FALSE(offers(Qt::WindowMinimizeButtonHint) || offers(Qt::WindowCloseButtonHint));
    clickOut(alert);
    ASSERT_TRUE(update && update->isVisible());
    EXPECT_FALSE(WindowButtons::isMinimiseEnabled(window.get()));
    EXPECT_FALSE(offers(Qt::WindowMinimizeButtonHint) || offers(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(minimiseRefused());
    clickOut(update);
    EXPECT_TRUE(WindowButtons::isMinimiseEnabled(window.get()));
    EXPECT_EQ(window->windowHandle()->flags(), own);
    EXPECT_FALSE(minimiseRefused());
}

TEST_F(WindowPopupsTest, TheDeviceSideLogsTheSppErrorSheetOnce) {
    openMain();
    const auto kivo = sim.plugKivo480(QStringLiteral("K480-SPP"));
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [] { return !DongleManager::shared().getConnectedDongles().empty(); },
                                            Platform::seconds(20), std::chrono::milliseconds(20)));
    std::mutex linesLock;  // the dongle's queues log too
    QStringList lines;
    Logger::share().setStoreClosure([&](const LogEntity& e) {
        std::lock_guard<std::mutex> hold(linesLock);
        lines.append(e.content);
    });
    DongleManager::shared().getConnectedDongles().front()->showSppConnectedErrorAlert();
    TestUtil::processEvents();
    Logger::share().setStoreClosure(nullptr);
    auto* spp = window->findChild<ConnectSppErrorAlert*>();
    ASSERT_NE(spp, nullptr);
    EXPECT_TRUE(spp->isVisible());
    const auto said = std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.endsWith(QStringLiteral(" - spp.showErrorAlert")); });
    EXPECT_EQ(said, 1) << lines.join(QLatin1Char('\n')).toStdString();
    spp->closeButton()->click();
    TestUtil::processEvents();
}

} // namespace
