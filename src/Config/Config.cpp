/*
 * Turns configuration text into the release mode and server type of the build. The parse functions
 * accept a missing or unknown value and fall back to debug and dev, while releaseModeFromRaw()
 * reports an unknown name as no value. The two functions at the end apply these rules to the
 * BuildInfo constants.
 */
#include "Config/Config.h"

#include "Config/BuildInfo.h"

#include <charconv>
#include <string>

std::optional<ReleaseMode> releaseModeFromRaw(const QString& raw) {
    if (raw == QLatin1String("debug")) return ReleaseMode::debug;
    if (raw == QLatin1String("test")) return ReleaseMode::test;
    if (raw == QLatin1String("release")) return ReleaseMode::release;
    return std::nullopt;
}

QString rawValue(ReleaseMode mode) {
    switch (mode) {
    case ReleaseMode::debug: return QStringLiteral("debug");
    case ReleaseMode::test: return QStringLiteral("test");
    case ReleaseMode::release: return QStringLiteral("release");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("debug");
}

ReleaseMode parseReleaseMode(const std::optional<QString>& value) {
    if (value == QStringLiteral("release")) return ReleaseMode::release;
    if (value == QStringLiteral("test")) return ReleaseMode::test;
    return ReleaseMode::debug;
}

SERVER_TYPE parseServerType(const std::optional<QString>& value) {
    // A decimal integer: optional sign, one or more digits, nothing else, within 64 bits.
    const std::string text = value.value_or(QString()).toStdString();
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) start = 1;
    // Covers a missing or empty value as well as a sign on its own.
    if (start >= text.size()) return SERVER_TYPE::dev;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return SERVER_TYPE::dev;
    }
    long long number = 0;
    // std::from_chars accepts a minus but no plus, so a plus is stepped over: "+2" is read as 2
    // and gives release.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), number);
    // Digits alone can still overflow: 9223372036854775808 is one too large for 64 bits and gives
    // dev.
    if (ec != std::errc() || ptr != text.data() + text.size()) return SERVER_TYPE::dev;
    if (number == 1) return SERVER_TYPE::prerelease;
    if (number == 2) return SERVER_TYPE::release;
    return SERVER_TYPE::dev;
}

ReleaseMode tarvo_release_mode() { return parseReleaseMode(QString::fromUtf8(BuildInfo::kReleaseMode)); }

SERVER_TYPE tarvo_server_type() { return parseServerType(QString::fromUtf8(BuildInfo::kServerType)); }
