#pragma once
#include <QString>
#include <optional>

// Why a pairing action did not happen; the raw values are the message kinds' names.
enum class CallErrorType { callFailed, connectionFailed };

inline QString toRaw(CallErrorType type) {
    return type == CallErrorType::callFailed ? QStringLiteral("NotSuppotedDuringCall") : QStringLiteral("ConnectionFailed");
}

inline std::optional<CallErrorType> callErrorTypeFromRaw(const QString& raw) {
    if (raw == QLatin1String("NotSuppotedDuringCall")) return CallErrorType::callFailed;
    if (raw == QLatin1String("ConnectionFailed")) return CallErrorType::connectionFailed;
    return std::nullopt;
}
