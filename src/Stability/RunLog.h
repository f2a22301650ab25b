#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The run's log file: <root>/<yyyy-MM-dd>/LOG-<yyyy-MM-dd HH:mm:ss>.txt, named by the local start
// time (Gregorian calendar, C locale, whatever the user's settings), receiving standard output,
// standard error and the logger, all appending. What is printed reaches it a line at a time, masked
// as log lines are (PrintedOutput).
class RunLog {
public:
    // Creates the folders and this run's file, redirects standard output and standard error into
    // it and hands it to the logger. A second run started within the same second gets the next
    // free name ("..._02.txt", sorting after the first) instead of deleting the first run's log.
    // Returns the file's path; none when the file could not be created (output stays where it was).
    static std::optional<QString> start(const QString& root, const QDateTime& startTime);

    // The path a run started at `startTime` would use, without touching the disk.
    static QString dayFolderName(const QDateTime& startTime);
    static QString fileName(const QDateTime& startTime, int sequence = 1);

    // Deletes every entry directly below `root` (day folder or stray file) created strictly
    // earlier than five calendar days before `now`. Where the file system keeps no creation time,
    // the date in the entry's name counts: a day folder "yyyy-MM-dd" as of the end of that day, a
    // run file by its start time. An entry with neither is kept.
    // `birthTime` reads the file system's creation time (none when not kept); tests replace it.
    using BirthTimeReader = std::function<std::optional<QDateTime>(const QString& path)>;
    static void deleteOldEntries(const QString& root, const QDateTime& now, const BirthTimeReader& birthTime = {});
    static std::optional<QDateTime> fileSystemBirthTime(const QString& path);

    // An entry's creation time by the rule above; none when it cannot be told.
    static std::optional<QDateTime> creationTime(const QString& path, const BirthTimeReader& birthTime = {});
    static std::optional<QDateTime> dateFromName(const QString& name);

    // This run's file, once start() has made it.
    static QString currentPath();
    // Waits until what was printed so far has reached the run log, giving up once that has not
    // moved for half a second (false then); the logger's flush does this first.
    static bool flushCapturedOutput();
};
