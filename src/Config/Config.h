#pragma once
#include <QString>
#include <optional>

// What a build is, read from its generated configuration ("Release_Mode", "Server_Type").
enum class ReleaseMode { debug, test, release };
std::optional<ReleaseMode> releaseModeFromRaw(const QString& raw); // exact, case-sensitive
QString rawValue(ReleaseMode mode);

enum class SERVER_TYPE : int { dev = 0, prerelease = 1, release = 2 };

// Re-read on every call; nothing is cached.
ReleaseMode tarvo_release_mode();
SERVER_TYPE tarvo_server_type();

// The parsing rules, on a value as it stands in the configuration (none: the key is missing).
ReleaseMode parseReleaseMode(const std::optional<QString>& value);
SERVER_TYPE parseServerType(const std::optional<QString>& value);
