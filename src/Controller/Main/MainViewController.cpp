#include "Controller/Main/MainViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/AnimatedImageView.h"
#include "Controller/Account/AccountSheets.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/View/ConfirmSheetView.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Settings/SettingViewController.h"
#include "Controller/Updates/UpdatesController.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TabOrder.h"
#include "Extensions/TextMeasure.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Network/Route.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/View/MaskView.h"
#include "common/ViewController/CustomAlertViewController.h"

#include <QApplication>
#include <algorithm>
#include <utility>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const char* const kAuthSucceed = "TARVO_UserAuthenticationSucceed";

void paintBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QPushButton* authButton(QWidget* parent, const QString& name, const QString& key, bool filled) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(NSFont::systemFont(13, filled ? QFont::DemiBold : QFont::Normal));
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { color: #FFFFFF; background: #FF7A3D; border-radius: 4px; padding: 4px 14px; }")
                            : QStringLiteral("QPushButton { color: #FFFFFF; background: transparent; border: none; padding: 4px 6px; }"));
    LocalizedKey::setLocalizedKey(b, key);
    return b;
}

// The warning alerts of the main window: the exclamation icon, no title, the text and "Close".
CustomAlertViewController* showCloseAlert(QWidget* front, const QString& tipsKey, std::function<void()> close) {
    CustomAlertViewController::Content content;
    content.iconName = QStringLiteral("update_exclamation");
    content.title = std::nullopt;
    content.tips = localizable(tipsKey);
    content.cancelBtnTitle = localizable(QStringLiteral("Close"));
    content.conformBtnTitle = std::nullopt;
    content.cancelBtnCallback = std::move(close);
    // Each opens by itself, never in answer to a press: keys already on their way do not close it.
    content.notice = true;
    return CustomAlertViewController::show(front, content);
}

// The notice of an ended session has closed: what the keyboard was on went with the session (a
// sheet of the account, a control only a signed-in user has) and the window put it on whatever
// came next ("Log in to register products", "Feedback"). It lands nearest that where Return and
// Space start nothing, so the next Return opens nothing. Made from the event loop, once the window
// has the keyboard back and the sheets of the account have gone, never inside Qt's show or focus
// handling; another sheet or popup up by then keeps the keyboard.
void landAfterSessionNotice(QWidget* main) {
    QMetaObject::invokeMethod(main, [main] {
        QWidget* window = main->window();
        if (!main->isVisible() || MaskView::holdsKeyboard(window)) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window && modal->isVisible()) return;
        QWidget* focus = window->focusWidget();
        if (focus && TabOrder::startsNothing(focus)) return;
        QWidget* to = focus ? TabOrder::landingFor(focus) : nullptr;
        if (!to) to = TabOrder::landingIn(main);
        if (to && to != focus) to->setFocus(KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason);
    }, Qt::QueuedConnection);
}

} // namespace

MainViewController::MainViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainViewController"));
    menuIndex = 0;
    paintBackground(this, NSColor::_2A2A2A());

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_tableView = new QWidget(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    ViewAccessibility::setRole(m_tableView, QAccessible::List);
    LocalizedKey::setAccessibleNameLocalizedKey(m_tableView, QStringLiteral("Sidebar"));
    paintBackground(m_tableView, NSColor::_212121());
    m_tableLayout = new QVBoxLayout(m_tableView);
    m_tableLayout->setContentsMargins(0, 64, 0, 0);
    m_tableLayout->setSpacing(0);
    m_tableView->setFixedWidth(m_leftTableViewWidth);
    root->addWidget(m_tableView);

    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(right);
    header->setFixedHeight(64);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(48, 0, 24, 0);
    headerLayout->setSpacing(6);
    m_titleLabel = new QLabel(header);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(NSFont::systemFont(22, QFont::DemiBold));
    QPalette titlePal = m_titleLabel->palette();
    titlePal.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_titleLabel->setPalette(titlePal);
    headerLayout->addWidget(m_titleLabel, 1);
    m_loginButton = authButton(header, QStringLiteral("loginButton"), QStringLiteral("Sign in"), false);
    m_blank = new QLabel(QStringLiteral("|"), header);
    m_blank->setObjectName(QStringLiteral("_blank"));
    // It only parts the two buttons: not read between them.
    ViewAccessibility::setDecorative(m_blank);
    QPalette blankPal = m_blank->palette();
    blankPal.setColor(QPalette::WindowText, NSColor::_666666());
    m_blank->setPalette(blankPal);
    m_signUpButton = authButton(header, QStringLiteral("signUpButton"), QStringLiteral("Sign up"), true);
    m_logoutButton = authButton(header, QStringLiteral("logtouButton"), QStringLiteral("Sign out"), false);
    // "Sign in" gone as the user signs in (a sign-in screen closing with the keyboard) never hands
    // the keyboard on to "Sign out", where a stray Return would ask to sign out again.
    TabOrder::setNeverHandedTo(m_logoutButton);
    m_checkUpdateButton = new QPushButton(header);
    m_checkUpdateButton->setObjectName(QStringLiteral("checkUpdateButton"));
    m_checkUpdateButton->setFixedHeight(32);
    m_checkUpdateButton->setCursor(Qt::PointingHandCursor);
    headerLayout->addWidget(m_loginButton);
    headerLayout->addWidget(m_blank);
    headerLayout->addWidget(m_signUpButton);
    headerLayout->addWidget(m_logoutButton);
    headerLayout->addWidget(m_checkUpdateButton);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { loginButtonTapped(); });
    connect(m_signUpButton, &QPushButton::clicked, this, [this] { signUpButtonTapped(); });
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { logoutButton(); });
    connect(m_checkUpdateButton, &QPushButton::clicked, this, [this] { checkUpdateButtonTapped(); });
    column->addWidget(header);
    m_contentView = new QWidget(right);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    new QVBoxLayout(m_contentView);
    m_contentView->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_contentView, 1);
    root->addWidget(right, 1);

    configUpdateButton();
    initMenu();
    paintBackground(m_contentView, NSColor::_2A2A2A());
    initChildViewController();
    // The handlers update the title, the buttons and the sidebar: they are registered once all of
    // those exist, since a notification may arrive while the window is still being built.
    addLanguageChangeHandler(this);
    // The pages end above the offline banner: none of their controls lies under it.
    NetworkStatusHandling::reserveBannerRoom(this, m_contentView);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    setupNotifications();
    updateAuthButtonState();
    updateView();
    Platform::NotificationCenter::defaultCenter().addObserver(QStringLiteral("reachedTheMaximum"), this,
                                                              [this](const Platform::Notification&) { showMaxAlert(); },
                                                              Platform::NotificationCenter::Queue::Main);
    updateLeftTableViewWidth();
}

MainViewController::~MainViewController() = default;

MenuCellView* MainViewController::cell(int row) const { return row >= 0 && row < m_cells.size() ? m_cells[row] : nullptr; }

QWidget* MainViewController::page(int row) {
    if (row < 0 || row >= m_pages.size()) return nullptr;
    if (!m_pages[row]) {
        QWidget* p = makePage(row);
        p->setParent(m_contentView);
        m_contentView->layout()->addWidget(p);
        p->hide();
        m_pages[row] = p;
    }
    return m_pages[row].data();
}

void MainViewController::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (std::exchange(m_painted, true)) return;
    // The updates page asks for the application's own update once the main window is on screen,
    // as the shell's start-up does; the other pages wait for their first visit.
    Platform::Dispatch::main().async([self = QPointer(this)] {
        if (self) self->page(2);
    });
}

void MainViewController::viewDidAppear() {}

void MainViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Queued: the window must be on screen for the alert's sheet.
    Platform::Dispatch::main().async([self = QPointer(this)] {
        if (self) self->showPendingAlerts();
    });
}

void MainViewController::showPendingAlerts() {
    if (m_pendingMaxAlert && isVisible()) {
        m_pendingMaxAlert = false;
        showMaxAlert();
    }
}

void MainViewController::showMaxAlert() {
    if (isMaxAlertVisible) return;
    QWidget* front = TAHelper::getCurrentVC();
    if (!front || !isVisible()) {
        // Hidden in the tray, or still behind the launch screen: the warning waits for the main
        // window instead of being lost.
        m_pendingMaxAlert = true;
        return;
    }
    isMaxAlertVisible = true;
    auto* alert = showCloseAlert(front, QStringLiteral("You have reached the maximum number of wireless adapters."), [self = QPointer(this)] {
        if (self) self->isMaxAlertVisible = false;
    });
    if (!alert) isMaxAlertVisible = false;
}

void MainViewController::configUpdateButton() {
    m_checkUpdateButton->setStyleSheet(QStringLiteral(
        "QPushButton#checkUpdateButton { color: #FFFFFF; background: #4A4A4A; border: none; border-radius: 3px; padding: 0 10px; }"));
    m_checkUpdateButton->setFont(NSFont::systemFont(13));
    m_checkUpdateButton->setText(localizable(QStringLiteral("Check for available updates")));
    // Named by its title also while its face shows only the spinner.
    LocalizedKey::setAccessibleNameLocalizedKey(m_checkUpdateButton, QStringLiteral("Check for available updates"));
    m_updateBtnIndicator = new ActivityIndicator(this);
    m_updateBtnIndicator->setObjectName(QStringLiteral("updateBtnIndicator"));
    m_updateBtnIndicator->setFixedSize(16, 16);
    m_updateBtnIndicator->setScaledContents(true);
    m_updateBtnIndicator->hide();
    LocalizedKey::setAccessibleNameLocalizedKey(m_updateBtnIndicator, QStringLiteral("Check for available updates"));
    updateCheckUpdateButtonFrame();
}

void MainViewController::updateCheckUpdateButtonFrame() {
    const QString title = m_checkUpdateButton->text();
    const qreal width = TextMeasure::width(title, 100, m_checkUpdateButton->font());
    m_checkUpdateButton->setFixedWidth(std::max(static_cast<int>(width) + 20, 182));
}

void MainViewController::updateAuthButtonState() {
    const bool accountRow = menuIndex == 0 || menuIndex == 5;
    const bool signedIn = User::isLogin();
    const bool hideSignIn = !accountRow || signedIn;
    // Signed in with the keyboard on "Sign in" or "Sign up": it goes to the page's row rather than
    // on to "Sign out".
    if (hideSignIn && (m_loginButton->hasFocus() || m_signUpButton->hasFocus())) {
        const bool ringed = KeyboardFocusRing::ringedControl() == QApplication::focusWidget();
        if (QWidget* row = cell(menuIndex)) row->setFocus(ringed ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    m_loginButton->setVisible(!hideSignIn);
    m_blank->setVisible(!hideSignIn);
    m_signUpButton->setVisible(!hideSignIn);
    // Signed out with the keyboard on "Sign out": the keyboard stays in the title bar, on "Sign in"
    // shown in its place (else on the page's row), rather than moving on to whatever follows.
    const bool logoutShown = signedIn && accountRow;
    if (!logoutShown && m_logoutButton->hasFocus()) {
        QWidget* next = m_loginButton->isVisible() ? static_cast<QWidget*>(m_loginButton) : cell(menuIndex);
        const bool ringed = KeyboardFocusRing::ringedControl() == m_logoutButton;
        if (next) next->setFocus(ringed ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    m_logoutButton->setVisible(logoutShown);
}

void MainViewController::setupNotifications() {
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(QString::fromLatin1(kAuthSucceed), this, [this](const Platform::Notification&) {
        updateAuthButtonState();
        updateTitle();
    }, Platform::NotificationCenter::Queue::Main);
    center.addObserver(QString::fromLatin1(kLogoutNotification), this, [this](const Platform::Notification&) {
        // Nothing of the account stays open once its session has ended, and the notice below
        // opens over the window itself, not over one of them.
        AccountSheets::closeAll();
        updateAuthButtonState();
        updateTitle();
        // The backend rejected the token: it is still stored while this notification runs.
        if (!User::isLogin()) return;
        showCloseAlert(TAHelper::getCurrentVC(), QStringLiteral("You’re logged in on another device."), [self = QPointer(this)] {
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
            if (self) landAfterSessionNotice(self);
        });
    }, Platform::NotificationCenter::Queue::Main);
    center.addObserver(QString::fromLatin1(kRefreshUserInfoNotification), this,
                       [this](const Platform::Notification&) { updateTitle(); }, Platform::NotificationCenter::Queue::Main);
}

QWidget* MainViewController::makePage(int row) {
    switch (row) {
    case 0: return new DeviceViewController();
    case 1: return new NewPairingController();
    case 2: return new UpdatesController();
    case 3: return new SettingViewController();
    case 4: return new HelpViewController();
    default: break;
    }
    auto* account = new AccountViewController();
    account->loginAction = [self = QPointer(this)] {
        if (self) self->checkRegionSelectedInfo(QStringLiteral("login"));
    };
    account->changePasswordAction = [self = QPointer(this)](const QString& accountName) {
        if (!self) return;
        auto* screen = new RegisterViewController();
        screen->setAccount(accountName);
        screen->setIsChangePasword(true);
        if (!ViewControllerPopup::presentAsPopupViewController(self, screen)) screen->deleteLater();
        else AccountSheets::add(screen);
    };
    return account;
}

void MainViewController::initChildViewController() {
    // Row order; a page is made the first time it is needed, the Devices page (the first shown) now.
    m_pages.clear();
    for (int row = 0; row < kRowCount; ++row) m_pages << QPointer<QWidget>();
    page(0);
}

void MainViewController::updateView() {
    QWidget* current = page(menuIndex);
    for (const auto& p : m_pages) {
        if (p && p != current) p->hide();
    }
    if (current) current->show();
    updateAuthButtonState();
    const bool updatesRow = menuIndex == 2;
    m_checkUpdateButton->setVisible(updatesRow);
    // A check still running elsewhere stays invisible until its page shows again.
    m_updateBtnIndicator->setVisible(updatesRow && m_checking);
    if (m_updateBtnIndicator->isVisible()) {
        m_updateBtnIndicator->move(m_checkUpdateButton->mapTo(this, m_checkUpdateButton->rect().center()) - QPoint(8, 8));
        m_updateBtnIndicator->raise();
    }
    updateTitle();
}

void MainViewController::updateTitle() {
    if (menuIndex == 0 || menuIndex == 5) {
        if (User::isLogin()) {
            const auto user = UserStore::getUser();
            const QString nickname = user && user->nickname ? *user->nickname : QString();
            m_titleLabel->setText(localizable(QStringLiteral("Hello, %@"), nickname));
        } else {
            m_titleLabel->setText(localizable(QStringLiteral("Hello, guest")));
        }
    } else if (menuIndex >= 1 && menuIndex <= 4) {
        m_titleLabel->setText(localizable(m_menuTitles.value(menuIndex)));
    }
}

void MainViewController::initMenu() {
    m_menuTitles = {QStringLiteral("DeviceManager"), QStringLiteral("Pairing"), QStringLiteral("Updates"),
                    QStringLiteral("Settings"), QStringLiteral("Help"), QStringLiteral("Account")};
    const QStringList names{QStringLiteral("device"), QStringLiteral("pairing"), QStringLiteral("update"), QStringLiteral("set"),
                            QStringLiteral("help")};
    m_menuIcons.clear();
    m_menuIconsDefault.clear();
    for (const QString& n : names) {
        m_menuIcons << ImageAssets::image(QStringLiteral("icon_%1_select").arg(n), QSize(20, 20));
        m_menuIconsDefault << ImageAssets::image(QStringLiteral("icon_%1_default").arg(n), QSize(20, 20));
    }
    const QPixmap account = ImageAssets::image(QStringLiteral("icon_account_default"), QSize(20, 20));
    m_menuIcons << AnimatedImageView::tinted(account, Qt::white);
    m_menuIconsDefault << account;
    if (m_cells.isEmpty()) {
        for (int row = 0; row < kRowCount; ++row) {
            auto* c = new MenuCellView(row, m_tableView);
            c->setObjectName(QStringLiteral("MenuCellView%1").arg(row));
            connect(c, &MenuCellView::clicked, this, [this](int r) { tableViewSelectionDidChange(r); });
            connect(c, &MenuCellView::stepRequested, this, [this](int r, int step) {
                const int next = r + step;
                if (next < 0 || next >= m_cells.size()) return;
                tableViewSelectionDidChange(next);
                m_cells[next]->setFocus(Qt::TabFocusReason);
            });
            m_tableLayout->addWidget(c);
            m_cells << c;
        }
        m_tableLayout->addStretch(1);
        // Tab follows the layout: the sidebar, then the buttons of the title bar, then the page
        // (made after them, and its parts after it). The order is set while every row takes the
        // focus; reloadTable then leaves the selected row the sidebar's one stop.
        QList<QWidget*> order;
        for (MenuCellView* c : std::as_const(m_cells)) {
            c->setFocusPolicy(Qt::TabFocus);
            order << c;
        }
        order << m_loginButton << m_signUpButton << m_logoutButton << m_checkUpdateButton;
        TabOrder::chain(order);
    }
    reloadTable();
}

void MainViewController::reloadTable() {
    for (int row = 0; row < m_cells.size(); ++row) {
        MenuCellView* c = m_cells[row];
        c->textLabel()->setText(localizable(m_menuTitles.value(row)));
        c->setAccessibleName(c->textLabel()->text());
        c->setFocusPolicy(row == menuIndex ? Qt::TabFocus : Qt::NoFocus);
        const QPixmap icon = row == menuIndex ? m_menuIcons.value(row) : m_menuIconsDefault.value(row);
        c->iconView()->setPixmap(icon);
        c->iconView()->setScaledContents(true);
        c->setSelected(row == menuIndex);
    }
}

void MainViewController::tableViewSelectionDidChange(int row) {
    if (row < 0 || row >= kRowCount || row == menuIndex) return;
    menuIndex = row;
    reloadTable();
    updateView();
}

void MainViewController::updateLeftTableViewWidth() {
    const QString key = LanguageType::currentLanguage().fileKey;
    int target = key == QLatin1String("de") || key == QLatin1String("es") ? 145 : 135;
    // A row title longer than that is drawn smaller, every row alike and no smaller than 10 px,
    // rather than widening the sidebar: a wider one leaves the devices page too narrow for two
    // tiles side by side in the smallest window. Only a title too long even then widens it.
    const auto widest = [this](int pixelSize) {
        int width = 0;
        for (MenuCellView* c : std::as_const(m_cells)) width = std::max(width, c->widthFor(pixelSize));
        return width;
    };
    int titleSize = MenuCellView::kTitlePixelSize;
    while (titleSize > MenuCellView::kSmallestTitlePixelSize && widest(titleSize) > target) --titleSize;
    for (MenuCellView* c : std::as_const(m_cells)) c->setTitlePixelSize(titleSize);
    target = std::max(target, widest(titleSize));
    m_leftTableViewWidth = target;
    if (m_widthAnimation) m_widthAnimation->stop();
    const int from = m_tableView->width() > 0 && m_tableView->minimumWidth() == m_tableView->maximumWidth() ? m_tableView->minimumWidth() : target;
    if (from == target) {
        m_tableView->setFixedWidth(target);
        return;
    }
    if (!m_widthAnimation) {
        m_widthAnimation = new QVariantAnimation(this);
        connect(m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_tableView->setFixedWidth(v.toInt()); });
    }
    m_widthAnimation->setDuration(250);
    m_widthAnimation->setStartValue(from);
    m_widthAnimation->setEndValue(target);
    m_widthAnimation->start();
}

void MainViewController::checkRegionSelectedInfo(const QString& type) {
    // The form is made when it is shown; one that cannot be shown (the same form is already up)
    // is released at once.
    auto presentForm = [type](QWidget* presenter) {
        QWidget* form = type == QLatin1String("signup") ? static_cast<QWidget*>(new VerifyAccountViewController())
                                                        : new LoginViewController();
        if (!ViewControllerPopup::presentAsPopupViewController(presenter, form)) form->deleteLater();
    };
    if (GlobalVar::shareInstance().selectedRegion()) {
        presentForm(this);
        return;
    }
    LaunchViewController::presentRegionChooser(this, [self = QPointer(this), presentForm] {
        if (self) presentForm(self);
    });
}

void MainViewController::loginButtonTapped() { checkRegionSelectedInfo(QStringLiteral("login")); }

void MainViewController::signUpButtonTapped() { checkRegionSelectedInfo(QStringLiteral("signup")); }

void MainViewController::logoutButton() {
    auto* view = new LogoutView();
    view->setObjectName(QStringLiteral("LogoutView"));
    view->confirmAction = [self = QPointer(this), sheet = QPointer<ConfirmSheetView>(view)] {
        if (self) self->networkForLogout(sheet);
    };
    ViewPopup::show(view, this, QSize(238, 111), false);
    AccountSheets::add(view);
}

void MainViewController::networkForLogout(const QPointer<ConfirmSheetView>& sheet) {
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::logout(),
        [sheet](const APIRetStruct<EmptyEntity>&) {
            if (sheet) sheet->finish(std::nullopt);
            // The keys go first, so the notification's observers see a plain sign-out.
            UserStore::clearUserDataForLogout();
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
        },
        // The user stays signed in, and is told why on the question, still open. (A sign-out the
        // backend answered by ending the session has ended it: that answer acts no more.)
        [sheet](const NetworkError& error) {
            if (sheet) sheet->finish(error.errorDescription());
        });
}

void MainViewController::checkUpdateButtonTapped() {
    if (m_checking) return;
    // The button shows on the updates page only.
    auto* updates = qobject_cast<UpdatesController*>(page(menuIndex));
    if (!updates) return;
    m_checking = true;
    // Waiting for the check: the button keeps the keyboard and its name, takes no press and reads
    // as unavailable.
    RefusingButton::setRefusing(m_checkUpdateButton, true);
    m_checkUpdateButton->setText(QString());
    m_updateBtnIndicator->move(m_checkUpdateButton->mapTo(this, m_checkUpdateButton->rect().center()) - QPoint(8, 8));
    m_updateBtnIndicator->show();
    m_updateBtnIndicator->raise();
    m_updateBtnIndicator->startAnimation();
    QPointer<UpdatesController> page(updates);
    updates->checkAllDeviceUpdate([self = QPointer(this), page] {
        Platform::Dispatch::main().after(std::chrono::milliseconds(500), [self, page] {
            if (page) page->reloadTable();
            if (!self) return;
            self->m_checking = false;
            RefusingButton::setRefusing(self->m_checkUpdateButton, false);
            self->m_checkUpdateButton->setText(localizable(QStringLiteral("Check for available updates")));
            self->m_updateBtnIndicator->stopAnimation();
            self->m_updateBtnIndicator->hide();
            self->updateCheckUpdateButtonFrame();
        });
    });
}

void MainViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    updateTitle();
    if (!m_checking) m_checkUpdateButton->setText(localizable(QStringLiteral("Check for available updates")));
    reloadTable();
    updateLeftTableViewWidth();
    updateCheckUpdateButtonFrame();
}

bool MainViewController::windowShouldClose() {
    if (AppDelegate::closeQuitsApplication()) return true;
    window()->hide();
    return false;
}
