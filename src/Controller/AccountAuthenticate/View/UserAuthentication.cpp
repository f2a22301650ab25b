#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include "Extensions/LocalizedKey.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/Model/SignInRecords.h"
#include "Controller/AccountAuthenticate/Model/StringValidation.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Components/ClickableTextView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewControllerPopup.h"
#include "Network/NetworkManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UrlOpener.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/View/MaskView.h"
#include "common/View/SheetKeys.h"

#include <QFontMetrics>
#include <QIcon>
#include <algorithm>
#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr int kColumnWidth = 360;
constexpr int kColumnTop = 227;
// The space below the column's last row.
constexpr int kColumnFoot = 40;

// Places the frame again whenever the screen changes size.
class FrameLayouter : public QObject {
public:
    FrameLayouter(QWidget* host, std::function<void()> relayout) : QObject(host), m_relayout(std::move(relayout)) {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) m_relayout();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_relayout;
};

const char* const kSignInScreen = "signInScreen";
const char* const kCoveredBy = "signInCoveredBy";

bool isCovered(const QWidget* screen) { return screen->property(kCoveredBy).toInt() > 0; }

// A sign-in screen another one was presented over: it stays on screen behind, dimmed, but a screen
// reader neither reads nor reaches it (not showing, nothing inside) until the one over it ends.
class CoveredScreenAccessible : public QAccessibleWidget {
public:
    CoveredScreenAccessible(QWidget* screen, QLabel* title) : QAccessibleWidget(screen, QAccessible::Dialog), m_title(title) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.offscreen = true;
        s.focusable = false;
        s.focused = false;
        s.active = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && m_title) return ViewAccessibility::readAsOneLine(m_title->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {}; }

private:
    QPointer<QLabel> m_title;
};

QAccessibleInterface* coveredScreenAccessible(const QString&, QObject* object) {
    auto* screen = qobject_cast<QWidget*>(object);
    if (!screen || !isCovered(screen)) return nullptr;
    return new CoveredScreenAccessible(screen, screen->property(kSignInScreen).value<QPointer<QLabel>>());
}

// Covers or uncovers `screen` for screen readers: the interface made before gives way to the one
// that fits, and they hear that it stopped or started showing.
void setCovered(QWidget* screen, bool covered) {
    const int before = screen->property(kCoveredBy).toInt();
    const int now = std::max(0, before + (covered ? 1 : -1));
    screen->setProperty(kCoveredBy, now);
    if ((before > 0) == (now > 0)) return;
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(screen)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    QAccessibleEvent event(screen, now > 0 ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

int labelHeight(QLabel* label, int width) {
    const int h = label->heightForWidth(width);
    if (!label->text().isEmpty() && h > 0) return h;
    // An empty line keeps the height of one line of its font, so the title does not jump.
    return QFontMetrics(label->font()).height();
}
} // namespace

const QString& AuthNotificationName::notificationPrefix() {
    static const QString prefix = QStringLiteral("TARVO_");
    return prefix;
}

const QString& AuthNotificationName::authSucceed() {
    static const QString name = notificationPrefix() + QStringLiteral("UserAuthenticationSucceed");
    return name;
}

UserAuthentication::UserAuthentication(QWidget* self)
    : m_self(self),
      m_contentView(new QWidget(self)),
      m_closeButton(new QPushButton(self)),
      m_titleLabel(new QLabel(self)),
      m_errorTipLabel(new QLabel(self)) {
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    SheetKeys::setCancelButton(m_closeButton);
    LocalizedKey::setAccessibleNameLocalizedKey(m_closeButton, QStringLiteral("Close"));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_errorTipLabel->setObjectName(QStringLiteral("errorTipLabel"));
    m_titleLabel->setWordWrap(true);
    // Every sign-in screen is named by its title, whatever else it shows above its column.
    ViewAccessibility::setTitleLabel(self, m_titleLabel);
    // Asked before the interface given above, so a covered screen reads as covered.
    static const bool coveredFactory = [] {
        QAccessible::installFactory(coveredScreenAccessible);
        return true;
    }();
    (void)coveredFactory;
    self->setProperty(kSignInScreen, QVariant::fromValue(QPointer<QLabel>(m_titleLabel)));
    m_errorTipLabel->setWordWrap(true);
    // The error under the title reads as an alert, which screen readers speak when it shows.
    ViewAccessibility::setRole(m_errorTipLabel, QAccessible::AlertMessage);
    m_errorTipLabel->hide();
    // The screens centre their column on their width, so they narrow to a narrow window; their
    // column stands at their top, so they shorten to a low window down to the column's foot.
    ViewControllerPopup::fitsTheWindow(self, Qt::Horizontal | Qt::Vertical);
}

UserAuthentication::~UserAuthentication() = default;

void UserAuthentication::assemblingAuthDefaultViews() {
    m_closeButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("clostIcon"), QSize(32, 32))));
    m_closeButton->setIconSize(QSize(32, 32));
    m_closeButton->setFlat(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));

    m_errorTipLabel->setAlignment(Qt::AlignCenter);
    m_errorTipLabel->setFont(NSFont::font(QStringLiteral("Callout-Bold"), 12).value_or(m_errorTipLabel->font()));
    QPalette errorPalette = m_errorTipLabel->palette();
    errorPalette.setColor(QPalette::WindowText, NSColor::_FF3D3D());
    m_errorTipLabel->setPalette(errorPalette);

    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(NSFont::systemFont(26));
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_titleLabel->setPalette(titlePalette);

    if (!m_layouter) m_layouter = new FrameLayouter(m_self, [this]() { layoutAuthDefaultViews(); });
    layoutAuthDefaultViews();
}

void UserAuthentication::layoutAuthDefaultViews() {
    const int w = m_self->width();
    const int h = m_self->height();
    m_closeButton->setGeometry(w - 64 - 32, 72, 32, 32);
    m_contentView->setGeometry((w - kColumnWidth) / 2, kColumnTop, kColumnWidth, std::max(0, h - kColumnTop));
    // The error line and the title stand above the column and grow upwards when they wrap.
    const int errorHeight = labelHeight(m_errorTipLabel, kColumnWidth);
    const int errorTop = kColumnTop - 21 - errorHeight;
    m_errorTipLabel->setGeometry((w - kColumnWidth) / 2, errorTop, kColumnWidth, errorHeight);
    const int titleWidth = std::max(kColumnWidth, w - 2 * 140);
    const int titleHeight = labelHeight(m_titleLabel, titleWidth);
    m_titleLabel->setGeometry((w - titleWidth) / 2, errorTop - 14 - titleHeight, titleWidth, titleHeight);
    ViewControllerPopup::setLeastHeight(m_self, kColumnTop + m_contentView->childrenRect().bottom() + 1 + kColumnFoot);
}

void UserAuthentication::setTitleText(const QString& text) {
    m_titleLabel->setText(text);
    layoutAuthDefaultViews();
}

void UserAuthentication::showError(const std::optional<UserAuthenticationError>& error) {
    m_authError = error;
    if (!error) {
        m_errorTipLabel->hide();
        return;
    }
    showErrorTip(error->description());
}

void UserAuthentication::showErrorTip(const QString& text) {
    // The error is read out where it appears, wherever the keyboard is, each time it is given.
    ViewAccessibility::showAlertText(m_errorTipLabel, text, true);
    layoutAuthDefaultViews();
}

bool UserAuthentication::accountValidation(int accountType, const QString& account) {
    if (accountType == 1) {
        if (isValidPhone(account)) return true;
        showError(UserAuthenticationError::Case::phoneError);
        return false;
    }
    if (isValidEmail(account)) return true;
    showError(UserAuthenticationError::Case::emailError);
    return false;
}

int UserAuthentication::accountTypeOfSelectedRegion() {
    const std::optional<OVRegionModel> region = GlobalVar::shareInstance().selectedRegion();
    return region && region->value == QLatin1String("86") ? 1 : 2;
}

UserAuthentication::RegionFields UserAuthentication::selectedRegionFields() {
    const std::optional<OVRegionModel> region = GlobalVar::shareInstance().selectedRegion();
    if (!region) return {};
    return {region->value, region->name};
}

std::function<void(QWidget*, std::function<void()>)>& UserAuthentication::regionChooser() {
    static std::function<void(QWidget*, std::function<void()>)> chooser;
    return chooser;
}

void UserAuthentication::openArticle(QWidget* screen, ClickableTextView* text, const QString& link, const QString& type) {
    QAbstractButton* stop = nullptr;
    for (QAbstractButton* s : text ? text->linkStops() : QList<QAbstractButton*>()) {
        if (s->text() == link) stop = s;
    }
    if (!RefusingButton::startWaiting(stop)) return;
    const QPointer<QAbstractButton> waiting(stop);
    QPointer<QWidget> weak(screen);
    Network().route<APIRetStruct<SysArticle>>(
        Route::sysArticle(LanguageType::currentLanguage().value(), type),
        [weak, waiting](const APIRetStruct<SysArticle>& reply) {
            RefusingButton::setRefusing(waiting, false);
            if (!weak || !reply.result) return;
            // Only web pages: the address comes from the network and is handed to the desktop.
            Platform::UrlOpener::openWebUrl(QUrl(reply.result->url, QUrl::StrictMode));
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

QWidget* UserAuthentication::presenterOf(const QWidget* screen) {
    if (!screen) return nullptr;
    if (QWidget* presenter = ViewControllerPopup::presenterOf(screen)) return presenter;
    return screen->parentWidget();
}

bool UserAuthentication::presentOver(QWidget* presenter, QWidget* screen) {
    if (!presenter || !ViewControllerPopup::presentAsPopupViewController(presenter, screen)) {
        screen->deleteLater();
        return false;
    }
    // The sign-in screens shown over the same host before this one stay behind it, covered, until
    // it ends.
    for (QWidget* other : presenter->findChildren<QWidget*>()) {
        if (other == screen || !other->property(kSignInScreen).isValid() || !other->isVisible()) continue;
        setCovered(other, true);
        QPointer<QWidget> covered(other);
        QObject::connect(screen, &QObject::destroyed, other, [covered] {
            if (covered) setCovered(covered, false);
        });
    }
    return true;
}

void UserAuthentication::closeAuthPopup() {
    if (m_closed) return;
    m_closed = true;
    ViewControllerPopup::dismissPopupViewController(m_self);
}

void UserAuthentication::observeAuthenticationSucceed() {
    QPointer<QWidget> weak(m_self);
    Platform::NotificationCenter::defaultCenter().addObserver(
        AuthNotificationName::authSucceed(), m_self,
        [this, weak](const Platform::Notification&) {
            if (weak) closeAuthPopup();
        },
        Platform::NotificationCenter::Queue::Main);
}

bool UserAuthentication::completeAuthentication(const APIRetStruct<User>& reply, CountdownService* timer) {
    if (m_closed) return false;
    if (!reply.result || !reply.result->token || reply.result->token->isEmpty()) {
        // Without an access token nobody is signed in, whatever the envelope says; the user is told
        // in words of the application's language.
        showError(UserAuthenticationError::serverError(localizable(QStringLiteral("The sign-in could not be completed. Please try again."))));
        return false;
    }
    QString keyringText;
    if (!UserStore::completeSignIn(*reply.result, &keyringText)) {
        showError(UserAuthenticationError::serverError(keyringText));
        return false;
    }
    Platform::NotificationCenter::defaultCenter().post(AuthNotificationName::authSucceed());
    if (timer) timer->stop();
    closeAuthPopup();
    return true;
}

QString UserAuthentication::failureText(const NetworkError& error) { return error.errorDescription(); }

bool UserAuthentication::accountCheckSaysExists(const NetworkError& error) {
    return error.isServerError() && error.serverReason().kind() == NetworkError::ServerErrorReason::Kind::responseError;
}

QString UserAuthentication::networkErrorText() {
    return NetworkError::serverError(NetworkError::ServerErrorReason::noNetworkError()).errorDescription();
}
