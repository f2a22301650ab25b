#include "Controller/Account/View/RegisterNoCellView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/NotificationCenter.h"
#include "common/GlobalVar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

RegisterNoCellView::RegisterNoCellView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterNoCellView"));
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    contentLabel = AccountStyle::label(QString(), NSColor::_BABABA(), 12, this);
    registerButton = new QPushButton(this);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    row->addWidget(contentLabel);
    row->addStretch(1);
    row->addWidget(registerButton);
    connect(registerButton, &QPushButton::clicked, this, [this] { registerButtonTapped(); });
    refreshTexts();
    registerButton->setVisible(User::isLogin());
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegionDidChangeNotification), this,
        [this](const Platform::Notification& n) {
            if (n.userInfo.value(QStringLiteral("selectedRegion")).metaType() == QMetaType::fromType<OVRegionModel>()) refreshTexts();
        },
        Platform::NotificationCenter::Queue::Main);
    addLanguageChangeHandler(this);
}

QString RegisterNoCellView::contentLabelText() {
    if (User::isLogin()) return localizable(QStringLiteral("None"));
    return AccountRules::regionText(QStringLiteral("Log in to bind Products"), QStringLiteral("Log in to register products"));
}

QString RegisterNoCellView::registerButtonTitle() {
    return AccountRules::regionText(QStringLiteral("Bind new product"), QStringLiteral("Register new product"));
}

void RegisterNoCellView::setIsLogin(bool isLogin) {
    m_isLogin = isLogin;
    showContent();
    registerButton->setVisible(User::isLogin());
    refreshKeyboardStop();
}

void RegisterNoCellView::setListKnown(bool known) {
    if (m_listKnown == known) return;
    m_listKnown = known;
    showContent();
}

// Signed in, an empty list is said only once the backend has said so; until then the row shows
// (and a screen reader reads) no text.
void RegisterNoCellView::showContent() {
    const bool unknown = User::isLogin() && !m_listKnown;
    contentLabel->setText(unknown ? QString() : contentLabelText());
    contentLabel->setVisible(!unknown);
}

void RegisterNoCellView::refreshTexts() {
    showContent();
    AccountStyle::styleLink(registerButton, registerButtonTitle());
    refreshKeyboardStop();
}

// Signed out, the row itself is the way to sign in: a Tab stop read as a button named by its text.
// Signed in, its link is the stop and the row is plain.
void RegisterNoCellView::refreshKeyboardStop() {
    const bool guest = !User::isLogin();
    setFocusPolicy(guest ? Qt::StrongFocus : Qt::NoFocus);
    ViewAccessibility::setRole(this, guest ? QAccessible::Button : QAccessible::Grouping);
    setAccessibleName(guest ? contentLabel->text() : QString());
    // Read as the row's name while the row is the stop, the text is not read again on its own.
    ViewAccessibility::setLeftOut(contentLabel, guest);
}

void RegisterNoCellView::registerButtonTapped() {
    if (registerAction) registerAction();
}

void RegisterNoCellView::contentLabelTapped() {
    if (User::isLogin()) {
        if (registerAction) registerAction();
    } else if (loginAction) {
        loginAction();
    }
}

void RegisterNoCellView::languageChanged(const LanguageType&) { refreshTexts(); }

void RegisterNoCellView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && focusPolicy() != Qt::NoFocus) {
        contentLabelTapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterNoCellView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) contentLabelTapped();
}
