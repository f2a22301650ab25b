/*
 * Pins down which strings the two free functions isValidEmail and isValidPhone accept, mostly with
 * inputs that sit just on either side of a length limit or break a single rule.
 */
#include "Controller/AccountAuthenticate/Model/StringValidation.h"

#include <gtest/gtest.h>

TEST(StringValidation, Email) {
    EXPECT_TRUE(isValidEmail(QStringLiteral("a@b.cc")));
    EXPECT_TRUE(isValidEmail(QStringLiteral("first.last+tag@mail.example.org")));
    EXPECT_FALSE(isValidEmail(QStringLiteral("a@b.c")));        // one-letter top-level part
    EXPECT_FALSE(isValidEmail(QStringLiteral("a b@x.com")));    // blank in the local part
    EXPECT_FALSE(isValidEmail(QStringLiteral("no-at.com")));
    EXPECT_FALSE(isValidEmail(QString()));
    const QString local64 = QString(64 - 7, QLatin1Char('a')) + QStringLiteral("@x.com"); // 63 characters
    EXPECT_TRUE(isValidEmail(local64 + QStringLiteral("m").left(0)));
    // The limit covers the whole address, not just the part before the at sign: 58 letters plus
    // the 6 characters of "@x.com" make 64, the longest length accepted.
    const QString exactly64 = QString(58, QLatin1Char('a')) + QStringLiteral("@x.com");
    ASSERT_EQ(exactly64.size(), 64);
    EXPECT_TRUE(isValidEmail(exactly64));
    const QString sixtyFive = QString(59, QLatin1Char('a')) + QStringLiteral("@x.com");
    ASSERT_EQ(sixtyFive.size(), 65);
    EXPECT_FALSE(isValidEmail(sixtyFive)); // the pattern would match; the length rule refuses it
}

TEST(StringValidation, Phone) {
    EXPECT_TRUE(isValidPhone(QStringLiteral("13800000000")));
    EXPECT_FALSE(isValidPhone(QStringLiteral("1380000000")));
    EXPECT_FALSE(isValidPhone(QStringLiteral("138000000000")));
    // This input and the next are eleven characters long, so a length check alone would let them
    // through; the plus sign and the blank must cause the refusal.
    EXPECT_FALSE(isValidPhone(QStringLiteral("+8613800000")));
    EXPECT_FALSE(isValidPhone(QStringLiteral("138 0000000")));
    EXPECT_FALSE(isValidPhone(QStringLiteral("１３８０００００００"))); // eleven full-width digits
}
