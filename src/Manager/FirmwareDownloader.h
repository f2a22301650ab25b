#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

// Fetches one update package: a firmware or language pack into memory (it never touches the disk),
// or the application's own installer into a new file (written as it arrives). Either way the
// transfer runs on a worker thread of its own, which gathers the body piece by piece, so the main
// thread never waits on the network or holds a body being received, and a body past its bound is
// stopped as soon as it passes it.
// A download counts only when the address is https (plain http only for the development server),
// the final answer has a 2xx status, the body is not empty and, when the server published a length,
// the body has exactly that length. Anything else is a failure with a reason for the log; nothing
// half-received is ever handed on. A package that keeps trickling in must still end: a download
// not over by its deadline (downloadDeadline()) is stopped and fails.
class FirmwareDownloader : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool ok = false;
        QByteArray data;
        QString error;   // for the log: what went wrong, never shown as the user's text
    };
    using Progress = std::function<void(float percent)>;
    using Completion = std::function<void(const Result&)>;

    explicit FirmwareDownloader(QObject* parent = nullptr);
    ~FirmwareDownloader() override;

    // Starts a download, replacing (and silencing) one that is running. `progress` gets 0 to 100 and
    // only while the total is known; `done` runs once on the main thread, never inside this call and
    // never after `cancel()`.
    // `expectedLength`: the package length its product record announces. When given, a shorter
    // package fails, also when the server sent no Content-Length (or a chunked reply was cut short),
    // and the percentage is counted against it when the server publishes none. A longer one is kept
    // (the record states no unit) up to inMemoryLimit(): a body that passes it is stopped there.
    void start(const QUrl& url, Progress progress, Completion done, std::optional<qint64> expectedLength = std::nullopt);

    struct FileResult {
        bool ok = false;
        QString path;    // the new file holding the package, owned by the caller from now on
        QString error;   // for the log
    };
    using FileCompletion = std::function<void(const FileResult&)>;
    // Downloads into a new file in `folder` (created there exclusively, never through a link). With
    // `exactLength` the package must have exactly that many bytes, and a transfer is stopped as soon
    // as it passes it; without, at most kMaxPackageBytes. Nothing is held whole in memory;
    // `progress` and `done` run on the main thread, on the same terms as for start(). A failed or
    // cancelled download removes its file.
    void startToFile(const QUrl& url, const QString& folder, std::optional<qint64> exactLength, Progress progress,
                     FileCompletion done);

    void cancel();
    bool isRunning() const { return m_job != nullptr; }

    // Removes the files startToFile() made in `folder` that an earlier run left (ended by an exit,
    // a crash or a kill while a download ran). Called as the application starts, before any
    // download of its own; the number removed.
    static int removeLeftovers(const QString& folder);

    // The addresses a package may come from.
    static bool isAllowedUrl(const QUrl& url);
    // The largest package accepted: a guard against a server that never stops sending.
    static constexpr qint64 kMaxPackageBytes = 256LL * 1024 * 1024;
    // No device image comes near this; a firmware or language pack may be larger only when its
    // record announces more.
    static constexpr qint64 kFirmwareCeilingBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kRecordLengthFactor = 4;
    // The most a firmware or language pack may have: four times its record's length or the
    // firmware ceiling, whichever is larger, and never more than kMaxPackageBytes.
    static qint64 inMemoryLimit(std::optional<qint64> recordLength);

    // The time a download has to arrive: kDeadlineBase plus `length` (the record's; none: the
    // largest package accepted) at kFloorBytesPerSecond. A download still running then is stopped
    // and fails, its file removed.
    static constexpr std::chrono::seconds kDeadlineBase{120};
    static constexpr qint64 kFloorBytesPerSecond = 16 * 1024;
    static std::chrono::milliseconds downloadDeadline(std::optional<qint64> length);

    // Why a finished reply is no package, if it is none: status, transport error, refused address.
    static std::optional<QString> replyFailure(QNetworkReply* reply);
    // The addresses of the transfers still running on their workers, of every downloader: from
    // the start of a transfer until its worker has handed on its outcome (also one cancelled or
    // past its deadline winds down there first). Any thread; tests wait on it before their clock moves.
    static QList<QUrl> transfersUnderWay();

private:
    // Called on the thread that gathers a download (into its file or into memory) before each
    // piece is stored, with the bytes stored so far; tests set it to see where the work runs and
    // how much is held.
    friend struct TestAccess;
    static std::function<void(qint64 stored)>& gatherProbe();

    struct Job;
    struct Outcome;
    using Deliver = std::function<void(Outcome)>;
    // Results come back on the main thread and count only for the start that made `deliver`.
    Deliver deliverer(std::function<void(Outcome)> done);
    void refuse(const Deliver& deliver, const QString& error);
    void run(const QUrl& url, const std::shared_ptr<Job>& job, const Deliver& deliver);
    static void stopJob(const std::shared_ptr<Job>& job);
    void stopDeadline();

    Progress m_progress;
    std::shared_ptr<Job> m_job;
    quint64 m_generation = 0;   // a queued result of an earlier start or from before a cancel is dropped
    quint64 m_deadline = 0;     // the running download's deadline on the scheduler, if any
};
