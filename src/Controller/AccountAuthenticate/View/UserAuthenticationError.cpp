/*
 * Turns the kind of error held in m_case into the text for the error line. The backend's own text
 * comes back untouched, while the fixed messages go through localizable() at each call, so a
 * description asked for after a language change is looked up again.
 */
#include "Controller/AccountAuthenticate/View/UserAuthenticationError.h"

#include "Extensions/StringLocalizable.h"

QString UserAuthenticationError::description() const {
    switch (m_case) {
    case Case::serverError: return m_text;
    case Case::phoneError: return localizable(QStringLiteral("Incorrect phone number format"));
    case Case::emailError: return localizable(QStringLiteral("Incorrect email format"));
    case Case::agreementError:
        return localizable(QStringLiteral("Please read and agree to the Tarvo privacy policy and user agreement."));
    case Case::accountAndPasswordError:
        return localizable(QStringLiteral("After 5 consecutive failed attempts, the account will be locked for 15 minutes."));
    case Case::accountLockError:
        return localizable(QStringLiteral("This account will be locked for 15 minutes. Please try again later."));
    case Case::codeError: return localizable(QStringLiteral("Incorrect or invalid verification code. Please re-enter."));
    case Case::alreadyRegisteredError: return localizable(QStringLiteral("This phone number has already been registered."));
    case Case::passwordFormatError:
        return localizable(QStringLiteral(
            "For maximum account security, your password should contain 8-20 characters, including both letters and numbers."));
    case Case::passwordNotMatch: return localizable(QStringLiteral("Passwords do not match."));
    }
    // Each enumerator above returns, so only a value outside the enum gets here and yields an
    // empty text. Leaving out a default case lets the compiler warn when a new enumerator has no
    // message.
    return {};
}
