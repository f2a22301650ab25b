#include "Manager/FirmwareDownloader.h"

#include "Config/Config.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Dispatch.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A package that stops arriving for this long fails; a slow one that keeps moving does not.
constexpr int kNoProgressTimeoutMs = 30'000;

bool isDevelopmentHost(const QString& host) {
    // The development server: the configured one, or the developer's own machine.
    const QString configured = BackendConfiguration::current().development.host();
    if (!configured.isEmpty() && host.compare(configured, Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    if (!address.isNull()) return address.isLoopback();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

FirmwareDownloader::FirmwareDownloader(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

FirmwareDownloader::~FirmwareDownloader() { cancel(); }

bool FirmwareDownloader::isAllowedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    return scheme == QStringLiteral("http") && tarvo_server_type() == SERVER_TYPE::dev && isDevelopmentHost(url.host());
}

void FirmwareDownloader::start(const QUrl& url, Progress progress, Completion done, std::optional<qint64> expectedLength) {
    cancel();
    m_progress = std::move(progress);
    m_done = std::move(done);
    m_expectedLength = expectedLength && *expectedLength > 0 ? expectedLength : std::nullopt;
    if (!isAllowedUrl(url)) {
        fail(QStringLiteral("refused package address (https only): ") + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kNoProgressTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (m_reply != reply) return;
        if (received > kMaxPackageBytes || total > kMaxPackageBytes) {
            m_reply = nullptr;
            reply->abort();
            reply->deleteLater();
            fail(QStringLiteral("package larger than %1 bytes").arg(kMaxPackageBytes));
            return;
        }
        // Without a published length the record's length gives the percentage; without both there is none.
        if (total <= 0 && m_expectedLength) total = *m_expectedLength;
        if (total <= 0 || !m_progress) return;
        const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
        m_progress(static_cast<float>(std::clamp(percent, 0.0, 100.0)));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_reply != reply) {
            reply->deleteLater();
            return;
        }
        m_reply = nullptr;
        finish(reply);
        reply->deleteLater();
    });
}

void FirmwareDownloader::finish(QNetworkReply* reply) {
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299 || status == 0)) {
        fail(status ? QStringLiteral("HTTP status %1: %2").arg(status).arg(reply->errorString()) : reply->errorString());
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    if (!isAllowedUrl(reply->url())) {
        fail(QStringLiteral("redirected to a refused address"));
        return;
    }
    Result result;
    result.data = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != result.data.size()) {
        fail(QStringLiteral("received %1 bytes of the %2 published").arg(result.data.size()).arg(length.toLongLong()));
        return;
    }
    if (result.data.isEmpty()) {
        fail(QStringLiteral("empty package"));
        return;
    }
    if (m_expectedLength && *m_expectedLength != result.data.size()) {
        // Without a Content-Length a connection closed early looks like a complete reply.
        fail(QStringLiteral("received %1 bytes, the record announces %2").arg(result.data.size()).arg(*m_expectedLength));
        return;
    }
    result.ok = true;
    Completion done = std::move(m_done);
    m_progress = nullptr;
    if (done) done(result);
}

void FirmwareDownloader::fail(const QString& error) {
    Completion done = std::move(m_done);
    m_done = nullptr;
    m_progress = nullptr;
    if (!done) return;
    Result result;
    result.error = error;
    // Queued, so a failure found inside start() still never completes inside the call.
    Platform::Dispatch::main().async([self = QPointer<FirmwareDownloader>(this), generation = m_generation,
                                      done = std::move(done), result] {
        if (self && self->m_generation == generation) done(result);
    });
}

void FirmwareDownloader::cancel() {
    ++m_generation;
    m_done = nullptr;
    m_progress = nullptr;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
}
