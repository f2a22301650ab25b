#include "Stability/RunLog.h"

#include "Stability/LogRedaction.h"
#include "Platform/WriteAll.h"
#include "Stability/ConsoleLog.h"
#include "Stability/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {
std::mutex g_mutex;
QString g_currentPath;

// Formats with the C locale: digits and separators never follow the user's locale.
QString cFormat(const QDateTime& t, const QString& pattern) { return QLocale::c().toString(t, pattern); }

// What this process and its children print (Qt's warnings, a link opener's complaints, a crash
// report) reaches the run log through a pipe and a small filter process, a line at a time, every
// address in a line shown by the log's one rule: a printed address never leaves its user-info or
// query in the file. The filter is a process of its own so that it outlives this one: a crash's
// last words and what a program started from here (a browser) prints after the application has
// ended still reach the file, and such a program never writes into a pipe without a reader.
//
// A flush writes a mark into the pipe and waits until the filter, past it, answers with a byte on
// a second pipe: everything printed before the flush is then in the file.
constexpr QByteArrayView kFlushMark("\x1etarvo-run-log-flush\x1e");
// A line longer than this is written in pieces rather than held.
constexpr qsizetype kMaxHeldBytes = 64 * 1024;
// How long a flush waits for the filter at most: a filter that cannot go on never holds the caller.
constexpr int kFlushPatienceMs = 5000;

// Whole lines, or a piece of one that is too long to hold or that a flush asks for. Only text that
// may hold an address is read as text: everything else keeps its bytes.
void writeShown(int fileFd, const QByteArray& text) {
    if (text.isEmpty()) return;
    const bool mayHoldAddress = text.contains('@') || text.contains("://");
    const QByteArray out = mayHoldAddress ? LogRedaction::scrubText(QString::fromUtf8(text)).toUtf8() : text;
    Platform::writeAll(fileFd, out.constData(), out.size());
}

// The filter process: reads the pipe until no writer is left, then ends.
[[noreturn]] void runFilter(int readFd, int ackFd, int fileFd) {
    QByteArray held;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held.append(buffer, n);
        for (qsizetype at; (at = held.indexOf(kFlushMark)) >= 0;) {
            writeShown(fileFd, held.left(at));
            held.remove(0, at + kFlushMark.size());
            Platform::writeAll(ackFd, "m", 1);
        }
        const qsizetype end = held.lastIndexOf('\n');
        if (end >= 0) {
            writeShown(fileFd, held.left(end + 1));
            held.remove(0, end + 1);
        }
        if (held.size() > kMaxHeldBytes) {
            writeShown(fileFd, held);
            held.clear();
        }
    }
    writeShown(fileFd, held);
    ::_exit(0);
}

// Starts the filter writing to `fileFd`; the pipe's write end and the answers' read end, or none.
std::optional<std::pair<int, int>> startFilter(int fileFd) {
    int data[2] = {-1, -1};
    int ack[2] = {-1, -1};
    if (::pipe2(data, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(ack, O_CLOEXEC) != 0) {
        ::close(data[0]);
        ::close(data[1]);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Started twice over, so that the filter belongs to no one and leaves no zombie; in a
        // session of its own, so that a terminal's Ctrl+C does not end it before the application.
        if (::fork() != 0) ::_exit(0);
        ::setsid();
        for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE}) ::signal(signal, SIG_IGN);
        // Only its own three descriptors stay open: the application's sockets, locks and pipes
        // are none of its business, and the pipe must end when the application's writers do.
        const int keep[3] = {::fcntl(data[0], F_DUPFD, 100), ::fcntl(ack[1], F_DUPFD, 100), ::fcntl(fileFd, F_DUPFD, 100)};
        for (int i = 0; i < 3; ++i) ::dup2(keep[i], 3 + i);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        if (::close_range(6, ~0U, 0) != 0) {
            for (long fd = 6, last = ::sysconf(_SC_OPEN_MAX); fd < last; ++fd) ::close(static_cast<int>(fd));
        }
        runFilter(3, 4, 5);
    }
    ::close(data[0]);
    ::close(ack[1]);
    if (child < 0) {
        ::close(data[1]);
        ::close(ack[0]);
        return std::nullopt;
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::make_pair(data[1], ack[0]);
}

// The current capture: the pipe the standard streams write into, and the filter's answers.
struct Capture {
    int writeFd = -1;
    int ackFd = -1;
    quint64 marks = 0;    // written into the pipe
    quint64 answers = 0;  // answered by the filter
};
std::mutex g_captureMutex;
Capture g_capture;

// Writes a mark and waits for the filter's answer, with g_captureMutex held.
void flushCurrentCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_capture.writeFd < 0 || !Platform::writeAll(g_capture.writeFd, kFlushMark.data(), kFlushMark.size())) return;
    ++g_capture.marks;
    QDeadlineTimer deadline(kFlushPatienceMs);
    while (g_capture.answers < g_capture.marks) {
        pollfd answer{g_capture.ackFd, POLLIN, 0};
        const int ready = ::poll(&answer, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char bytes[64];
        const ssize_t n = ::read(g_capture.ackFd, bytes, std::min<quint64>(sizeof bytes, g_capture.marks - g_capture.answers));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        g_capture.answers += static_cast<quint64>(n);
    }
}

} // namespace

QString RunLog::dayFolderName(const QDateTime& startTime) {
    return cFormat(startTime, QStringLiteral("yyyy-MM-dd"));
}

QString RunLog::fileName(const QDateTime& startTime, int sequence) {
    const QString stamp = cFormat(startTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (sequence <= 1) return QStringLiteral("LOG-") + stamp + QStringLiteral(".txt");
    // "_" sorts after ".", so the later run of the same second sorts as the newer file.
    return QStringLiteral("LOG-") + stamp + QStringLiteral("_%1.txt").arg(sequence, 2, 10, QLatin1Char('0'));
}

std::optional<QString> RunLog::start(const QString& root, const QDateTime& startTime) {
    const QString dayFolder = root + QLatin1Char('/') + dayFolderName(startTime);
    QDir().mkpath(dayFolder);
    // Run logs name devices, addresses and the user's actions: readable by the user alone.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(root, ownerOnly);
    QFile::setPermissions(dayFolder, ownerOnly);

    // Created exclusively: an existing file (an earlier run of the same second) is never replaced.
    QString path;
    int fd = -1;
    for (int sequence = 1; sequence < 1000 && fd < 0; ++sequence) {
        path = dayFolder + QLatin1Char('/') + fileName(startTime, sequence);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        TARVO_CONSOLE_LOG(QStringLiteral("Cannot create the run log ") + path);
        return std::nullopt;
    }
    // Both streams go through one pipe and the filter into the file, which every writer appends
    // to: lines of all writers land at the end. Without a filter they go to the file directly.
    {
        std::lock_guard lock(g_captureMutex);
        // Whatever an earlier run log's capture still holds goes into that file first.
        flushCurrentCapture();
        const auto filter = startFilter(fd);
        ::dup2(filter ? filter->first : fd, STDOUT_FILENO);
        ::dup2(filter ? filter->first : fd, STDERR_FILENO);
        ::close(fd);
        // The earlier filter ends once nothing writes to its pipe any more.
        if (g_capture.writeFd >= 0) ::close(g_capture.writeFd);
        if (g_capture.ackFd >= 0) ::close(g_capture.ackFd);
        g_capture = filter ? Capture{filter->first, filter->second} : Capture{};
        if (filter) {
            // A filter that has gone (killed from outside) costs the lines, never the application.
            struct sigaction pipeAction {};
            if (::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
        }
    }
    {
        std::lock_guard lock(g_mutex);
        g_currentPath = path;
    }
    Logger::setLogFilePath(path);
    return path;
}

void RunLog::flushCapturedOutput() {
    std::lock_guard lock(g_captureMutex);
    flushCurrentCapture();
}

QString RunLog::currentPath() {
    std::lock_guard lock(g_mutex);
    return g_currentPath;
}

std::optional<QDateTime> RunLog::dateFromName(const QString& name) {
    static const QRegularExpression day(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})$"));
    static const QRegularExpression file(
        QStringLiteral("^LOG-(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})(_\\d+)?\\.txt$"));
    const QLocale c = QLocale::c();
    if (const auto m = day.match(name); m.hasMatch()) {
        const QDate date = c.toDate(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) return std::nullopt;
        // A day folder may have been made at any time of its day: take the latest.
        return QDateTime(date.addDays(1), QTime(0, 0)).addMSecs(-1);
    }
    if (const auto m = file.match(name); m.hasMatch()) {
        const QDateTime t = c.toDateTime(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (t.isValid()) return t;
    }
    return std::nullopt;
}

std::optional<QDateTime> RunLog::fileSystemBirthTime(const QString& path) {
    const QDateTime birth = QFileInfo(path).birthTime(); // statx; invalid where the file system keeps none
    if (birth.isValid()) return birth;
    return std::nullopt;
}

std::optional<QDateTime> RunLog::creationTime(const QString& path, const BirthTimeReader& birthTime) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    if (const auto birth = birthTime ? birthTime(path) : fileSystemBirthTime(path)) return birth;
    return dateFromName(info.fileName());
}

void RunLog::deleteOldEntries(const QString& root, const QDateTime& now, const BirthTimeReader& birthTime) {
    QDir dir(root);
    if (!dir.exists()) return;
    const QDateTime cutOff = now.addDays(-5); // calendar days: the local time of day is kept
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = root + QLatin1Char('/') + name;
        const auto created = creationTime(path, birthTime);
        if (!created) {
            TARVO_CONSOLE_LOG(QStringLiteral("Error getting file attributes: no creation date for ") + path);
            continue;
        }
        if (!(*created < cutOff)) continue;
        const QFileInfo info(path);
        bool removed = false;
        if (info.isDir() && !info.isSymLink()) {
            removed = QDir(path).removeRecursively();
        } else {
            removed = QFile::remove(path);
        }
        if (removed) {
            TARVO_CONSOLE_LOG(QStringLiteral("Deleted file: ") + path);
        } else {
            TARVO_CONSOLE_LOG(QStringLiteral("Error deleting file %1: %2").arg(path, QStringLiteral("removal failed")));
        }
    }
}
