#pragma once
#include <QString>

// What a sign-in screen shows on its error line: the backend's (or the network's) own text, or one
// of the screens' fixed messages.
class UserAuthenticationError {
public:
    enum class Case {
        serverError,
        phoneError,
        emailError,
        agreementError,
        accountAndPasswordError,
        accountLockError,
        codeError,
        alreadyRegisteredError,
        passwordFormatError,
        passwordNotMatch,
    };

    UserAuthenticationError(Case c) : m_case(c) {} // NOLINT: a plain case converts implicitly
    static UserAuthenticationError serverError(QString text) { return UserAuthenticationError(Case::serverError, std::move(text)); }

    Case kind() const { return m_case; }
    // The carried text for `serverError` (shown as it is), the translated message otherwise.
    QString description() const;
    bool operator==(const UserAuthenticationError& other) const {
        return m_case == other.m_case && (m_case != Case::serverError || m_text == other.m_text);
    }

private:
    UserAuthenticationError(Case c, QString text) : m_case(c), m_text(std::move(text)) {}
    Case m_case;
    QString m_text;
};
