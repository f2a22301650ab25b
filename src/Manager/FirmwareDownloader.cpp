#include "Manager/FirmwareDownloader.h"

#include "Config/Config.h"
#include "Network/BackendConfiguration.h"
#include "Network/LogRedaction.h"
#include "Platform/Dispatch.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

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

// A transport error as the log shows it: the address without user-info or query.
QString errorText(QNetworkReply* reply) {
    QString text = reply->errorString();
    const QUrl url = reply->url();
    const QString shown = LogRedaction::addressForLog(url);
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                                url.toString(QUrl::RemovePassword), url.toString(QUrl::RemovePassword | QUrl::FullyEncoded)}) {
        if (!form.isEmpty()) text.replace(form, shown);
    }
    // Whatever form the text used, the user-info and the query do not survive.
    for (const QString& part : {url.userName(QUrl::FullyEncoded), url.password(QUrl::FullyEncoded), url.userName(), url.password(),
                                url.query(QUrl::FullyEncoded), url.query()}) {
        if (part.size() >= 4) text.replace(part, LogRedaction::mask);
    }
    return LogRedaction::excerpt(text);
}

QNetworkRequest packageRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kNoProgressTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

float percentOf(qint64 received, qint64 total) {
    const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    return static_cast<float>(std::clamp(percent, 0.0, 100.0));
}

// Writes all of `data` to `fd`; false with errno set when the disk refuses.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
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
        fail(QStringLiteral("refused package address (https only): ") + LogRedaction::addressForLog(url));
        return;
    }
    QNetworkReply* reply = m_manager->get(packageRequest(url));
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
        m_progress(percentOf(received, total));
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

std::optional<QString> FirmwareDownloader::replyFailure(QNetworkReply* reply) {
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299 || status == 0)) {
        return status ? QStringLiteral("HTTP status %1: %2").arg(status).arg(errorText(reply)) : errorText(reply);
    }
    if (status < 200 || status > 299) return QStringLiteral("HTTP status %1").arg(status);
    if (reply->error() != QNetworkReply::NoError) return errorText(reply);
    if (!isAllowedUrl(reply->url())) return QStringLiteral("redirected to a refused address");
    return std::nullopt;
}

void FirmwareDownloader::finish(QNetworkReply* reply) {
    if (const auto failure = replyFailure(reply)) {
        fail(*failure);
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
    // The record's "fileLength" states no unit. A package shorter than it is refused: when the
    // length counts bytes, that is a package cut short (without a Content-Length a connection closed
    // early looks like a complete reply). A longer one is kept, so a backend that counts in another
    // unit cannot fail every update.
    if (m_expectedLength && result.data.size() < *m_expectedLength) {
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
    if (std::shared_ptr<FileJob> job = std::move(m_fileJob)) stopFileJob(job);
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
}

// ---- downloads into a file ----

// One download into a file. The worker thread runs the transfer and owns `reply`, `fd` and
// `written`; the main thread only sets `cancelled` and, once the worker has said it is over, ends
// the thread.
struct FirmwareDownloader::FileJob {
    QThread* thread = nullptr;
    // Lives on `thread`: the transfer's objects hang from it. Deleted there when the thread ends;
    // `mutex` keeps the main thread from posting to it meanwhile.
    QObject* context = nullptr;
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    bool over = false;
    QNetworkReply* reply = nullptr;
    int fd = -1;
    QString path;                 // set before the worker starts, never changed
    qint64 written = 0;
    qint64 limit = 0;             // the most bytes accepted
    bool exact = false;           // ...and the only length accepted
    QString failure;              // why the worker stopped the transfer itself
    float lastPercent = -1.0f;
};

void FirmwareDownloader::startToFile(const QUrl& url, const QString& folder, std::optional<qint64> exactLength,
                                     Progress progress, FileCompletion done) {
    cancel();
    m_progress = std::move(progress);
    const quint64 generation = m_generation;
    const QPointer<FirmwareDownloader> self(this);
    // Results come back on the main thread and count only for this start.
    auto deliver = [self, generation, done = std::move(done)](FileResult result) {
        if (!self || self->m_generation != generation) {
            if (result.ok) QFile::remove(result.path);   // a late package nobody waits for
            return;
        }
        self->m_fileJob.reset();
        self->m_progress = nullptr;
        if (done) done(result);
    };
    const bool usableLength = !exactLength || (*exactLength > 0 && *exactLength <= kMaxPackageBytes);
    if (!isAllowedUrl(url) || !usableLength) {
        FileResult refused;
        refused.error = !isAllowedUrl(url) ? QStringLiteral("refused package address (https only): ") + LogRedaction::addressForLog(url)
                                           : QStringLiteral("no usable package length (%1)").arg(*exactLength);
        Platform::Dispatch::main().async([deliver, refused] { deliver(refused); });
        return;
    }

    // A new file of its own in the folder: created exclusively, so no link or earlier file there is
    // ever followed or written through. Made here, so a cancel can remove it at once.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.download-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const FileResult refused{false, {}, QStringLiteral("cannot create the download file: ") + QString::fromLocal8Bit(std::strerror(errno))};
        Platform::Dispatch::main().async([deliver, refused] { deliver(refused); });
        return;
    }
    auto job = std::make_shared<FileJob>();
    job->fd = fd;
    job->path = QFile::decodeName(name);
    job->limit = exactLength.value_or(kMaxPackageBytes);
    job->exact = exactLength.has_value();
    job->thread = new QThread;
    job->thread->setObjectName(QStringLiteral("package download"));
    job->context = new QObject;
    job->context->moveToThread(job->thread);
    QObject::connect(
        job->thread, &QThread::finished, job->thread,
        [job] {
            std::lock_guard lock(job->mutex);
            delete job->context;
            job->context = nullptr;
        },
        Qt::DirectConnection);
    m_fileJob = job;

    // Worker side. Ends the transfer once: removes a file that is no package, tells the main
    // thread, which then ends the thread.
    auto end = [job, deliver](FileResult result) {
        if (job->over) return;
        job->over = true;
        if (job->fd >= 0) {
            if (result.ok && ::fsync(job->fd) != 0) {
                result = FileResult{false, {}, QStringLiteral("cannot write the package: ") + QString::fromLocal8Bit(std::strerror(errno))};
            }
            ::close(job->fd);
            job->fd = -1;
        }
        if (!result.ok && !job->path.isEmpty()) QFile::remove(job->path);
        if (result.ok) result.path = job->path;
        const bool cancelled = job->cancelled;
        Platform::Dispatch::main().async([job, deliver, result, cancelled] {
            job->thread->wait();
            delete job->thread;
            if (!cancelled) deliver(result);
        });
        job->thread->quit();
    };
    auto drain = [job, probe = fileWriteProbe()]() {
        while (job->failure.isEmpty() && job->reply->bytesAvailable() > 0) {
            if (probe) probe();
            const QByteArray chunk = job->reply->read(256 * 1024);
            if (job->written + chunk.size() > job->limit) {
                job->failure = QStringLiteral("more than the %1 bytes expected").arg(job->limit);
            } else if (!writeAll(job->fd, chunk.constData(), chunk.size())) {
                job->failure = QStringLiteral("cannot write the package: ") + QString::fromLocal8Bit(std::strerror(errno));
            } else {
                job->written += chunk.size();
            }
        }
        if (!job->failure.isEmpty()) job->reply->abort();
    };
    auto complete = [job, drain, end]() {
        if (job->over) return;
        if (job->failure.isEmpty() && !job->cancelled) drain();
        FileResult result;
        if (job->cancelled) {
            result.error = QStringLiteral("cancelled");
        } else if (!job->failure.isEmpty()) {
            result.error = job->failure;
        } else if (const auto failure = replyFailure(job->reply)) {
            result.error = *failure;
        } else if (const QVariant length = job->reply->header(QNetworkRequest::ContentLengthHeader);
                   length.isValid() && length.toLongLong() != job->written) {
            result.error = QStringLiteral("received %1 bytes of the %2 published").arg(job->written).arg(length.toLongLong());
        } else if (job->written == 0) {
            result.error = QStringLiteral("empty package");
        } else if (job->exact && job->written != job->limit) {
            result.error = QStringLiteral("received %1 bytes, the record announces %2").arg(job->written).arg(job->limit);
        } else {
            result.ok = true;
        }
        end(result);
    };
    auto reportProgress = [job, self, generation](qint64 received, qint64 total) {
        if (total <= 0 && job->exact) total = job->limit;
        if (total <= 0) return;
        const float percent = percentOf(received, total);
        if (percent < job->lastPercent + 1.0f && percent < 100.0f) return;
        job->lastPercent = percent;
        Platform::Dispatch::main().async([self, generation, percent] {
            if (self && self->m_generation == generation && self->m_progress) self->m_progress(percent);
        });
    };
    auto run = [job, url, end, drain, complete, reportProgress]() {
        if (job->cancelled) {
            end(FileResult{false, {}, QStringLiteral("cancelled")});
            return;
        }
        auto* manager = new QNetworkAccessManager(job->context);
        job->reply = manager->get(packageRequest(url));
        QObject::connect(job->reply, &QNetworkReply::readyRead, job->context, drain);
        QObject::connect(job->reply, &QNetworkReply::downloadProgress, job->context,
                         [job, reportProgress](qint64 received, qint64 total) {
                             if (total > job->limit && job->failure.isEmpty()) {
                                 job->failure = QStringLiteral("the server announces %1 bytes, more than the %2 expected").arg(total).arg(job->limit);
                                 job->reply->abort();
                                 return;
                             }
                             reportProgress(received, total);
                         });
        QObject::connect(job->reply, &QNetworkReply::finished, job->context, complete);
    };
    QMetaObject::invokeMethod(job->context, run, Qt::QueuedConnection);
    job->thread->start();
}

std::function<void()>& FirmwareDownloader::fileWriteProbe() {
    static std::function<void()> probe;
    return probe;
}

void FirmwareDownloader::stopFileJob(const std::shared_ptr<FileJob>& job) {
    job->cancelled = true;
    // Nothing of a cancelled download stays on disk, from now on; the worker aborts its transfer
    // and its ending ends the thread.
    QFile::remove(job->path);
    std::lock_guard lock(job->mutex);
    if (!job->context) return;
    QMetaObject::invokeMethod(job->context, [job] {
        if (job->reply && !job->over) job->reply->abort();
    }, Qt::QueuedConnection);
}
