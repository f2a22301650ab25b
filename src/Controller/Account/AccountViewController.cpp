/*
 * Runs the account page: the signed-in user's details, the registered products, and the links to
 * feedback, surveys and customer support, in one scrolling column. The child views report presses
 * through callbacks; the page opens a sheet or sends a request, and the answer updates the stored
 * user or m_serialNumbers, after which layoutDocument() places everything again. Sign-in, logout,
 * network and region notifications start the same loads and layout. Requests can outlive the page
 * and its sheets, so their handlers hold QPointers and test them before use. Sheets tied to the
 * account are also given to AccountSheets once they are shown.
 */
#include "Controller/Account/AccountViewController.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Components/HUD.h"
#include "Components/LoadingButton.h"
#include "Components/NetworkMonitor.h"
#include "Components/StateButton.h"
#include "Controller/Account/Model/TolerantList.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Account/AccountSheets.h"
#include "Controller/Account/FeedbackSending.h"
#include "Controller/Account/View/DeleteAccountView.h"
#include "Controller/Account/View/FeedbackSucceedView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/Model/StringValidation.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/NSImage.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TabOrder.h"
#include "Extensions/ViewPopup.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/Manager/LogManager.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomLoadingViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "Extensions/Typography.h"

#include <QImage>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Where the window's page title starts, as on every other page of the window.
constexpr int kLeading = 48;
// With kLeading this fixes the page at 48 + 672 = 720 pixels wide, whatever the width of the
// window; layoutDocument() changes only the height with the content.
constexpr int kContentWidth = 672;
// Whoever posts the sign-in must use this exact text, since observers are matched by name.
const char* const kUserAuthenticationSucceed = "TARVO_UserAuthenticationSucceed";

// The surveys reply: both keys required.
struct SruveysResult {
    QString url;
    QString updateTime;
    // A value that is not an object turns into an empty object, so the key checks are harmless on
    // it. An empty "url" text still decodes here; whether it can be opened is decided later by
    // AccountRules::webUrl().
    static std::optional<SruveysResult> fromJson(const QJsonValue& value, QString* error) {
        const QJsonObject o = value.toObject();
        if (!value.isObject() || !o.value(QStringLiteral("url")).isString() || !o.value(QStringLiteral("updateTime")).isString()) {
            JsonCodingDetail::setError(error, QStringLiteral("Survey: \"url\" and \"updateTime\" texts are required"));
            return std::nullopt;
        }
        return SruveysResult{o.value(QStringLiteral("url")).toString(), o.value(QStringLiteral("updateTime")).toString()};
    }
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("updateTime"), updateTime}}; }
};

// The help document's reply: "url" text and "longUpdateTime" number, both required.
struct HelpDocument {
    QString url;
    double longUpdateTime = 0;
    // "longUpdateTime" must be a JSON number: 1700 decodes, while the text "1700" fails the whole
    // reply, and networkForFindSN() then opens nothing.
    static std::optional<HelpDocument> fromJson(const QJsonValue& value, QString* error) {
        const QJsonObject o = value.toObject();
        if (!value.isObject() || !o.value(QStringLiteral("url")).isString() || !o.value(QStringLiteral("longUpdateTime")).isDouble()) {
            JsonCodingDetail::setError(error, QStringLiteral("Help document: \"url\" and \"longUpdateTime\" are required"));
            return std::nullopt;
        }
        return HelpDocument{o.value(QStringLiteral("url")).toString(), o.value(QStringLiteral("longUpdateTime")).toDouble()};
    }
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("longUpdateTime"), longUpdateTime}}; }
};

// Used at creation and again on each language change, because the styling is given the translated
// text itself. The button's size hint changes with that text, so a layoutDocument() has to follow.
void styleTextButton(QPushButton* button, const QString& key) {
    LocalizedKey::setLocalizedKey(button, key);
    AccountStyle::styleLink(button, localizable(key), 12, NSColor::_BABABA());
    button->adjustSize();
}

// The host is looked up when the tip is shown, so the tip of a late answer appears on the screen
// that is current by then, not on the one that sent the request.
void showTip(const QString& text) { CustomTipsViewController::showTips(text, TAHelper::getCurrentVC()); }
} // namespace

// A signed-in user is shown from the store first, so the page has content before the network
// answers. setupViews() must come before that, as infoView is made there.
AccountViewController::AccountViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountViewController"));
    setupNotifications();
    setupViews();
    if (User::isLogin()) {
        infoView->setUser(UserStore::getUser());
        loadDatas();
    }
    setWindowTitle(QString());
    addLanguageChangeHandler(this);
}

AccountViewController::~AccountViewController() = default;

// Null while the page has no parent, that is, while it is not placed in a window. Methods that
// open a sheet then do nothing; only showRegisterSucceedTip() falls back to the page itself.
QWidget* AccountViewController::sheetHost() const { return parentWidget() ? window() : nullptr; }

// Every observer is registered with this page as its context and asks for the main queue, as the
// handlers touch widgets.
void AccountViewController::setupNotifications() {
    auto& center = Platform::NotificationCenter::defaultCenter();
    using Queue = Platform::NotificationCenter::Queue;
    center.addObserver(QString::fromLatin1(kUserAuthenticationSucceed), this,
                       [this](const Platform::Notification&) {
                           // The new account's list is on its way: nothing is said of it until it comes.
                           if (m_serialNumbers.isEmpty()) registerView->forgetList();
                           // The layout switches to the signed-in form before the requests go out,
                           // so the account's controls do not wait for the network.
                           updateAccountEdit();
                           loadDatas();
                       },
                       Queue::Main);
    center.addObserver(QString::fromLatin1(kLogoutNotification), this,
                       [this](const Platform::Notification&) {
                           // What the list's "Try Again" waited for is of the session that ended.
                           RefusingButton::setRefusing(registerView->reloadButton, false);
                           updateAccountEdit();
                           // The rows go first and forgetList() comes last, so the state it sets
                           // is not overwritten by the empty list given to the view just before.
                           setSerialNumbers({});
                           registerView->forgetList();
                       },
                       Queue::Main);
    // Covers loads lost while offline. loadDatas() itself ignores the call for a guest, so no
    // check is needed here.
    center.addObserver(QString::fromLatin1(kNetworkDidBecomeStable), this, [this](const Platform::Notification&) { loadDatas(); },
                       Queue::Main);
    center.addObserver(QString::fromLatin1(kRegionDidChangeNotification), this,
                       [this](const Platform::Notification& n) {
                           // A notification without a region model is ignored. The model only
                           // gates the check: checkSalesforceConnection() reads the region from
                           // GlobalVar, which must therefore hold the new one before this is
                           // posted.
                           if (n.userInfo.value(QStringLiteral("selectedRegion")).metaType() != QMetaType::fromType<OVRegionModel>())
                               return;
                           QPointer<AccountViewController> self(this);
                           checkSalesforceConnection([self](bool available) {
                               if (self) self->updateOtherViewSize(available);
                           });
                       },
                       Queue::Main);
}

// Builds the page once, in this order: scroll area, document, the three sections, the two buttons,
// then the callbacks. The sections are children of documentView and have no layout manager;
// layoutDocument() sets their geometry by hand.
void AccountViewController::setupViews() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, NSColor::_2A2A2A());
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("accountScrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document keeps the size layoutDocument() gives it. With true, the scroll area would
    // resize it to the viewport and undo that.
    scrollView->setWidgetResizable(false);
    layout->addWidget(scrollView);
    documentView = new QWidget;
    documentView->setObjectName(QStringLiteral("documentView"));
    documentView->setAutoFillBackground(true);
    documentView->setPalette(palette);
    infoView = new UserInfoView(documentView);
    registerView = new RegisterListView(documentView);
    otherView = new OtherView(documentView);
    changePasswordButton = new QPushButton(documentView);
    changePasswordButton->setObjectName(QStringLiteral("changePasswordButton"));
    styleTextButton(changePasswordButton, QStringLiteral("Change Password"));
    deleteAccountButton = new QPushButton(documentView);
    deleteAccountButton->setObjectName(QStringLiteral("deleteAccountButton"));
    styleTextButton(deleteAccountButton, QStringLiteral("Delete Account"));

    QPointer<AccountViewController> self(this);
    // The views keep these callbacks as plain function objects, which Qt does not disconnect when
    // the page is destroyed as it does a connection; the QPointer check does that work.
    infoView->editAction = [self] {
        if (self) self->showEditInfoView();
    };
    registerView->registerAction = [self] {
        if (self) self->showRegisterView();
    };
    // The page does not sign anyone in: it passes the press on to its owner's loginAction, and
    // nothing happens if none is set.
    registerView->loginAction = [self] {
        if (self && self->loginAction) self->loginAction();
    };
    registerView->deleteAction = [self](const std::optional<SerialNumber>& serialNumber) {
        if (self) self->confirmDeleteSN(serialNumber);
    };
    // Unlike the automatic loads, this one hands over its button, which then refuses further
    // presses until the list request is answered.
    registerView->reloadAction = [self] {
        if (self && User::isLogin()) self->networkForSNList(self->registerView->reloadButton);
    };
    otherView->feedbackAction = [self] {
        if (self) self->showFeedbackView();
    };
    otherView->sruveysWithPeizesAction = [self, button = QPointer<QPushButton>(otherView->surveysButton)] {
        if (self) self->networkForSruveysUrl(button);
    };
    otherView->customerSupportAction = [self, button = QPointer<QPushButton>(otherView->customerSupportButton)] {
        if (self) self->networkForSalesforce(button);
    };
    connect(changePasswordButton, &QPushButton::clicked, this, [this] { ChangePasswordButtonTapped(); });
    connect(deleteAccountButton, &QPushButton::clicked, this, [this] { deleteAccountButtonTapped(); });
    // The scroll area becomes the owner of documentView, which was made without a parent, and with
    // it of all the sections inside.
    scrollView->setWidget(documentView);
    AccountStyle::darkScrollArea(scrollView, NSColor::_2A2A2A());
    // Comes last because layoutDocument() uses every view made above, including both text buttons.
    updateAccountEdit();
}

// The box grows with the rows up to three: 142 with none, 203 with one, 279 with two, and 354 for
// three as well as for ten. A guest gets 142 whatever m_serialNumbers holds, so the height is
// right even before the list is cleared at logout.
int AccountViewController::registerViewHeight() const {
    if (!User::isLogin()) return 142;
    switch (m_serialNumbers.size()) {
    case 0: return 142;
    case 1: return 203;
    case 2: return 279;
    default: return 354;
    }
}

// Stacks the sections from top to bottom, with y as the running lower edge, and ends by sizing the
// document and rebuilding the tab order. Call it after anything that changes the sign-in state, a
// section's height, a button's text or the product rows; it can be run again at any time.
void AccountViewController::layoutDocument() {
    const bool signedIn = User::isLogin();
    int y = 0;
    // A control of the signed-in account holding the keyboard as it goes (the session ended while
    // it was focused): Qt hands the keyboard to the next control, which may be "Log in". From the
    // event loop, where that pick still holds, it lands by the one rule instead.
    QWidget* focus = window()->focusWidget();
    // Must be worked out before the setVisible() calls below: hiding the focused control makes Qt
    // move the focus, and the control that held it could no longer be told.
    const bool focusGoes = !signedIn && focus &&
                           (focus == changePasswordButton || focus == deleteAccountButton || infoView->isAncestorOf(focus));
    infoView->setVisible(signedIn);
    changePasswordButton->setVisible(signedIn);
    deleteAccountButton->setVisible(signedIn);
    if (focusGoes) {
        QMetaObject::invokeMethod(this, [this, gone = QPointer<QWidget>(focus), pick = QPointer<QWidget>(window()->focusWidget())] {
            // The correction is dropped if the old control was destroyed, the page was hidden, or
            // the focus has moved on from Qt's pick in the meantime, so it does not take the
            // keyboard from a choice made since.
            if (!gone || !isVisible() || window()->focusWidget() != pick.data()) return;
            QWidget* to = TabOrder::landingFor(gone);
            if (to && to != pick.data()) to->setFocus(KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason);
        }, Qt::QueuedConnection);
    }
    if (signedIn) {
        // The hint is read afresh on each pass, which is why networkForUserInfo() lays the page
        // out again after giving the view a new user.
        const int h = infoView->sizeHint().height();
        infoView->setGeometry(kLeading, y, kContentWidth, h);
        y += h;
    }
    // For a guest y is still 0 here, so the product list moves up to the top in place of the
    // user's details.
    registerView->setGeometry(kLeading, y, kContentWidth, registerViewHeight());
    y += registerViewHeight();
    otherView->setGeometry(kLeading, y, kContentWidth, otherViewHeight());
    y += otherViewHeight();
    otherView->bottomLineBox->setVisible(signedIn);
    // Room for the two text buttons at the foot. For a signed-in user with two products the total
    // is the info height + 279 + otherViewHeight() + 80; a guest's page ends right below
    // otherView.
    if (signedIn) y += 80;
    const int width = kLeading + kContentWidth;
    documentView->resize(width, y);
    if (signedIn) {
        // The buttons are placed from the right edge inwards. With a Delete button 80 wide and a
        // Change button 110 wide, Delete starts at 720 - 48 - 80 = 592 and Change at 592 - 32 -
        // 110 = 450. Delete must be placed first, as Change takes its x and its vertical centre
        // from it.
        const QSize del = deleteAccountButton->sizeHint();
        const QSize change = changePasswordButton->sizeHint();
        deleteAccountButton->setGeometry(width - 48 - del.width(), y - 32 - del.height(), del.width(), del.height());
        changePasswordButton->setGeometry(deleteAccountButton->x() - 32 - change.width(),
                                          deleteAccountButton->geometry().center().y() - change.height() / 2, change.width(),
                                          change.height());
    }
    // Tab reads the page as it is laid out now: the registered products (made as they arrive)
    // before the account's own buttons at its foot.
    TabOrder::chain(TabOrder::inReadingOrder(TabOrder::stopsIn(documentView, false)));
}

// Returns at once and scrolls 100 ms later, after the layout done by the caller. Calls that
// overlap do no harm, since each just sets the same position.
void AccountViewController::scrollToTopLater() {
    QPointer<AccountViewController> self(this);
    Platform::Dispatch::main().after(std::chrono::milliseconds(100), [self] {
        if (self) self->scrollView->verticalScrollBar()->setValue(0);
    });
}

// For a change of sign-in state: the sections shown differ, so the old scroll position no longer
// points at the same content.
void AccountViewController::updateAccountEdit() {
    layoutDocument();
    scrollToTopLater();
}

// Changes to the product list go through here, so that the rows shown, the height of the box and
// m_serialNumbers stay in step. Setting the field alone would leave the old rows on the page.
void AccountViewController::setSerialNumbers(const QList<SerialNumber>& serialNumbers) {
    m_serialNumbers = serialNumbers;
    updateRegisterViewSize();
}

void AccountViewController::updateRegisterViewSize() {
    // The view gets its rows before the layout, because layoutDocument() collects the tab stops
    // from the widgets that exist at that moment.
    registerView->setSerialNumbers(m_serialNumbers);
    layoutDocument();
}

// Takes the result of checkSalesforceConnection(). The flag and the box change first, then
// layoutDocument() asks otherViewHeight() for the height that goes with them.
void AccountViewController::updateOtherViewSize(bool available) {
    m_showSalesforce = available;
    otherView->salesforceBox->setVisible(available);
    layoutDocument();
    scrollToTopLater();
}

// Each time the page is shown it reloads the account's data and asks again whether customer
// support is available. That second check runs for guests too, as the link does not depend on
// being signed in.
void AccountViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (User::isLogin()) loadDatas();
    QPointer<AccountViewController> self(this);
    checkSalesforceConnection([self](bool available) {
        if (self) self->updateOtherViewSize(available);
    });
    // Goes to the top at once; the later scroll started by updateOtherViewSize() comes only when
    // the support check has been answered.
    scrollView->verticalScrollBar()->setValue(0);
}

void AccountViewController::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// The two text buttons are styled again after the general refresh, since their styling carries the
// translated text. A longer or shorter word changes their width, hence the new layout.
void AccountViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    styleTextButton(changePasswordButton, QStringLiteral("Change Password"));
    styleTextButton(deleteAccountButton, QStringLiteral("Delete Account"));
    layoutDocument();
}

// ---- Loading the user and the registered products ----

// The loads asked for in one turn of the event loop are one: the page made and shown at once (its
// first opening), or shown as a sign-in or the network's return asks too, sends each request once.
void AccountViewController::loadDatas() {
    // The flag is set before any request is sent and cleared by a queued call, which runs only
    // when control is back in the event loop. For example, the constructor's call followed by
    // showEvent() in the same turn sends one pair of requests; a call in a later turn sends a new
    // pair.
    if (!User::isLogin() || m_loadedThisTurn) return;
    m_loadedThisTurn = true;
    QPointer<AccountViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->m_loadedThisTurn = false;
        },
        Qt::QueuedConnection);
    networkForUserInfo();
    if (User::isLogin()) networkForSNList();
}

// The reply goes to the store first, so sheets opened later, which read UserStore, agree with what
// the page shows. There is no failure handler: after a failed request, or a reply without a
// result, the user already shown stays.
void AccountViewController::networkForUserInfo() {
    QPointer<AccountViewController> self(this);
    Network().route<APIRetStruct<User>>(Route::userData(), [self](const APIRetStruct<User>& reply) {
        if (!self || !reply.result) return;
        UserStore::saveUser(*reply.result);
        self->infoView->setUser(reply.result);
        self->layoutDocument();
    });
}

// A list that cannot be loaded (refused, unreadable or lost on the way) is not an empty one: the
// rows shown stay, and the box says the list could not be loaded, with the way to load it again.
void AccountViewController::networkForSNList(QAbstractButton* button) {
    // Automatic loads pass no button and go straight on. With a button, a false answer from
    // startWaiting() means that no request is sent for this press.
    if (button && !RefusingButton::startWaiting(button)) return;
    QPointer<AccountViewController> self(this);
    const QPointer<QAbstractButton> waiting(button);
    Network().route<APIRetStruct<TolerantList<SerialNumber>>>(
        Route::serNumList(),
        [self, waiting](const APIRetStruct<TolerantList<SerialNumber>>& reply) {
            RefusingButton::setRefusing(waiting, false);
            if (!self) return;
            // A reply that arrives without a result counts as an empty list and clears the rows;
            // only the failure handler keeps them. The list is filtered before it is stored, so
            // the box height counts the rows that are really shown.
            self->setSerialNumbers(AccountRules::filterSerialNumbers(reply.result ? reply.result->items : QList<SerialNumber>()));
        },
        [self, waiting](const NetworkError&) {
            RefusingButton::setRefusing(waiting, false);
            if (!self) return;
            // m_serialNumbers is left as it is. The layout is still needed, because the failure
            // state can change which controls the tab order has to include.
            self->registerView->showLoadFailed();
            self->layoutDocument();
        });
}

// ---- Customer support and surveys ----

void AccountViewController::checkSalesforceConnection(std::function<void(bool)> completion) {
    // Answers the completion with true only if the backend returned text that passes as a web
    // address. A missing result, an unusable address and a failed request all give false, so the
    // caller has no error case of its own.
    const auto region = GlobalVar::shareInstance().selectedRegion();
    Network().route<APIRetStruct<QString>>(
        Route::salesforce(region ? region->value : QString()),
        [completion](const APIRetStruct<QString>& reply) {
            if (completion) completion(reply.result && AccountRules::webUrl(*reply.result).has_value());
        },
        [completion](const NetworkError&) {
            if (completion) completion(false);
        });
}

// Asks for the address again at each press instead of keeping the one the availability check
// received, so a change of region or of address since then is taken up. The button waits until the
// answer; without a usable address it is just released.
void AccountViewController::networkForSalesforce(QAbstractButton* button) {
    if (!RefusingButton::startWaiting(button)) return;
    const QPointer<QAbstractButton> waiting(button);
    const auto region = GlobalVar::shareInstance().selectedRegion();
    Network().route<APIRetStruct<QString>>(
        Route::salesforce(region ? region->value : QString()),
        [waiting](const APIRetStruct<QString>& reply) {
            RefusingButton::setRefusing(waiting, false);
            if (!reply.result) return;
            if (const auto url = AccountRules::webUrl(*reply.result)) AccountRules::openWebUrl(*url);
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

// Follows the same steps as networkForSalesforce(), but the address comes inside a SruveysResult,
// so a reply lacking either of its two keys does not decode.
void AccountViewController::networkForSruveysUrl(QAbstractButton* button) {
    if (!RefusingButton::startWaiting(button)) return;
    const QPointer<QAbstractButton> waiting(button);
    Network().route<APIRetStruct<SruveysResult>>(
        Route::sysASQ(),
        [waiting](const APIRetStruct<SruveysResult>& reply) {
            RefusingButton::setRefusing(waiting, false);
            if (!reply.result) return;
            if (const auto url = AccountRules::webUrl(reply.result->url)) AccountRules::openWebUrl(*url);
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

// ---- Password, account deletion ----

void AccountViewController::ChangePasswordButtonTapped() {
    // Account type 1 passes the phone, any other type the email. Without a stored user, or with
    // that field missing, the account passed on is empty. The password screen itself is opened by
    // the owner through changePasswordAction.
    const auto user = UserStore::getUser();
    QString account;
    if (user) account = (User::accountType() == 1 ? user->phone : user->email).value_or(QString());
    if (changePasswordAction && sheetHost()) changePasswordAction(account);
}

void AccountViewController::deleteAccountButtonTapped() {
    QWidget* host = sheetHost();
    if (!host) return;
    auto* sheet = new DeleteAccountView;
    ViewPopup::show(sheet, host, QSize(238, 218), false);
    AccountSheets::add(sheet);
    QPointer<AccountViewController> self(this);
    // The sheet is held weakly because the deletion request may be answered after it has closed.
    // The press only starts the request; the sheet stays until networkDeleteAccount() calls
    // finish().
    sheet->confirmAction = [self, weakSheet = QPointer<ConfirmSheetView>(sheet)] {
        if (self) self->networkDeleteAccount(weakSheet);
    };
}

// Neither handler needs the page, so the session is ended properly even if the page is gone when
// the backend confirms the deletion.
void AccountViewController::networkDeleteAccount(const QPointer<ConfirmSheetView>& sheet) {
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::delUser(),
        [sheet](const APIRetStruct<EmptyEntity>&) {
            if (sheet) sheet->finish(std::nullopt);
            // The user data must be cleared before the notification is posted: its observer in
            // this page lays itself out by User::isLogin() and would otherwise still show the
            // signed-in form.
            UserStore::clearUserDataForLogout();
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
        },
        [sheet](const NetworkError& error) {
            // The user must learn that the account stays: on the question, still open, else as a tip.
            const QString reason = error.errorDescription();
            const QString shown = reason.isEmpty() ? localizable(QStringLiteral("Account deletion failed")) : reason;
            if (sheet && !sheet->isClosing()) sheet->finish(shown);
            else showTip(shown);
        });
}

// ---- Editing the user ----

void AccountViewController::showEditInfoView() {
    QWidget* host = sheetHost();
    if (!host) return;
    auto* sheet = new EditUserInfoView;
    sheet->setUser(UserStore::getUser());
    QPointer<AccountViewController> self(this);
    QPointer<EditUserInfoView> weakSheet(sheet);
    // False keeps the sheet open after the press. It is also the answer when the page or the sheet
    // no longer exists.
    sheet->confirmAction = [self, weakSheet](const EditUserInfoView::Info& info) {
        if (!self || !weakSheet) return false;
        return self->editConfirmed(info);
    };
    // editConfirmed() and networkForUpdateUserData() find the sheet through this member, so it has
    // to be set before Confirm can be pressed.
    editInfoView = sheet;
    ViewPopup::show(sheet, host, QSize(392, 305), false);
    AccountSheets::add(sheet);
}

// Checks the form and sends it if it passes. It returns false in each case, because closing the
// sheet is left to the answer of the request.
bool AccountViewController::editConfirmed(const EditUserInfoView::Info& info) {
    EditUserInfoView* sheet = editInfoView;
    if (!sheet) return false;
    const bool nickValid = info.isValidNick();
    // A bad name is marked but does not return yet, so the account field is checked in the same
    // press and both can be marked together. The return for the name alone comes after that check.
    if (!nickValid) sheet->setNameError(true);
    // Type 2 is checked by phone, any other type by email. An empty or missing value passes in
    // both. A phone must have 11 characters: one of 10 marks the field and nothing is sent.
    if (info.accountType != 2) {
        if (info.email && !info.email->isEmpty() && !isValidEmail(*info.email)) {
            sheet->setAccountError(true);
            sheet->setError(localizable(QStringLiteral("Incorrect email format")));
            return false;
        }
    } else if (info.phone && !info.phone->isEmpty() && AccountRules::characterCount(*info.phone) != 11) {
        sheet->setAccountError(true);
        sheet->setError(localizable(QStringLiteral("Incorrect phone number format")));
        return false;
    }
    if (!nickValid) return false;
    networkForUpdateUserData(info);
    // The sheet stays until the backend has taken the change.
    return false;
}

void AccountViewController::networkForUpdateUserData(const EditUserInfoView::Info& info) {
    QPointer<AccountViewController> self(this);
    // Keeps the sheet that sent this change. By the time of the answer editInfoView may point to a
    // sheet opened later, which must not be closed or marked for it.
    QPointer<EditUserInfoView> sheet(editInfoView);
    // Empty fields become nullopt here and below, so a field left blank is passed as absent and
    // not as an empty text. In the same way a gender not chosen is absent, not 0.
    const std::optional<QString> phone = info.phone && !info.phone->isEmpty() ? info.phone : std::nullopt;
    const std::optional<QString> email = info.email && !info.email->isEmpty() ? info.email : std::nullopt;
    const std::optional<QString> birthday = info.birthday && !info.birthday->isEmpty() ? info.birthday : std::nullopt;
    const std::optional<int> sex = info.gender ? std::optional<int>(static_cast<int>(*info.gender)) : std::nullopt;
    // One press, one change: Confirm waits for the answer with the keyboard on it.
    if (sheet) sheet->confirmButton->setWaiting(true);
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::updateUserData(info.geoCode, phone, info.nick, sex, birthday, email, std::nullopt, std::nullopt, std::nullopt,
                              info.provinceName, std::nullopt, info.cityName),
        [self, sheet](const APIRetStruct<EmptyEntity>&) {
            if (sheet && !sheet->isClosing()) sheet->close();
            // The user is loaded again from the backend rather than copied from the form, so the
            // page shows what was really stored. This also happens if the sheet was closed in the
            // meantime.
            if (self) self->networkForUserInfo();
        },
        [sheet](const NetworkError& error) {
            // The failure is told only on the sheet that sent the change. While it is open,
            // Confirm is released so the user can correct the form and press again.
            if (!sheet || sheet->isClosing()) return;
            sheet->confirmButton->setWaiting(false);
            const QString reason = error.errorDescription();
            sheet->setError(reason.isEmpty() ? localizable(QStringLiteral("Submission failed")) : reason);
        });
}

// ---- Product registration ----

void AccountViewController::showRegisterView() {
    QWidget* host = sheetHost();
    if (!host) return;
    auto* sheet = new RegisterProductView;
    registerProductView = sheet;
    ViewPopup::show(sheet, host, QSize(480, 188), false);
    AccountSheets::add(sheet);
    sheet->setProducts({});
    QPointer<AccountViewController> self(this);
    sheet->registerSNAction = [self](const QString& text) {
        if (self) self->registerSN(text);
        // Keeps the sheet open on the press; registerSN() closes it once the backend has accepted
        // the number.
        return false;
    };
    sheet->autoFillAction = [self] {
        if (self) self->autoFill();
    };
    sheet->registerProductsAction = [self](const QList<std::shared_ptr<Product>>& products) {
        if (!self) return;
        // The serial number of each chosen product, in order; a product without one is left out.
        QStringList serials;
        for (const auto& p : products) {
            if (p->serialNum) serials.append(*p->serialNum);
        }
        self->betchNetworkForRegisterSN(serials);
    };
    sheet->howToFindSNAction = [self, button = QPointer<QPushButton>(sheet->findButton)] {
        if (self) self->networkForFindSN(button);
    };
}

// Returns before the outcome is known, and its false says nothing about success. Success shows the
// tip, closes the sheet and reloads the list; failure puts the reason on the sheet and leaves it
// open.
bool AccountViewController::registerSN(const QString& serialNumber) {
    QPointer<AccountViewController> self(this);
    QPointer<RegisterProductView> sheet(registerProductView);
    // One press, one registration: Register waits for the answer.
    if (sheet) sheet->registerButton->setWaiting(true);
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::addSerNum(serialNumber),
        [self, sheet](const APIRetStruct<EmptyEntity>&) {
            // Register is released before the page is tested, so the sheet does not keep waiting
            // if the page has gone.
            if (sheet) sheet->registerButton->setWaiting(false);
            if (!self) return;
            self->showRegisterSucceedTip();
            if (sheet && !sheet->isClosing()) sheet->close();
            // The new product appears through this reload: the answer to the registration carries
            // no record that could be added to the list directly.
            self->networkForSNList();
        },
        [sheet](const NetworkError& error) {
            if (sheet) sheet->registerButton->setWaiting(false);
            if (sheet && !sheet->isClosing()) sheet->setError(error.errorDescription());
        });
    return false;
}

// Shown on the window, not on the registration sheet, so it outlasts the sheet that the callers
// close right after. It hides after 2 seconds, unless it has been destroyed before then.
void AccountViewController::showRegisterSucceedTip() {
    auto* hud = new HUD(QRect(0, 0, 200, 40));
    hud->setObjectName(QStringLiteral("registerSucceedHUD"));
    hud->setText(AccountRules::regionText(QStringLiteral("Binding Successful"), QStringLiteral("Registration successful")));
    QWidget* host = sheetHost() ? sheetHost() : this;
    ViewPopup::show(hud, host, std::nullopt, false);
    hud->announce();
    QPointer<HUD> weak(hud);
    Platform::Dispatch::main().after(std::chrono::milliseconds(2000), [weak] {
        if (weak) ViewPopup::hide(weak);
    });
}

// Describes the connected headsets to the backend and fills the sheet with the products it
// returns. No connected headset, an empty reply and a failed request all end in fail(), which
// stops the loading state and shows one common message.
void AccountViewController::autoFill() {
    QPointer<RegisterProductView> sheet(registerProductView);
    auto fail = [sheet] {
        if (!sheet || sheet->isClosing()) return;
        sheet->autoFillButton->setIsLoading(false);
        sheet->setError(localizable(QStringLiteral("Unable to autofill, please try again or try entering manually")));
    };
    QJsonArray list;
    // Uses the dongle manager only if one exists already; an autofill does not create it. Without
    // one the list stays empty and no request is sent.
    if (auto manager = DongleManager::sharedIfCreated()) {
        for (const ConnectedDevice& device : manager->getConnectedDevices()) {
            // get_if gives null for a device of another kind, and the second test skips an empty
            // headset pointer. With one headset and one other device connected, the list gets a
            // single entry.
            const auto* headset = std::get_if<std::shared_ptr<Headset>>(&device);
            if (!headset || !*headset) continue;
            list.append(QJsonObject{{QStringLiteral("bdAddr"), AccountRules::macAddress((*headset)->bluetoothAddress())},
                                    {QStringLiteral("productType"), AccountRules::productType((*headset)->headsetType())}});
        }
    }
    if (list.isEmpty()) {
        fail();
        return;
    }
    QPointer<AccountViewController> self(this);
    // A product the reply holds that does not decode fails the whole reply: autofill then says
    // it could not fill, as for a failed request.
    Network().route<APIRetStruct<QList<Product>>>(
        Route::deviceInfoList(list),
        [self, sheet, fail](const APIRetStruct<QList<Product>>& reply) {
            // Filling the sheet does not depend on the page: self is needed only further down, to
            // compare with the products already registered.
            if (!sheet || sheet->isClosing()) return;
            sheet->autoFillButton->setIsLoading(false);
            const QList<Product> products = reply.result.value_or(QList<Product>());
            if (products.isEmpty()) {
                fail();
                return;
            }
            QList<std::shared_ptr<Product>> shared;
            shared.reserve(products.size());
            // Products are shared from here on, so what markRegistered() changes is seen in the
            // very objects handed to the sheet. The marking therefore comes before setProducts().
            for (const Product& p : products) shared.append(std::make_shared<Product>(p));
            if (self) AccountRules::markRegistered(shared, self->serialNumbers());
            sheet->setProducts(shared);
        },
        [fail](const NetworkError&) { fail(); });
}

// Sends one request per serial number and acts once, after the last answer. With three numbers and
// one refused, pending goes 3, 2, 1, 0; then the list is reloaded, the tip names the refused
// number and the sheet stays open. If all three succeed, the success tip appears and the sheet
// closes.
void AccountViewController::betchNetworkForRegisterSN(const QStringList& serialNumbers) {
    QPointer<RegisterProductView> sheet(registerProductView);
    struct Batch {
        int pending = 0;
        int sent = 0;
        QString errors;
    };
    // Shared by all the answer handlers, which outlive this call; it is freed with the last
    // handler that holds it.
    auto batch = std::make_shared<Batch>();
    // The batch ends with the last answer (answers never come inside the call that sends), or at
    // once for an empty list; an answer of a session that has ended never comes, nor does the end.
    batch->pending = static_cast<int>(serialNumbers.size());
    batch->sent = static_cast<int>(serialNumbers.size());
    QPointer<AccountViewController> self(this);
    auto end = [self, sheet, batch] {
        if (sheet) sheet->registerButton->setWaiting(false);
        // The list is reloaded even when there are errors, because other numbers of the same batch
        // may have been registered.
        if (self) self->networkForSNList();
        if (!batch->errors.isEmpty()) {
            showTip(batch->errors);
            return;
        }
        // Products registered together are told as one registered alone is.
        if (self && batch->sent > 0) self->showRegisterSucceedTip();
        if (sheet && !sheet->isClosing()) sheet->close();
    };
    auto leave = [batch, end] {
        if (--batch->pending == 0) end();
    };
    if (serialNumbers.isEmpty()) {
        // The end is put on the main queue, so it comes after this call has returned, as with real
        // answers. With nothing sent there is no success tip; the sheet just closes.
        Platform::Dispatch::main().async(end);
        return;
    }
    if (sheet) sheet->registerButton->setWaiting(true);
    for (const QString& sn : serialNumbers) {
        Network().route<APIRetStruct<EmptyEntity>>(
            Route::addSerNum(sn), [leave](const APIRetStruct<EmptyEntity>&) { leave(); },
            [leave, batch, sn](const NetworkError& error) {
                // The error must be added before leave(), because the last leave() runs the end,
                // which reads the collected errors.
                batch->errors += captioned(sn, error.errorDescription());
                leave();
            });
    }
}

// Fetches the help document in the app's current language and opens it in place of an answer on
// the sheet. The button waits meanwhile, and is released on success and failure alike.
void AccountViewController::networkForFindSN(QAbstractButton* button) {
    if (!RefusingButton::startWaiting(button)) return;
    const QPointer<QAbstractButton> waiting(button);
    Network().route<APIRetStruct<HelpDocument>>(
        Route::sysHelp(LanguageType::currentLanguage().value(), 3),
        [waiting](const APIRetStruct<HelpDocument>& reply) {
            RefusingButton::setRefusing(waiting, false);
            if (!reply.result) return;
            const auto url = AccountRules::webUrl(reply.result->url);
            if (!url) return;
            // The added disposition=inline asks the server for a document to be viewed rather than
            // saved.
            AccountRules::openWebUrl(AccountRules::addingQueryItem(*url, QStringLiteral("disposition"), QStringLiteral("inline")));
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

// Asks before deleting. The title speaks of unbinding or deleting depending on the region. Without
// a serial number there is nothing to name or delete, so Confirm just finishes the question.
void AccountViewController::confirmDeleteSN(const std::optional<SerialNumber>& serialNumber) {
    CustomAlertViewController::Content content;
    content.iconName = std::nullopt;
    // The question names the product it deletes, as the list read it.
    content.tips = serialNumber ? std::optional<QString>(RegisterListModel::readingOf(*serialNumber)) : std::nullopt;
    content.title = AccountRules::regionText(QStringLiteral("Are you sure you want to unbind the product?"),
                                             QStringLiteral("Are you sure you want to delete this product?"));
    content.cancelBtnTitle = localizable(QStringLiteral("Cancel"));
    content.conformBtnTitle = localizable(QStringLiteral("Confirm"));
    content.destructive = true;
    // The question stays, Confirm waiting, until the backend has answered.
    content.waitsForAnswer = true;
    QPointer<AccountViewController> self(this);
    // The callback is made before show() returns the alert, so it captures this shared holder,
    // which is filled below. The QPointer inside does not own the alert and becomes null when it
    // is destroyed.
    auto question = std::make_shared<QPointer<CustomAlertViewController>>();
    content.conformBtnCallback = [self, serialNumber, question] {
        if (!serialNumber) {
            if (*question) (*question)->finish(std::nullopt);
            return;
        }
        if (self) self->networkForDeleteSN(*serialNumber, *question);
    };
    *question = CustomAlertViewController::show(TAHelper::getCurrentVC(), content);
    AccountSheets::add(*question);
}

void AccountViewController::networkForDeleteSN(const SerialNumber& serialNumber, const QPointer<CustomAlertViewController>& question) {
    QPointer<AccountViewController> self(this);
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::delSerNum(serialNumber.id),
        [self, question, id = serialNumber.id](const APIRetStruct<EmptyEntity>&) {
            // The record goes from the list before the question closes: the keyboard, back on the
            // list, rests on the record that took its place, never on the deleted one.
            if (self) {
                // Works on a copy and matches by id. If a reload has already dropped the record,
                // the sizes are equal and the rows are not rebuilt for nothing.
                QList<SerialNumber> kept = self->m_serialNumbers;
                kept.removeIf([&id](const SerialNumber& sn) { return sn.id == id; });
                if (kept.size() != self->m_serialNumbers.size()) self->setSerialNumbers(kept);
            }
            if (question) question->finish(std::nullopt);
            // The local removal only bridges the time until this reload, which brings the page in
            // line with the backend's list.
            if (self) self->networkForSNList();
        },
        [question](const NetworkError& error) {
            // The product stays registered: the question, still open, says why.
            if (!question || !question->isVisible()) return;
            const QString reason = error.errorDescription();
            question->finish(reason.isEmpty() ? localizable(QStringLiteral("Submission failed")) : reason);
        });
}

// ---- Feedback ----

void AccountViewController::showFeedbackView() {
    // Open to guests as well, so it tests only for a window, not for a signed-in user.
    QWidget* host = sheetHost();
    if (!host) return;
    auto* form = new FeedbackView;
    feedbackView = form;
    ViewPopup::show(form, host, QSize(406, 477), false);
    // Opened by a signed-in user, it sends as that user: it closes with the account's session.
    if (User::isLogin()) AccountSheets::add(form);
    form->resetState();
    QPointer<AccountViewController> self(this);
    // Stops a feedback still being sent; cancelFeedback() does nothing if none is on its way.
    form->cancelAction = [self] {
        if (self) self->cancelFeedback();
    };
    form->confirmAction = [self](const QString& name, const QString& contact, const QString& content, AccountType accountType,
                                 const QString& productName, const std::optional<QList<QUrl>>& screenshots, bool sendLog) {
        if (!self) return false;
        return self->feedbackConfirmed(name, contact, content, accountType, productName, screenshots, sendLog);
    };
}

bool AccountViewController::feedbackConfirmed(const QString& name, const QString& contact, const QString& content,
                                              AccountType accountType, const QString& productName,
                                              const std::optional<QList<QUrl>>& screenshots, bool sendLog) {
    const auto check = AccountRules::verifyFeedback(name, contact, content, accountType);
    // All three marks are set from the new check on each press, so several faulty fields show
    // together and the mark of a corrected one does not linger.
    if (FeedbackView* form = feedbackView) {
        form->setNameError(check.name);
        form->setContactError(check.contact);
        form->setContentError(check.content);
    }
    // A feedback on its way takes no second press: it would send the uploads and the feedback twice.
    if (check.passed() && !m_feedback) feedBackHandle(name, contact, content, accountType, productName, screenshots, sendLog);
    return false;
}

// Packs the form into one Content, puts up the loading overlay and starts the sending. m_feedback
// holds the running job and also serves as the sign that one is on its way, until the outcome or a
// cancel clears it.
void AccountViewController::feedBackHandle(const QString& name, const QString& contact, const QString& content,
                                           AccountType accountType, const QString& productName,
                                           const std::optional<QList<QUrl>>& screenshots, bool sendLog) {
    FeedbackSending::Content sent{name, contact, content, accountType, productName, {}, sendLog};
    for (const QUrl& url : screenshots.value_or(QList<QUrl>())) sent.screenshots.append(url.toLocalFile());
    if (QWidget* current = TAHelper::getCurrentVC()) CustomLoadingViewController::showLoading(current);
    QPointer<AccountViewController> self(this);
    // The outcome has to come after start() has returned: an earlier one would clear m_feedback
    // before it is assigned, and the setFeedbackSending(true) below would then leave Confirm
    // waiting.
    m_feedback = FeedbackSending::start(std::move(sent), [self](const FeedbackSending::Outcome& outcome) {
        // The overlay is removed before the page is tested, as it does not belong to the page and
        // would otherwise stay up if the page were gone.
        CustomLoadingViewController::hideLoading();
        if (!self) return;
        // Cleared on failure too, so the next press of Confirm can send again. The form stays open
        // with its text in that case.
        self->m_feedback.reset();
        self->setFeedbackSending(false);
        if (!outcome.sent) {
            showTip(outcome.failure);
            return;
        }
        if (FeedbackView* form = self->feedbackView; form && !form->isClosing()) form->close();
        self->showFeedbackSucceedView();
    });
    setFeedbackSending(true);
}

// Does nothing when the form has gone, so callers need not check for it after an answer or a
// cancel.
void AccountViewController::setFeedbackSending(bool sending) {
    // Confirm waits with the form open and the keyboard on it until the feedback is answered.
    if (FeedbackView* form = feedbackView) form->confirmButton->setWaiting(sending);
}

void AccountViewController::cancelFeedback() {
    if (!m_feedback) return;
    // The member is emptied before cancel() runs, so the page already counts as having nothing on
    // its way, while the local pointer keeps the job alive until the call is over.
    const std::shared_ptr<FeedbackSending> sending = std::exchange(m_feedback, nullptr);
    sending->cancel();
    CustomLoadingViewController::hideLoading();
    setFeedbackSending(false);
}

// Closes itself after 3 seconds unless the user has closed it first. It is not added to
// AccountSheets, as guests get this notice too.
void AccountViewController::showFeedbackSucceedView() {
    QWidget* host = sheetHost();
    if (!host) return;
    auto* notice = new FeedbackSucceedView;
    ViewPopup::show(notice, host, QSize(392, 176), false);
    QPointer<FeedbackSucceedView> weak(notice);
    Platform::Dispatch::main().after(std::chrono::milliseconds(3000), [weak] {
        if (weak && !weak->isClosing()) weak->close();
    });
}
