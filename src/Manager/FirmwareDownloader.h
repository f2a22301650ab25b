#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one update package: a firmware or language pack into memory (it never touches the disk),
// or the application's own installer into a new file (written as it arrives, on a worker thread).
// A download counts only when the address is https (plain http only for the development server),
// the final answer has a 2xx status, the body is not empty and, when the server published a length,
// the body has exactly that length. Anything else is a failure with a reason for the log; nothing
// half-received is ever handed on.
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
    // and the percentage is counted against it when the server publishes none.
    void start(const QUrl& url, Progress progress, Completion done, std::optional<qint64> expectedLength = std::nullopt);

    struct FileResult {
        bool ok = false;
        QString path;    // the new file holding the package, owned by the caller from now on
        QString error;   // for the log
    };
    using FileCompletion = std::function<void(const FileResult&)>;
    // Downloads into a new file in `folder` (created there exclusively, never through a link). With
    // `exactLength` the package must have exactly that many bytes, and a transfer is stopped as soon
    // as it passes it; without, at most kMaxPackageBytes. The network and the disk are served on a
    // worker thread, so nothing is held whole in memory and the main thread never waits on them;
    // `progress` and `done` run on the main thread, on the same terms as for start(). A failed or
    // cancelled download removes its file.
    void startToFile(const QUrl& url, const QString& folder, std::optional<qint64> exactLength, Progress progress,
                     FileCompletion done);

    void cancel();
    bool isRunning() const { return !m_reply.isNull() || m_fileJob != nullptr; }

    // The addresses a package may come from.
    static bool isAllowedUrl(const QUrl& url);
    // The largest package accepted: a guard against a server that never stops sending.
    static constexpr qint64 kMaxPackageBytes = 256LL * 1024 * 1024;

    // Why a finished reply is no package, if it is none: status, transport error, refused address.
    static std::optional<QString> replyFailure(QNetworkReply* reply);
    // Called on the thread that writes a download into its file, before each piece is written;
    // tests set it to see where the work runs.
    static std::function<void()>& fileWriteProbe();

private:
    struct FileJob;
    void finish(QNetworkReply* reply);
    void fail(const QString& error);
    static void stopFileJob(const std::shared_ptr<FileJob>& job);

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    Progress m_progress;
    Completion m_done;
    std::optional<qint64> m_expectedLength;
    std::shared_ptr<FileJob> m_fileJob;
    quint64 m_generation = 0;   // a queued failure of an earlier start or before a cancel is dropped
};
