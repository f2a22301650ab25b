/*
 * Checks how NetworkError values turn into display text and when two of them compare equal, using
 * values built through its serverError and innerError factories.
 */
#include "Network/NetworkError.h"

#include <gtest/gtest.h>

namespace {
// Expected for both noNetworkError and methodError, which share one text.
const QString kNetworkText = QStringLiteral("A network error occurred. Please check the network status and try again.");
using Inner = NetworkError::InnerErrorReason;
using Server = NetworkError::ServerErrorReason;
} // namespace

TEST(NetworkError, TextsForTheScreens) {
    struct Case {
        NetworkError error;
        QString text;
    };
    // A backend message comes through alone, without its code: 20001 with "Account locked" gives
    // "Account locked". A missing message gives empty text, not the network text; QString's ==
    // treats null and empty alike.
    const Case cases[] = {
        {NetworkError::serverError(Server::responseError(20001, QStringLiteral("Account locked"))), QStringLiteral("Account locked")},
        {NetworkError::serverError(Server::responseError(20001, QString())), QString()},
        {NetworkError::serverError(Server::noNetworkError()), kNetworkText},
        {NetworkError::innerError(Inner::oauthExpireOrInvalid), QStringLiteral("Oauth expire or invalid")},
        {NetworkError::innerError(Inner::otherError), QStringLiteral("other error")},
        {NetworkError::innerError(Inner::dataIsEmpty), QStringLiteral("dara is empty")},
        {NetworkError::innerError(Inner::methodError), kNetworkText},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);
}

TEST(NetworkError, Equality) {
    EXPECT_EQ(NetworkError::innerError(Inner::otherError), NetworkError::innerError(Inner::otherError));
    EXPECT_FALSE(NetworkError::innerError(Inner::otherError) == NetworkError::innerError(Inner::methodError));
    EXPECT_EQ(NetworkError::serverError(Server::responseError(1, QStringLiteral("a"))),
              NetworkError::serverError(Server::responseError(1, QStringLiteral("a"))));
    // Only the codes differ, 1 against 2, so comparing messages alone would fail here.
    EXPECT_FALSE(NetworkError::serverError(Server::responseError(1, QStringLiteral("a"))) ==
                 NetworkError::serverError(Server::responseError(2, QStringLiteral("a"))));
    // Both describe themselves with kNetworkText, so equality cannot rest on the description.
    EXPECT_FALSE(NetworkError::serverError(Server::noNetworkError()) == NetworkError::innerError(Inner::methodError));
}
