/*
 * Sends the update checks and reduces each outcome to a plain answer struct, so that callers need
 * not know the envelope or the error type. Three of the requests return an update record and share
 * sendInfo; the beta existence check returns a boolean and repeats the same pattern with its own
 * struct. On success the envelope's result is passed on, and on failure describe supplies the
 * error text.
 */
#include "DeviceCenter/Device/UpdateCheckRequests.h"

#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Stability/LogRedaction.h"
#include "common/GlobalVar.h"

namespace UpdateCheckRequests {

namespace {

// Builds log text from an error: a server error gives its code and message, an inner error gives
// the name of its reason. The message goes through the error's own forLog before it is used.
QString describe(const NetworkError& error) {
    if (error.isServerError()) {
        const auto& reason = error.serverReason();
        if (reason.kind() == NetworkError::ServerErrorReason::Kind::noNetworkError) {
            return QStringLiteral("serverError(noNetworkError)");
        }
        // The backend's message may echo what the request sent (the beta key, the token).
        return QStringLiteral("serverError(responseError(code: %1, msg: %2))").arg(LogRedaction::backendNumber(reason.code()), error.forLog(reason.msg()));
    }
    switch (error.innerReason()) {
    case NetworkError::InnerErrorReason::oauthExpireOrInvalid: return QStringLiteral("innerError(oauthExpireOrInvalid)");
    case NetworkError::InnerErrorReason::otherError: return QStringLiteral("innerError(otherError)");
    case NetworkError::InnerErrorReason::dataIsEmpty: return QStringLiteral("innerError(dataIsEmpty)");
    case NetworkError::InnerErrorReason::methodError: return QStringLiteral("innerError(methodError)");
    }
    // Reached when the reason matches none of the cases above, so the function returns text for
    // such a value too.
    return QStringLiteral("innerError");
}

void sendInfo(const Route& route, std::function<void(Answer)> done) {
    // The success and failure handlers both need the callback, and it can be moved just once, so
    // they share one copy on the heap. It lives until both handlers are gone.
    auto shared = std::make_shared<std::function<void(Answer)>>(std::move(done));
    Network().route<APIRetStruct<UpdateInfo>>(
        route,
        [shared](APIRetStruct<UpdateInfo> envelope) {
            Answer answer;
            answer.succeeded = true;
            // A success may carry no result; info then stays absent while succeeded is true, and
            // callers must tell this from a failure.
            answer.info = std::move(envelope.result);
            if (*shared) (*shared)(std::move(answer));
        },
        [shared](NetworkError error) {
            Answer answer;
            answer.error = describe(error);
            // The callback may be empty, so it is tested before the call.
            if (*shared) (*shared)(std::move(answer));
        });
}

} // namespace

QString selectedRegionId() {
    const auto region = GlobalVar::shareInstance().selectedRegion();
    return region ? region->value : QString();
}

void pcVersion(std::function<void(Answer)> done) { sendInfo(Route::pcVersion(), std::move(done)); }

void firmwareLatest(qint64 productType, const QString& versionName, const QString& regionId, const QString& bdAddr,
                    std::function<void(Answer)> done) {
    // The product type is narrowed from 64 bits to int here because the route takes an int; the
    // caller must pass a value that fits.
    sendInfo(Route::firmwareLatest(static_cast<int>(productType), versionName, regionId, bdAddr), std::move(done));
}

void firmwareBetaExist(qint64 productType, const QString& versionName, const QString& regionId, const QString& bdAddr,
                       std::function<void(BoolAnswer)> done) {
    auto shared = std::make_shared<std::function<void(BoolAnswer)>>(std::move(done));
    Network().route<APIRetStruct<bool>>(
        Route::firmwareBetaExist(static_cast<int>(productType), versionName, regionId, bdAddr),
        [shared](APIRetStruct<bool> envelope) {
            BoolAnswer answer;
            answer.succeeded = true;
            // An absent value after a success means the backend gave no verdict, which differs
            // from false.
            answer.value = envelope.result;
            if (*shared) (*shared)(std::move(answer));
        },
        [shared](NetworkError error) {
            BoolAnswer answer;
            answer.error = describe(error);
            if (*shared) (*shared)(std::move(answer));
        });
}

void firmwareBetaLatest(qint64 productType, const QString& versionName, const QString& secretKey,
                        const QString& regionId, const QString& bdAddr, std::function<void(Answer)> done) {
    sendInfo(Route::firmwareBetaLatest(static_cast<int>(productType), versionName, secretKey, regionId, bdAddr),
             std::move(done));
}

} // namespace UpdateCheckRequests
