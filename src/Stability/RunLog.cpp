#include "Stability/RunLog.h"

#include "Stability/ConsoleLog.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_mutex;
QString g_currentPath;

// Formats with the C locale: digits and separators never follow the user's locale.
QString cFormat(const QDateTime& t, const QString& pattern) { return QLocale::c().toString(t, pattern); }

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
        // What was printed and kept for the run log goes where the process was started instead.
        PrintedOutput::giveBackStandardStreams();
        TARVO_CONSOLE_LOG(QStringLiteral("Cannot create the run log ") + LogRedaction::homeShortened(path));
        // The logger's lines reach the system log; those the file misses are counted, and said in
        // the file should it open later, else as the process ends (on standard error too).
        Logger::setLogFilePath(path);
        return std::nullopt;
    }
    // Both streams, Qt's messages and the programs started from here reach the file a line at a
    // time, masked (PrintedOutput). Without a capture the streams go to the file as they are.
    if (!PrintedOutput::start(fd)) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO) ::close(fd);
    }
    {
        std::lock_guard lock(g_mutex);
        g_currentPath = path;
    }
    Logger::setLogFilePath(path);
    return path;
}

bool RunLog::flushCapturedOutput() { return PrintedOutput::flush(); }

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
