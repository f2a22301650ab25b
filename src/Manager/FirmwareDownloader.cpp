#include "Manager/FirmwareDownloader.h"

#include "Config/Config.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Thread.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"
#include "Platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// The start of the name of a file startToFile() downloads into (the rest is mkostemp's).
constexpr char kDownloadPrefix[] = ".download-";

// Received bytes waiting to be read, at most.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

bool isDevelopmentHost(const QString& host) {
    // The development server: the configured one, or the developer's own machine.
    const QString configured = BackendConfiguration::current().development.host();
    if (!configured.isEmpty() && host.compare(configured, Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    if (!address.isNull()) return address.isLoopback();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// A transport error as the log shows it: the address without user-info or query.
// A transfer's error by its kind: its text may quote what the server said.
QString errorText(QNetworkReply* reply) { return LogRedaction::errorKind(reply->error()); }

QNetworkRequest packageRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // A package that stops arriving fails; a slow one that keeps moving does not.
    request.setTransferTimeout(static_cast<int>(BackendConfiguration::current().packageTransferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// The transfers whose workers have not handed on their outcome yet, by address.
std::mutex g_underWayMutex;
QList<QPair<const void*, QUrl>> g_underWay;

void markUnderWay(const void* job, const QUrl& url, bool underWay) {
    std::lock_guard lock(g_underWayMutex);
    g_underWay.removeIf([job](const auto& entry) { return entry.first == job; });
    if (underWay) g_underWay.append({job, url});
}

float percentOf(qint64 received, qint64 total) {
    const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    return static_cast<float>(std::clamp(percent, 0.0, 100.0));
}

} // namespace

FirmwareDownloader::FirmwareDownloader(QObject* parent) : QObject(parent) {}

FirmwareDownloader::~FirmwareDownloader() { cancel(); }

bool FirmwareDownloader::isAllowedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    return scheme == QStringLiteral("http") && tarvo_server_type() == SERVER_TYPE::dev && isDevelopmentHost(url.host());
}

qint64 FirmwareDownloader::inMemoryLimit(std::optional<qint64> recordLength) {
    const qint64 record = recordLength.value_or(0);
    if (record > kMaxPackageBytes / kRecordLengthFactor) return kMaxPackageBytes;
    return std::max(record * kRecordLengthFactor, kFirmwareCeilingBytes);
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

std::chrono::milliseconds FirmwareDownloader::downloadDeadline(std::optional<qint64> length) {
    const qint64 bytes = std::clamp<qint64>(length.value_or(kMaxPackageBytes), 0, kMaxPackageBytes);
    return kDeadlineBase + std::chrono::milliseconds(bytes * 1000 / kFloorBytesPerSecond);
}

void FirmwareDownloader::stopDeadline() {
    if (m_deadline) Platform::Scheduler::instance().cancel(m_deadline);
    m_deadline = 0;
}

void FirmwareDownloader::cancel() {
    stopDeadline();
    ++m_generation;
    m_progress = nullptr;
    if (std::shared_ptr<Job> job = std::move(m_job)) stopJob(job);
}

// ---- the transfer, on a worker thread ----

// One download. The worker thread runs the transfer and owns `reply`, `fd`, `data` and `stored`;
// the main thread only sets `cancelled` and, once the worker has said it is over, ends the thread.
struct FirmwareDownloader::Job {
    QThread* thread = nullptr;
    // Lives on `thread`: the transfer's objects hang from it. Deleted there when the thread ends;
    // `mutex` keeps the main thread from posting to it meanwhile.
    QObject* context = nullptr;
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    bool over = false;
    QNetworkReply* reply = nullptr;
    int fd = -1;                  // the file the body goes to; none: it is gathered in `data`
    QString path;                 // set before the worker starts, never changed
    QByteArray data;
    qint64 stored = 0;
    qint64 limit = 0;             // the most bytes accepted
    bool exact = false;           // ...and the only length accepted
    qint64 atLeast = 0;           // the fewest bytes accepted
    qint64 recordLength = 0;      // counts the percentage when the server publishes no length
    QString failure;              // why the worker stopped the transfer itself
    float lastPercent = -1.0f;

    QString tooLong() const {
        return exact ? QStringLiteral("more than the %1 bytes expected").arg(limit)
                     : QStringLiteral("package larger than %1 bytes, far past any device image").arg(limit);
    }
};

struct FirmwareDownloader::Outcome {
    bool ok = false;
    QString path;
    QByteArray data;
    QString error;
};

FirmwareDownloader::Deliver FirmwareDownloader::deliverer(std::function<void(Outcome)> done) {
    return [self = QPointer<FirmwareDownloader>(this), generation = m_generation, done = std::move(done)](Outcome outcome) {
        if (!self || self->m_generation != generation) {
            if (outcome.ok && !outcome.path.isEmpty()) QFile::remove(outcome.path);   // a late package nobody waits for
            return;
        }
        self->stopDeadline();
        self->m_job.reset();
        self->m_progress = nullptr;
        if (done) done(std::move(outcome));
    };
}

void FirmwareDownloader::refuse(const Deliver& deliver, const QString& error) {
    Outcome refused;
    refused.error = error;
    // Queued, so a failure found at the start still never completes inside the call.
    Platform::Dispatch::main().async([deliver, refused] { deliver(refused); });
}

void FirmwareDownloader::start(const QUrl& url, Progress progress, Completion done, std::optional<qint64> expectedLength) {
    cancel();
    m_progress = std::move(progress);
    const Deliver deliver = deliverer([done = std::move(done)](Outcome outcome) {
        if (!done) return;
        Result result;
        result.ok = outcome.ok;
        result.data = std::move(outcome.data);
        result.error = std::move(outcome.error);
        done(result);
    });
    if (!isAllowedUrl(url)) {
        refuse(deliver, QStringLiteral("refused package address (https only): ") + LogRedaction::handedOutAddress(url));
        return;
    }
    auto job = std::make_shared<Job>();
    const std::optional<qint64> record = expectedLength && *expectedLength > 0 ? expectedLength : std::nullopt;
    job->limit = inMemoryLimit(record);
    job->recordLength = record.value_or(0);
    // The record's "fileLength" states no unit. A package shorter than it is refused: when the
    // length counts bytes, that is a package cut short (without a Content-Length a connection closed
    // early looks like a complete reply). A longer one is kept, up to the limit, so a backend that
    // counts in another unit cannot fail every update.
    job->atLeast = job->recordLength;
    run(url, job, deliver);
}

void FirmwareDownloader::startToFile(const QUrl& url, const QString& folder, std::optional<qint64> exactLength,
                                     Progress progress, FileCompletion done) {
    cancel();
    m_progress = std::move(progress);
    const Deliver deliver = deliverer([done = std::move(done)](Outcome outcome) {
        if (!done) return;
        done(FileResult{outcome.ok, outcome.path, outcome.error});
    });
    if (!isAllowedUrl(url)) {
        refuse(deliver, QStringLiteral("refused package address (https only): ") + LogRedaction::handedOutAddress(url));
        return;
    }
    if (exactLength && (*exactLength <= 0 || *exactLength > kMaxPackageBytes)) {
        refuse(deliver, QStringLiteral("no usable package length (%1)").arg(*exactLength));
        return;
    }
    // A new file of its own in the folder: created exclusively, so no link or earlier file there is
    // ever followed or written through. Made here, so a cancel can remove it at once.
    QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kDownloadPrefix) + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        refuse(deliver, QStringLiteral("cannot create the download file: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    auto job = std::make_shared<Job>();
    job->fd = fd;
    job->path = QFile::decodeName(name);
    job->limit = exactLength.value_or(kMaxPackageBytes);
    job->exact = exactLength.has_value();
    job->atLeast = exactLength.value_or(0);
    job->recordLength = exactLength.value_or(0);
    run(url, job, deliver);
}

int FirmwareDownloader::removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    for (const QFileInfo& file : dir.entryInfoList({QLatin1String(kDownloadPrefix) + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(file.filePath())) ++removed;
    }
    if (removed == 1) Logger::info(QStringLiteral("Removed the file of a download an earlier run left unfinished"));
    if (removed > 1) Logger::info(QStringLiteral("Removed the files of %1 downloads an earlier run left unfinished").arg(removed));
    return removed;
}

void FirmwareDownloader::run(const QUrl& url, const std::shared_ptr<Job>& job, const Deliver& deliver) {
    const quint64 generation = m_generation;
    const QPointer<FirmwareDownloader> self(this);
    job->thread = new QThread;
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
    m_job = job;
    const std::chrono::milliseconds deadline = downloadDeadline(job->recordLength > 0 ? std::optional(job->recordLength) : std::nullopt);
    m_deadline = Platform::Scheduler::instance().schedule(deadline, [self, job, deliver, deadline] {
        if (!self || self->m_job != job) return;
        self->m_deadline = 0;
        // Nothing the worker still finds is delivered: the deadline's failure is the outcome.
        stopJob(job);
        deliver(Outcome{false, {}, {}, QStringLiteral("the download did not end within %1 s, stopped")
                                           .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count())});
    });

    // Worker side. Ends the transfer once: removes a file that is no package, tells the main
    // thread, which then ends the thread.
    markUnderWay(job.get(), url, true);
    auto end = [job, deliver](Outcome outcome) {
        if (job->over) return;
        job->over = true;
        if (job->fd >= 0) {
            if (outcome.ok && ::fsync(job->fd) != 0) {
                outcome = Outcome{false, {}, {}, QStringLiteral("cannot write the package: ") + QString::fromLocal8Bit(std::strerror(errno))};
            }
            ::close(job->fd);
            job->fd = -1;
        }
        if (!outcome.ok && !job->path.isEmpty()) QFile::remove(job->path);
        if (outcome.ok) {
            outcome.path = job->path;
            outcome.data = std::move(job->data);
        }
        job->data = QByteArray();
        Platform::Dispatch::main().async([job, deliver, outcome = std::move(outcome)]() mutable {
            markUnderWay(job.get(), {}, false);
            job->thread->wait();
            delete job->thread;
            // Stopped meanwhile (a cancel, or the deadline, which has given its own outcome): nothing more.
            if (!job->cancelled) deliver(std::move(outcome));
        });
        job->thread->quit();
    };
    auto drain = [job, probe = gatherProbe()]() {
        while (job->failure.isEmpty() && job->reply->bytesAvailable() > 0) {
            if (probe) probe(job->stored);
            const QByteArray chunk = job->reply->read(256 * 1024);
            if (job->stored + chunk.size() > job->limit) {
                job->failure = job->tooLong();
            } else if (job->fd < 0) {
                job->data.append(chunk);
                job->stored += chunk.size();
            } else if (!Platform::writeAll(job->fd, chunk.constData(), chunk.size())) {
                job->failure = QStringLiteral("cannot write the package: ") + QString::fromLocal8Bit(std::strerror(errno));
            } else {
                job->stored += chunk.size();
            }
        }
        if (!job->failure.isEmpty()) job->reply->abort();
    };
    auto complete = [job, drain, end]() {
        if (job->over) return;
        if (job->failure.isEmpty() && !job->cancelled) drain();
        Outcome outcome;
        if (job->cancelled) {
            outcome.error = QStringLiteral("cancelled");
        } else if (!job->failure.isEmpty()) {
            outcome.error = job->failure;
        } else if (const auto failure = replyFailure(job->reply)) {
            outcome.error = *failure;
        } else if (const QVariant length = job->reply->header(QNetworkRequest::ContentLengthHeader);
                   length.isValid() && length.toLongLong() != job->stored) {
            outcome.error = QStringLiteral("received %1 bytes of the %2 published").arg(job->stored).arg(length.toLongLong());
        } else if (job->stored == 0) {
            outcome.error = QStringLiteral("empty package");
        } else if (job->stored < job->atLeast || (job->exact && job->stored != job->limit)) {
            outcome.error = QStringLiteral("received %1 bytes, the record announces %2").arg(job->stored).arg(job->recordLength);
        } else {
            outcome.ok = true;
        }
        end(std::move(outcome));
    };
    auto reportProgress = [job, self, generation](qint64 received, qint64 total) {
        // Without a published length the record's length gives the percentage; without both there is none.
        if (total <= 0) total = job->recordLength;
        if (total <= 0) return;
        const float percent = percentOf(received, total);
        if (percent < job->lastPercent + 1.0f && percent < 100.0f) return;
        job->lastPercent = percent;
        Platform::Dispatch::main().async([self, generation, percent] {
            if (self && self->m_generation == generation && self->m_progress) self->m_progress(percent);
        });
    };
    auto begin = [job, url, end, drain, complete, reportProgress]() {
        if (job->cancelled) {
            end(Outcome{false, {}, {}, QStringLiteral("cancelled")});
            return;
        }
        auto* manager = new QNetworkAccessManager(job->context);
        job->reply = manager->get(packageRequest(url));
        // The transfer holds back once this much waits unread, so what is in memory is what was
        // gathered and a little more, however fast the server sends.
        job->reply->setReadBufferSize(kReadBufferBytes);
        QObject::connect(job->reply, &QNetworkReply::readyRead, job->context, drain);
        QObject::connect(job->reply, &QNetworkReply::downloadProgress, job->context,
                         [job, reportProgress](qint64 received, qint64 total) {
                             if (total > job->limit && job->failure.isEmpty()) {
                                 job->failure = QStringLiteral("the server announces %1 bytes, ").arg(total) + job->tooLong();
                                 job->reply->abort();
                                 return;
                             }
                             reportProgress(received, total);
                         });
        QObject::connect(job->reply, &QNetworkReply::finished, job->context, complete);
    };
    QMetaObject::invokeMethod(job->context, begin, Qt::QueuedConnection);
    Platform::startThread(*job->thread, QStringLiteral("package download"));
}

QList<QUrl> FirmwareDownloader::transfersUnderWay() {
    std::lock_guard lock(g_underWayMutex);
    QList<QUrl> urls;
    for (const auto& entry : std::as_const(g_underWay)) urls.append(entry.second);
    return urls;
}

std::function<void(qint64)>& FirmwareDownloader::gatherProbe() {
    static std::function<void(qint64)> probe;
    return probe;
}

void FirmwareDownloader::stopJob(const std::shared_ptr<Job>& job) {
    job->cancelled = true;
    // Nothing of a cancelled download stays on disk, from now on; the worker aborts its transfer
    // and its ending ends the thread.
    if (!job->path.isEmpty()) QFile::remove(job->path);
    std::lock_guard lock(job->mutex);
    if (!job->context) return;
    QMetaObject::invokeMethod(job->context, [job] {
        if (job->reply && !job->over) job->reply->abort();
    }, Qt::QueuedConnection);
}
