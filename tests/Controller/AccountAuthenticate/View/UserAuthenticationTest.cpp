/*
 * Checks the sign-in rules that need no server: which accounts, passwords and verification codes
 * are accepted, which sentence an error shows, and where the error line stands. The input tables
 * run their rows through one assertion block, with SCOPED_TRACE naming the input of a failing row.
 * Account validation and the error line are tried on a bare Frame, where a failed validation both
 * sets authError() and shows its text in errorTipLabel(). The password and code rules are static
 * calls on RegisterViewController and need no widget.
 */
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// The frame alone, on a plain popup-sized screen.
class Frame : public QWidget, public UserAuthentication {
public:
    // QWidget stands first among the bases, so it is already constructed when UserAuthentication
    // receives this. Swapping the bases would hand over a widget that does not exist yet.
    Frame() : UserAuthentication(this) {
        // The geometry expected in ErrorLineShowsAndHides is worked out from this size, so the two
        // change together.
        resize(912, 696);
        assemblingAuthDefaultViews();
    }
};

using ErrorCase = UserAuthenticationError::Case;
} // namespace

TEST(UserAuthentication, AccountValidationByAccountType) {
    struct Case {
        int accountType;
        QString account;
        bool valid;
    };
    // "@example.com" has 12 characters, so 52 letters before it make 64 and one more makes 65. The
    // limit therefore counts the whole address, not the part before the sign.
    const QString local52(52, QLatin1Char('a'));
    const Case cases[] = {
        {1, QStringLiteral("13800138000"), true},
        {1, QStringLiteral("1380013800"), false},          // 10 digits
        {1, QStringLiteral("138001380001"), false},        // 12 digits
        {1, QStringLiteral("1380013 800"), false},         // a space
        {1, QStringLiteral("1380013a800"), false},         // a letter
        {1, QStringLiteral("١٣٨٠٠١٣٨٠٠٠"), false},        // Arabic-Indic digits
        {1, QStringLiteral("１３８００１３８０００"), false},  // full-width digits
        {1, QStringLiteral("ada@example.com"), false},
        {2, QStringLiteral("ada@example.com"), true},
        {2, QStringLiteral("a.b_c%d+e-f@mail-1.example.co"), true},
        {2, local52 + QStringLiteral("@example.com"), true},   // 64 characters
        {2, local52 + QStringLiteral("a@example.com"), false}, // 65 characters
        {2, QStringLiteral("ada@example.c"), false},
        {2, QStringLiteral("ada@example.io"), true},
        {2, QStringLiteral("ada.example.com"), false},
        {2, QStringLiteral("ada@exa mple.com"), false},
        {2, QStringLiteral(""), false},
        {0, QStringLiteral("ada@example.com"), true},  // no region: e-mail accounts
        {0, QStringLiteral("13800138000"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        // A new frame for each row keeps the error of an invalid row from reaching the next one.
        Frame frame;
        EXPECT_EQ(frame.accountValidation(c.accountType, c.account), c.valid);
        if (c.valid) {
            EXPECT_FALSE(frame.authError());
            // The frame is not shown in this test, so isVisible() would be false for its children
            // in any case. isHidden() reads the label's own state.
            EXPECT_TRUE(frame.errorTipLabel()->isHidden());
        } else {
            // The next line dereferences the optional, so a missing error has to end the test
            // here.
            ASSERT_TRUE(frame.authError());
            // Account type 0 is held to the e-mail rule: a plain phone number with type 0 expects
            // emailError.
            EXPECT_EQ(*frame.authError(), c.accountType == 1 ? ErrorCase::phoneError : ErrorCase::emailError);
            EXPECT_FALSE(frame.errorTipLabel()->isHidden());
            EXPECT_EQ(frame.errorTipLabel()->text(), c.accountType == 1 ? QStringLiteral("Incorrect phone number format")
                                                                          : QStringLiteral("Incorrect email format"));
        }
    }
}

TEST(UserAuthentication, PasswordRule) {
    struct Case {
        QString password;
        bool valid;
    };
    // Accepted are 8 to 20 ASCII letters and digits with at least one of each. "pässwörd1" has
    // nine characters and a digit, so its two accented letters alone make it fail.
    const Case cases[] = {
        {QStringLiteral("abc12345"), true},
        {QStringLiteral("ABCDEFG1"), true},
        {QStringLiteral("a1234567890123456789"), true},   // 20
        {QStringLiteral("a12345678901234567890"), false}, // 21
        {QStringLiteral("abc1234"), false},               // 7
        {QStringLiteral("abcdefgh"), false},              // no digit
        {QStringLiteral("12345678"), false},              // no letter
        {QStringLiteral("abcd 1234"), false},
        {QStringLiteral("abcd_1234"), false},
        {QStringLiteral("pässwörd1"), false},
        {QStringLiteral("abcd١٢٣٤"), false}, // other numerals are no digits here
        {QStringLiteral("abcd１２３４"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(RegisterViewController::isValidPassword(c.password), c.valid);
    }
}

TEST(UserAuthentication, CodeFilterKeepsSixAsciiDigits) {
    struct Case {
        QString typed;
        QString kept;
    };
    // Filtering comes before cutting: "12a34b56789" gives 123456789 and then 123456, while cutting
    // to six first would leave 1234. Digits of other scripts are dropped, not converted.
    const Case cases[] = {
        {QStringLiteral("123456"), QStringLiteral("123456")},
        {QStringLiteral("12a34b56789"), QStringLiteral("123456")},
        {QStringLiteral("1234567"), QStringLiteral("123456")},
        {QStringLiteral("١٢٣٤"), QString()},
        {QStringLiteral("１２３"), QString()},
        {QStringLiteral("12３4٥56"), QStringLiteral("12456")},
        {QStringLiteral("Ⅻ²½"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // QString compares null and empty as equal, so a row with QString() means that no
        // character was kept.
        EXPECT_EQ(RegisterViewController::limitCode(c.typed), c.kept);
    }
}

TEST(UserAuthentication, ErrorTextsAndEquality) {
    struct Case {
        UserAuthenticationError error;
        QString text;
    };
    // Rows that name a bare case rely on its conversion to UserAuthenticationError. The server
    // error carries its own text, which has to come back unchanged.
    const Case cases[] = {
        {UserAuthenticationError::serverError(QStringLiteral("Backend says no")), QStringLiteral("Backend says no")},
        {ErrorCase::phoneError, QStringLiteral("Incorrect phone number format")},
        {ErrorCase::emailError, QStringLiteral("Incorrect email format")},
        {ErrorCase::agreementError, QStringLiteral("Please read and agree to the Tarvo privacy policy and user agreement.")},
        {ErrorCase::accountAndPasswordError, QStringLiteral("After 5 consecutive failed attempts, the account will be locked for 15 minutes.")},
        {ErrorCase::accountLockError, QStringLiteral("This account will be locked for 15 minutes. Please try again later.")},
        {ErrorCase::codeError, QStringLiteral("Incorrect or invalid verification code. Please re-enter.")},
        {ErrorCase::alreadyRegisteredError, QStringLiteral("This phone number has already been registered.")},
        {ErrorCase::passwordFormatError,
         QStringLiteral("For maximum account security, your password should contain 8-20 characters, including both letters and numbers.")},
        {ErrorCase::passwordNotMatch, QStringLiteral("Passwords do not match.")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.description(), c.text);
    // Two server errors are equal when their texts are equal, so the comparison has to look past
    // the kind of error.
    EXPECT_EQ(UserAuthenticationError::serverError(QStringLiteral("a")), UserAuthenticationError::serverError(QStringLiteral("a")));
    EXPECT_FALSE(UserAuthenticationError::serverError(QStringLiteral("a")) == UserAuthenticationError::serverError(QStringLiteral("b")));
    EXPECT_FALSE(UserAuthenticationError(ErrorCase::phoneError) == UserAuthenticationError(ErrorCase::emailError));
}

TEST(UserAuthentication, ErrorLineShowsAndHides) {
    Frame frame;
    frame.show();
    frame.showError(UserAuthenticationError::serverError(QString()));
    EXPECT_FALSE(frame.errorTipLabel()->isHidden()); // an empty server text still shows the line
    EXPECT_TRUE(frame.errorTipLabel()->text().isEmpty());
    frame.showError(ErrorCase::passwordNotMatch);
    EXPECT_EQ(frame.errorTipLabel()->text(), QStringLiteral("Passwords do not match."));
    // The title stands above the error line, the error line above the content column.
    EXPECT_LT(frame.titleLabel()->geometry().bottom(), frame.errorTipLabel()->geometry().top());
    // QRect::bottom() is the last row inside the label, so adding 1 gives the first row below it;
    // the gap to the content is 21 pixels.
    EXPECT_EQ(frame.errorTipLabel()->geometry().bottom() + 1 + 21, frame.contentView()->geometry().top());
    // The column is centred, (912 - 360) / 2 = 276 from the left, and reaches the frame's lower
    // edge: 227 + 469 = 696.
    EXPECT_EQ(frame.contentView()->geometry(), QRect((912 - 360) / 2, 227, 360, 696 - 227));
    // Passing no error both hides the line and clears the stored error.
    frame.showError(std::nullopt);
    EXPECT_TRUE(frame.errorTipLabel()->isHidden());
    EXPECT_FALSE(frame.authError());
}

TEST(UserAuthentication, NotificationName) {
    EXPECT_EQ(AuthNotificationName::notificationPrefix(), QStringLiteral("TARVO_"));
    EXPECT_EQ(AuthNotificationName::authSucceed(), QStringLiteral("TARVO_UserAuthenticationSucceed"));
}
