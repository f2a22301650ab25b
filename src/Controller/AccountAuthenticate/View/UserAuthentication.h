#pragma once
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/View/UserAuthenticationError.h"
#include "Network/APIRetStruct.h"
#include "Network/NetworkError.h"

#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QObject;
class QPushButton;
class QWidget;
class CountdownService;
class ClickableTextView;

// Notification names of the sign-in screens.
struct AuthNotificationName {
    // The prefix of the application's own notification names.
    static const QString& notificationPrefix();
    // "TARVO_UserAuthenticationSucceed": a sign-in or registration succeeded; posted with no object.
    static const QString& authSucceed();
};

// The frame every sign-in popup shares: the close button, the title, the one error line and the
// 360-point content column below them, the account check, the success sequence and the closing of
// the popup. A screen derives from QWidget and from this, passing itself.
class UserAuthentication {
public:
    virtual ~UserAuthentication();
    UserAuthentication(const UserAuthentication&) = delete;
    UserAuthentication& operator=(const UserAuthentication&) = delete;

    QWidget* contentView() const { return m_contentView; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* errorTipLabel() const { return m_errorTipLabel; }
    const std::optional<UserAuthenticationError>& authError() const { return m_authError; }

    // Builds and places the four frame views on the screen (no action on the close button).
    void assemblingAuthDefaultViews();
    // Sets `authError`; shows its text on the error line, or hides the line when there is none.
    void showError(const std::optional<UserAuthenticationError>& error);
    // Shows `text` as the screen's error without making it the error the screen holds.
    void showErrorTip(const QString& text);
    // Phone account (type 1): exactly 11 ASCII digits; any other type: an e-mail address. On false
    // the matching error is shown.
    bool accountValidation(int accountType, const QString& account);

    // The account type of the selected region: 1 for the region "86", 2 for any other or none.
    static int accountTypeOfSelectedRegion();
    // The selected region's value and name for a sign-in request; both absent without a region.
    struct RegionFields {
        std::optional<QString> regionId;
        std::optional<QString> regionName;
    };
    static RegionFields selectedRegionFields();
    // Presents the region chooser over `presenter`; `confirm` runs once a region was chosen and
    // stored. The application shell installs it; without it the region button does nothing.
    static std::function<void(QWidget* presenter, std::function<void()> confirm)>& regionChooser();
    // Opens the backend's privacy policy ("2") or user agreement ("1") in the user's browser, in
    // the application's language, one request at a time for the link `link` of `text` that asked.
    // Failures and unusable answers are silent.
    static void openArticle(QWidget* screen, ClickableTextView* text, const QString& link, const QString& type);
    // The controller a popup was presented over (its mask's host), or none.
    static QWidget* presenterOf(const QWidget* screen);
    // Presents `screen` over `presenter` without a size; a screen that could not be presented
    // (one of its class is already up) is deleted. Returns whether it was presented.
    static bool presentOver(QWidget* presenter, QWidget* screen);

protected:
    explicit UserAuthentication(QWidget* self);

    void setAuthError(const std::optional<UserAuthenticationError>& error) { m_authError = error; }
    void setTitleText(const QString& text);
    // Places the frame views again (after a text of the title or error line changed).
    void layoutAuthDefaultViews();

    // Removes the popup: its dimming mask, its view and the controller. Idempotent.
    void closeAuthPopup();
    // True once the popup was closed: answers that arrive later change nothing.
    bool isAuthClosed() const { return m_closed; }
    // Closes this popup when any sign-in or registration succeeds.
    void observeAuthenticationSucceed();

    // The success sequence of a sign-in or registration reply. A reply without a user record or
    // without an access token is a failure, as is a keyring that cannot keep the token: the error
    // line says so, nothing is stored and nothing is posted. Otherwise the token and the record are
    // stored, "TARVO_UserAuthenticationSucceed" is posted, `timer` (when given) is stopped and the
    // popup closes. Returns whether the user is signed in.
    bool completeAuthentication(const APIRetStruct<User>& reply, CountdownService* timer);

    // The text of a failed request as the error line shows it (empty when it has none).
    static QString failureText(const NetworkError& error);
    // An account check answers "exists" only with a backend refusal (a non-zero code); anything
    // else (no network, a transport failure, an unreadable reply) leaves the question open.
    static bool accountCheckSaysExists(const NetworkError& error);
    // What the screens show when an account check could not be answered.
    static QString networkErrorText();

private:
    QWidget* m_self;
    QWidget* m_contentView;
    QPushButton* m_closeButton;
    QLabel* m_titleLabel;
    QLabel* m_errorTipLabel;
    std::optional<UserAuthenticationError> m_authError;
    QObject* m_layouter = nullptr;
    bool m_closed = false;
};
