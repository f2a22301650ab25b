/*
 * Turns a request's error into two texts: one for the screens, where a refusal shows the backend's
 * message unchanged, and one for the log, where that message passes through LogRedaction first.
 */
#include "Network/NetworkError.h"

#include "Extensions/StringLocalizable.h"
#include "Stability/LogRedaction.h"

namespace {
const char* const kNetworkErrorKey = "A network error occurred. Please check the network status and try again.";
}

QString NetworkError::ServerErrorReason::localizedDescription() const {
    switch (m_kind) {
    case Kind::responseError: return m_msg;
    case Kind::noNetworkError: return localizable(QString::fromUtf8(kNetworkErrorKey));
    }
    // Reached when m_kind holds no named enumerator; without a default label, a compiler can warn
    // when a new Kind is left out.
    return {};
}

QString NetworkError::localizedDescription(InnerErrorReason reason) {
    switch (reason) {
    case InnerErrorReason::oauthExpireOrInvalid: return QStringLiteral("Oauth expire or invalid");
    case InnerErrorReason::otherError: return QStringLiteral("other error");
    case InnerErrorReason::dataIsEmpty: return QStringLiteral("dara is empty");
    case InnerErrorReason::methodError: return localizable(QString::fromUtf8(kNetworkErrorKey));
    }
    return {};
}

QString NetworkError::errorDescription() const {
    return m_case == Case::serverError ? m_server.localizedDescription() : localizedDescription(m_inner);
}

bool NetworkError::operator==(const NetworkError& other) const {
    if (m_case != other.m_case) return false;
    // The half not in use is ignored. Two refusals with code 500 but different messages are
    // unequal, since the reason's defaulted comparison covers kind, code and message.
    return m_case == Case::serverError ? m_server == other.m_server : m_inner == other.m_inner;
}

QString NetworkError::forLog(const QString& text) const { return LogRedaction::backendMessage(text); }

QString NetworkError::descriptionForLog() const {
    // noNetworkError carries code 0 and an empty message, so it takes the plain text below instead
    // of a meaningless "code 0: ".
    if (m_case == Case::serverError && m_server.kind() == ServerErrorReason::Kind::responseError)
        return QStringLiteral("code %1: %2").arg(LogRedaction::backendNumber(m_server.code()), forLog(m_server.msg()));
    return errorDescription();
}
