// The sign-in scenarios of the fake backend.
#include "support/FakeBackend.h"

#include <QJsonDocument>
#include <QJsonObject>

// A token that holds a value is inserted even if it is an empty string; only an absent one leaves
// the "token" key out of the user altogether.
QJsonObject FakeBackend::signInUser(const std::optional<QString>& token) {
    QJsonObject user{{QStringLiteral("id"), QStringLiteral("u-2002")},
                     {QStringLiteral("nickname"), QStringLiteral("Grace")},
                     {QStringLiteral("phone"), QStringLiteral("13800138000")},
                     {QStringLiteral("email"), QStringLiteral("grace@example.com")},
                     {QStringLiteral("sex"), 2},
                     {QStringLiteral("status"), 1}};
    if (token) user.insert(QStringLiteral("token"), *token);
    return user;
}

// Every script method here ends in this one. A code of 404 with message "gone" and no result gives
// the body {"code":404,"message":"gone"}.
void FakeBackend::scriptEnvelope(const QString& path, qint64 code, const QString& message,
                                 const std::optional<QJsonValue>& result, int delayMs) {
    QJsonObject o{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    // An absent result leaves the key out, which a client can tell from a result that is null or
    // an empty object.
    if (result) o.insert(QStringLiteral("result"), *result);
    Reply reply;
    reply.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    reply.delayMs = delayMs;
    // Drops what was scripted for this path before, so the new reply does not wait behind older
    // ones; other paths keep theirs.
    m_replies[path].clear();
    setReply(path, reply);
}

void FakeBackend::scriptSignInSuccess(const QString& path, const std::optional<QJsonObject>& user, int delayMs) {
    // A given user replaces the default one whole: fields it lacks are not filled in from
    // signInUser().
    scriptEnvelope(path, 0, QStringLiteral("success"), QJsonValue(user.value_or(signInUser())), delayMs);
}

void FakeBackend::scriptWrongPassword(int delayMs) {
    scriptEnvelope(SignInPaths::loginByPassword, wrongPasswordCode, wrongPasswordMessage, std::nullopt, delayMs);
}

void FakeBackend::scriptAccountLocked() {
    scriptEnvelope(SignInPaths::loginByPassword, accountLockedCode, accountLockedMessage);
}

void FakeBackend::scriptCodeExpired(const QString& path) { scriptEnvelope(path, codeExpiredCode, codeExpiredMessage); }

void FakeBackend::scriptAccountExists(int delayMs) {
    scriptEnvelope(SignInPaths::checkAccount, accountExistsCode, accountExistsMessage, std::nullopt, delayMs);
}

void FakeBackend::scriptAccountFree(int delayMs) {
    // The result is present but empty, unlike the account-exists reply, which carries no result
    // key.
    scriptEnvelope(SignInPaths::checkAccount, 0, QStringLiteral("success"), QJsonValue(QJsonObject()), delayMs);
}

void FakeBackend::scriptCodeSent(const QString& path, double seconds, int delayMs) {
    // With seconds = 60 the result reads {"time":60}; delayMs holds back the reply itself and is
    // unrelated to it.
    scriptEnvelope(path, 0, QStringLiteral("success"), QJsonValue(QJsonObject{{QStringLiteral("time"), seconds}}), delayMs);
}

void FakeBackend::scriptSignOutCode(const QString& path, qint64 code) {
    scriptEnvelope(path, code, QStringLiteral("Your sign-in has expired."));
}

int FakeBackend::requestCount(const QString& path) const {
    int n = 0;
    // Paths must match exactly, and requests are counted whatever reply they got.
    for (const RecordedRequest& r : m_requests) n += r.path == path ? 1 : 0;
    return n;
}
