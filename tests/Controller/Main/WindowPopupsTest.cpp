// Dialogs, sheets and the dimming mask in the application's window, driven through the window
// system: clicks and keys go to the window (or the sheet's window) and land on whatever is under
// the pointer, as they do for a user.
#include "AppDelegate/TAWindowController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"
#include "Extensions/TextMeasure.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Components/MacToggle.h"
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
#include "support/sim/SimScenes.h"
#include "support/TestUtil.h"
#include "support/WindowMinimise.h"

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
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
#include <QTimer>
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
        // A link's keyboard stop lets the pointer through to the text, which follows the click.
        QWidget* target = widget->testAttribute(Qt::WA_TransparentForMouseEvents) ? widget->parentWidget() : widget;
        return hit == target || (hit && target->isAncestorOf(hit));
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

// Offline with a device's page open over the window: the offline banner keeps its corner of the
// main window's page, under the device page's mask, as the rest of the window, and follows the
// window's size there. It is never seen cut by the page: in the smallest window, where the page
// reaches into its corner, it is out of sight whole; in a window large enough that the page leaves
// the corner free, it is dimmed whole under the mask. When the page closes it is in sight again
// and its buttons take clicks.
TEST_F(WindowPopupsTest, TheOfflineBannerStaysInItsCornerUnderAnOpenDevicePage) {
    MainViewController& main = openMain();
    smallestWindow();
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TestUtil::processEvents();
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(&main);
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    // On the main window's page, 6 points inside its bottom-right corner.
    auto inItsCorner = [&main, banner] {
        EXPECT_EQ(banner->parentWidget(), &main);
        EXPECT_EQ(banner->geometry().bottomRight(), main.rect().bottomRight() - QPoint(6, 6));
    };
    // What the window shows at the banner's corners and centre: how many show the banner, and how
    // many the bare mask over it.
    auto shownAt = [this, banner](const QWidget* what) {
        const QRect shown(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
        int hits = 0;
        for (const QPoint at : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight(), shown.center()}) {
            QWidget* hit = window->childAt(at);
            hits += hit == what || (hit && what->isAncestorOf(hit));
        }
        return hits;
    };
    auto bannerShows = [shownAt, banner] { return shownAt(banner); };
    inItsCorner();
    EXPECT_EQ(bannerShows(), 5);
    QPointer<DeviceDetailViewController> detail = openKivo480Settings(main);
    ASSERT_NE(detail, nullptr);
    TestUtil::processEvents();
    MaskView* mask = ViewControllerPopup::maskOf(detail);
    ASSERT_TRUE(mask && mask->isVisible());
    // The page's frame on the mask, where it is in the window.
    auto pageArea = [this, detail, mask] {
        for (QWidget* w = detail; w; w = w->parentWidget()) {
            if (w->parentWidget() == mask) return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        }
        return QRect();
    };
    auto bannerArea = [this, banner] { return QRect(banner->mapTo(window.get(), QPoint(0, 0)), banner->size()); };
    {
        SCOPED_TRACE("page open");
        ASSERT_TRUE(pageArea().intersects(bannerArea())) << "the smallest window's page leaves the banner's corner free";
        EXPECT_FALSE(banner->isVisible()) << "the page hides a part of the banner";
        inItsCorner();
        EXPECT_EQ(bannerShows(), 0) << "the banner lies over the page or its mask";
    }
    window->resize(1200, 800);
    TestUtil::processEvents();
    {
        SCOPED_TRACE("window grown");
        ASSERT_FALSE(pageArea().intersects(bannerArea()));
        EXPECT_TRUE(banner->isVisible());
        inItsCorner();
        EXPECT_EQ(bannerShows(), 0) << "the banner lies over the page or its mask";
        EXPECT_EQ(shownAt(mask), 5) << "the banner is not dimmed whole under the mask";
    }
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    EXPECT_FALSE(banner->isVisible()) << "the page, back in the banner's corner, hides a part of it";
    window->resize(1200, 800);
    TestUtil::processEvents();
    clickAt(centreOf(detail->backButton()));
    advance(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestUtil::processEvents();
    ASSERT_FALSE(detail && detail->isVisible());
    {
        SCOPED_TRACE("page closed");
        EXPECT_TRUE(banner->isVisible());
        inItsCorner();
        EXPECT_EQ(bannerShows(), 5);
    }
    // Its close button answers.
    clickAt(centreOf(banner->closeButton()));
    EXPECT_FALSE(banner->isVisible());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
}

// Offline, over every page of the main window and the settings page of each device a scene has
// (its headset's and its Kivo480's), in the smallest window and a larger one: the banner covers no
// control of what is on top (a button, a switch, a chooser, nor a frame that scrolls them through),
// under a page it is seen whole or not at all, and what a user clicks at a control's centre is that
// control. On a Dialon's page a changed
// setting makes Save clickable first.
struct OfflineCase {
    const char* scene;
    const char* fileKey;
};

class OfflineBannerTest : public WindowPopupsTest, public ::testing::WithParamInterface<OfflineCase> {
protected:
    void TearDown() override {
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        WindowPopupsTest::TearDown();
        scene.reset();
    }
    static bool isControl(const QWidget* w) {
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const MacToggle*>(w) ||
               qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QLineEdit*>(w);
    }
    // The shown part of `w`, in window coordinates.
    QRect shownPart(const QWidget* w) const {
        const QRect part = w->visibleRegion().boundingRect();
        return part.isEmpty() ? QRect() : QRect(w->mapTo(window.get(), part.topLeft()), part.size());
    }
    void expectClearOfTheBanner(MainViewController& main, QWidget* top, const std::string& where) {
        SCOPED_TRACE(where);
        TestUtil::processEvents();
        NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(&main);
        ASSERT_TRUE(banner);
        // On the main window's page it shows; under a page on a mask it may be out of sight whole.
        if (top == &main) {
            ASSERT_TRUE(banner->isVisible());
        }
        const QRect area(banner->mapTo(window.get(), QPoint()), banner->size());
        QWidget* atBanner = window->childAt(area.center());
        const bool onTop = banner->isVisible() && (atBanner == banner || banner->isAncestorOf(atBanner));
        // Shown under a mask, it is seen whole: the page on the mask leaves it free.
        if (top != &main && banner->isVisible()) {
            for (QWidget* page : top->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!page->isVisible()) continue;
                EXPECT_FALSE(QRect(page->mapTo(window.get(), QPoint()), page->size()).intersects(area)) << "the page cuts the banner";
            }
        }
        int controls = 0;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == banner || banner->isAncestorOf(w)) continue;
            const QRect part = shownPart(w);
            if (part.isEmpty()) continue;
            if (auto* frame = qobject_cast<QAbstractScrollArea*>(w)) {
                const bool scrolls = frame->verticalScrollBar()->maximum() > 0 || frame->horizontalScrollBar()->maximum() > 0;
                const auto inside = frame->viewport()->findChildren<QWidget*>();
                const bool holdsControls = std::any_of(inside.begin(), inside.end(), [](QWidget* c) { return c->isVisible() && isControl(c); });
                if (onTop && scrolls && holdsControls) {
                    EXPECT_FALSE(shownPart(frame->viewport()).intersects(area)) << "a frame scrolls controls under the banner";
                }
                continue;
            }
            if (!isControl(w)) continue;
            ++controls;
            const std::string name = w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " \"" +
                                     w->accessibleName().toStdString() + "\"";
            if (onTop) {
                EXPECT_FALSE(part.intersects(area)) << name << " lies under the banner";
            }
            const QPoint centre = centreOf(w);
            if (!part.contains(centre)) continue;
            QWidget* hit = window->childAt(centre);
            EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << "a click at the centre of " << name << " reaches "
                                                          << (hit ? hit->metaObject()->className() : "nothing");
        }
        if (top != &main) {
            EXPECT_GT(controls, 0);
        }
    }

    std::unique_ptr<SimScene> scene;
};

TEST_P(OfflineBannerTest, CoversNoControlOfThePageOnTop) {
    const OfflineCase c = GetParam();
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.fileKey)));
    scene = std::make_unique<SimScene>();
    ASSERT_TRUE(SimScenes::build(QString::fromLatin1(c.scene), sim, backend, *scene));
    MainViewController& main = openMain();
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_NE(devices, nullptr);
    // The dongle's tile and its headset's.
    SimHidBackend::advanceUntil(clock, [&] { return devices->tiles().size() == 2; }, Platform::seconds(60), std::chrono::milliseconds(20));
    ASSERT_TRUE(pump([&] { return devices->tiles().size() == 2; }, 60)) << devices->tiles().size() << " tiles";
    advance(2);
    for (const QSize size : {window->minimumSize(), QSize(1300, 820)}) {
        window->resize(size);
        TestUtil::processEvents();
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (int row = 0; row < MainViewController::kRowCount; ++row) {
            clickAt(centreOf(main.cell(row)));
            advance(1);
            expectClearOfTheBanner(main, &main, at + " row " + std::to_string(row));
        }
        clickAt(centreOf(main.cell(0)));
        for (std::size_t i = 0; i < devices->tiles().size(); ++i) {
            auto* tile = qobject_cast<DeviceTile*>(devices->tiles()[i]);
            ASSERT_NE(tile, nullptr);
            const bool headset = std::dynamic_pointer_cast<Headset>(devices->devices()[i]) != nullptr;
            // A Kivo470's tile opens no page.
            if (!tile->mainImageButton()->focusPolicy()) continue;
            const std::string page = at + (headset ? " headset page" : " dongle page");
            // Scrolled into view and opened by a click, as a user does.
            devices->findChild<QScrollArea*>()->ensureWidgetVisible(tile->mainImageButton());
            clickAt(centreOf(tile->mainImageButton()));
            QPointer<DeviceDetailViewController> detail = window->findChild<DeviceDetailViewController*>();
            ASSERT_TRUE(detail) << page << ": the tile's picture at " << centreOf(tile->mainImageButton()).x() << ","
                                << centreOf(tile->mainImageButton()).y() << " shows "
                                << (window->childAt(centreOf(tile->mainImageButton())) ? window->childAt(centreOf(tile->mainImageButton()))->metaObject()->className() : "nothing");
            advance(2);
            if (DialonSettingsView* dialon = detail->dialonSettingViewIfBuilt()) {
                MacToggle* sounds = dialon->buttonSoundsButton();
                ASSERT_TRUE(sounds && sounds->isVisible());
                ASSERT_TRUE(reachable(sounds));
                clickAt(centreOf(sounds));
                advance(1);
                ASSERT_EQ(detail->saveButton()->buttonState(), StateButton::ButtonState::clickable) << page;
            }
            MaskView* mask = ViewControllerPopup::maskOf(detail);
            ASSERT_NE(mask, nullptr);
            expectClearOfTheBanner(main, mask, page);
            shot(QStringLiteral("offline-banner-%1-%2-%3-%4")
                     .arg(QLatin1String(c.scene), QLatin1String(c.fileKey))
                     .arg(size.width())
                     .arg(QLatin1String(headset ? "headset" : "dongle")));
            detail->exist();
            advance(1);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(detail && detail->isVisible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, OfflineBannerTest,
                         ::testing::Values(OfflineCase{"kivo480-dialon", "de"}, OfflineCase{"kivo480-dialon", "en"},
                                           OfflineCase{"kivo480-parlon3", "en"}),
                         [](const ::testing::TestParamInfo<OfflineCase>& info) {
                             std::string name = std::string(info.param.scene) + "_" + info.param.fileKey;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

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
    // Wrapped by character, its text still reads whole: the same characters, and a screen reader
    // reads it without the hints that let a line break between any two of them.
    const QString explanationText = QStringLiteral("One headset connects to two Bluetooth devices at the same time.");
    EXPECT_EQ(TextMeasure::withoutBreakHints(explanation->contentLab()->text()), explanationText);
    EXPECT_NE(explanation->contentLab()->text(), explanationText);
    EXPECT_EQ(explanation->contentLab()->accessibleName(), explanationText);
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
    // The warning opens by itself, a notice: a user answers it once it has shown a while.
    advance(1);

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

class SheetsOnTheWindow : public WindowPopupsTest {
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

class SheetMinimiseTest : public SheetsOnTheWindow, public ::testing::WithParamInterface<SheetKind> {};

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

// A desktop that keeps a sheet on a spot of its own: whenever the sheet is moved elsewhere, it puts
// it back there as the event loop runs again, as a window manager answers.
class StubbornDesktop : public QObject {
public:
    StubbornDesktop(QDialog* sheet, QPoint spot) : m_sheet(sheet), m_spot(spot) { sheet->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_sheet || event->type() != QEvent::Move) return false;
        ++moves;
        QTimer::singleShot(0, this, [this] {
            if (m_sheet && m_sheet->pos() != m_spot) m_sheet->move(m_spot);
        });
        return false;
    }
    int moves = 0;

private:
    QPointer<QDialog> m_sheet;
    QPoint m_spot;
};

class SheetPlaceTest : public SheetsOnTheWindow, public ::testing::WithParamInterface<SheetKind> {};

// The desktop moves a shown sheet, as a window manager does that maps it where it chooses (in the
// middle of its window, or off it) or puts it back where it once stood: the sheet goes back to the
// top centre of its window, as it does when it changes size. A desktop that puts it straight back
// on its own spot keeps it there, the two never taking turns, until the window moves.
TEST_P(SheetPlaceTest, ASheetTheDesktopMovesGoesBackToItsPlace) {
    openMain();
    smallestWindow();
    QPointer<QDialog> sheet = bringUp(GetParam());
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto atItsPlace = [this, &sheet] {
        const QRect area = window->geometry();
        const QRect at = sheet ? sheet->geometry() : QRect();
        return area.contains(at) && at.top() == area.top() && std::abs(at.center().x() - area.center().x()) <= 1;
    };
    ASSERT_TRUE(atItsPlace());
    const QRect area = window->geometry();
    const QPoint middle = area.center() - QPoint(sheet->width() / 2, sheet->height() / 2);
    for (const QPoint spot : {middle, area.bottomRight() + QPoint(area.width(), area.height()), middle}) {
        SCOPED_TRACE(testing::Message() << "moved to " << spot.x() << "," << spot.y());
        sheet->move(spot);
        ASSERT_EQ(sheet->pos(), spot);
        EXPECT_TRUE(TestUtil::waitUntil(atItsPlace));
    }
    // Wider (a longer text): centred again.
    sheet->setFixedWidth(sheet->width() + 40);
    EXPECT_TRUE(TestUtil::waitUntil(atItsPlace)) << "not centred at its new width";

    {
        StubbornDesktop desktop(sheet, middle);
        sheet->move(middle);
        int before = -1;
        for (int i = 0; i < 20 && before != desktop.moves; ++i) {
            before = desktop.moves;
            TestUtil::processEvents();
        }
        EXPECT_EQ(before, desktop.moves) << "the sheet and the desktop take turns";
        EXPECT_LE(desktop.moves, 4);
        EXPECT_EQ(sheet->pos(), middle);
    }
    window->move(window->pos() + QPoint(40, 30));
    EXPECT_TRUE(TestUtil::waitUntil(atItsPlace)) << "the window moved without its sheet";
    clickOut(sheet);
    EXPECT_FALSE(sheet && sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetPlaceTest, ::testing::Values(SheetKind::alert, SheetKind::pairing, SheetKind::update));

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

// The window system takes the window down and brings it back while sheets and popups are up (a
// "show desktop", a window manager that minimises whatever the buttons say): nothing ends, the
// buttons stay withdrawn, and each way out still works and gives them back only with the last.
struct UpAtMinimise {
    const char* name;
    QList<SheetKind> sheets;  // brought up in this order
    bool popupOver;           // a popup on the window over them
};

class MinimiseWhileUpTest : public SheetsOnTheWindow, public ::testing::WithParamInterface<UpAtMinimise> {};

TEST_P(MinimiseWhileUpTest, NothingEndsAndTheButtonsComeBackWithTheLast) {
    const UpAtMinimise& c = GetParam();
    openMain();
    const Qt::WindowFlags own = window->windowHandle()->flags();
    QList<QPointer<QDialog>> sheets;
    for (SheetKind kind : c.sheets) {
        sheets << bringUp(kind);
        ASSERT_TRUE(sheets.back() && sheets.back()->isVisible());
    }
    QPointer<QWidget> popup;
    if (c.popupOver) {
        popup = new QWidget;
        auto* ok = new QPushButton(QStringLiteral("OK"), popup);
        ok->setGeometry(10, 10, 80, 30);
        ViewPopup::show(popup, window->centralWidget(), QSize(238, 111));
        advance(0.4);
    }

    WindowMinimise::minimiseAndRestore(window.get());
    advance(0.4);
    for (const QPointer<QDialog>& sheet : sheets) {
        ASSERT_TRUE(sheet && sheet->isVisible()) << "a sheet ended with the minimise";
        EXPECT_FALSE(sheet->isMinimized());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    }
    if (c.popupOver) {
        EXPECT_TRUE(popup && popup->isVisible() && ViewPopup::container(popup));
    }
    EXPECT_FALSE(WindowButtons::isMinimiseEnabled(window.get()));
    EXPECT_FALSE(WindowButtons::isCloseEnabled(window.get()));
    EXPECT_FALSE(offers(Qt::WindowMinimizeButtonHint) || offers(Qt::WindowCloseButtonHint));

    // The popup ends first, then the sheets, the last one brought up first; the buttons stay
    // withdrawn until nothing is up.
    if (c.popupOver) {
        ViewPopup::hide(popup);
        advance(0.4);
        EXPECT_EQ(WindowButtons::isMinimiseEnabled(window.get()), sheets.isEmpty());
    }
    while (!sheets.isEmpty()) {
        QPointer<QDialog> sheet = sheets.takeLast();
        if (sheet->isWindow()) sheet->activateWindow();
        clickOut(sheet);
        EXPECT_FALSE(sheet && sheet->isVisible());
        EXPECT_EQ(WindowButtons::isMinimiseEnabled(window.get()), sheets.isEmpty());
        EXPECT_EQ(WindowButtons::isCloseEnabled(window.get()), sheets.isEmpty());
    }
    EXPECT_EQ(window->windowHandle()->flags(), own);
    EXPECT_FALSE(minimiseRefused());
}

INSTANTIATE_TEST_SUITE_P(
    Up, MinimiseWhileUpTest,
    ::testing::Values(UpAtMinimise{"alert", {SheetKind::alert}, false}, UpAtMinimise{"pairing", {SheetKind::pairing}, false},
                      UpAtMinimise{"update", {SheetKind::update}, false},
                      UpAtMinimise{"alertOverUpdate", {SheetKind::update, SheetKind::alert}, false},
                      UpAtMinimise{"popupOverUpdate", {SheetKind::update}, true}, UpAtMinimise{"popupAlone", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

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
