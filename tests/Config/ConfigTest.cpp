/*
 * Turns raw configuration text into a release mode and a server type and checks the result, from
 * tables of input and expected value. Both parsers answer for any text: one they do not recognise,
 * an empty string or a missing value gives the fallback, debug for the mode and dev for the
 * server. The raw lookup differs, giving nothing for an unknown text. The last test ties the
 * build's own readers to the same parsers.
 */
#include "Config/Config.h"

#include <gtest/gtest.h>

TEST(Config, ReleaseModeParsing) {
    struct Row {
        std::optional<QString> value;
        ReleaseMode expected;
    };
    // The match is exact: a capital letter or a leading space is enough to end at debug.
    const Row rows[] = {
        {QStringLiteral("release"), ReleaseMode::release},
        {QStringLiteral("test"), ReleaseMode::test},
        {QStringLiteral("debug"), ReleaseMode::debug},
        {QStringLiteral("Release"), ReleaseMode::debug},
        {QStringLiteral(" release"), ReleaseMode::debug},
        {QString(), ReleaseMode::debug},
        {std::nullopt, ReleaseMode::debug},
    };
    for (const Row& r : rows) EXPECT_EQ(parseReleaseMode(r.value), r.expected) << r.value.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(Config, ReleaseModeRawValuesAreExact) {
    EXPECT_EQ(releaseModeFromRaw(QStringLiteral("test")), ReleaseMode::test);
    EXPECT_EQ(releaseModeFromRaw(QStringLiteral("TEST")), std::nullopt);
    // Round trip: the raw text of a mode must lead back to that mode.
    for (ReleaseMode m : {ReleaseMode::debug, ReleaseMode::test, ReleaseMode::release})
        EXPECT_EQ(releaseModeFromRaw(rawValue(m)), m);
}

TEST(Config, ServerTypeParsing) {
    struct Row {
        std::optional<QString> value;
        SERVER_TYPE expected;
    };
    // The whole text must be a number, though a plus sign and leading zeros are accepted: "0002"
    // is 2, while "2a" and "2 " are no numbers.
    const Row rows[] = {
        {QStringLiteral("2"), SERVER_TYPE::release},
        {QStringLiteral("+1"), SERVER_TYPE::prerelease},
        {QStringLiteral("1"), SERVER_TYPE::prerelease},
        {QStringLiteral("0002"), SERVER_TYPE::release},
        {QStringLiteral("-1"), SERVER_TYPE::dev},
        {QStringLiteral(" 2"), SERVER_TYPE::dev},
        {QStringLiteral("2 "), SERVER_TYPE::dev},
        {QStringLiteral("2a"), SERVER_TYPE::dev},
        {QStringLiteral("+"), SERVER_TYPE::dev},
        {QStringLiteral("3"), SERVER_TYPE::dev},
        {QStringLiteral("9223372036854775807"), SERVER_TYPE::dev},
        {QStringLiteral("99999999999999999999"), SERVER_TYPE::dev}, // beyond 64 bits: no number
        {QStringLiteral("١"), SERVER_TYPE::dev},                    // Arabic-Indic one: not a decimal digit here
        {QString(), SERVER_TYPE::dev},
        {std::nullopt, SERVER_TYPE::dev},
    };
    for (const Row& r : rows) EXPECT_EQ(parseServerType(r.value), r.expected) << r.value.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(Config, BuildValuesAreTheConfiguredOnes) {
    // The readers see exactly the values this build was configured with, parsed by the rules above.
    EXPECT_EQ(tarvo_release_mode(), parseReleaseMode(QStringLiteral(TARVO_CONFIGURED_RELEASE_MODE)));
    EXPECT_EQ(tarvo_server_type(), parseServerType(QStringLiteral(TARVO_CONFIGURED_SERVER_TYPE)));
    // Fixed expectations for two known settings, since the comparisons above use the parser on one
    // side.
    if (QStringLiteral(TARVO_CONFIGURED_RELEASE_MODE) == QStringLiteral("debug")) {
        EXPECT_EQ(tarvo_release_mode(), ReleaseMode::debug);
    }
    if (QStringLiteral(TARVO_CONFIGURED_SERVER_TYPE) == QStringLiteral("2")) {
        EXPECT_EQ(tarvo_server_type(), SERVER_TYPE::release);
    }
}
