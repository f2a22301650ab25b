#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>

enum class LogLevel : int { verbose = 0, info = 1, warning = 2, error = 3 };

// Accepts 0 to 3 only.
std::optional<LogLevel> logLevelFromRaw(int raw);
// The level's symbol at the start of every line.
QString logConsole(LogLevel level);

// One logged call, as handed to `storeClosure`.
struct LogEntity {
    int id = 0;
    QString uuid;
    LogLevel level = LogLevel::verbose;
    std::optional<QString> moduleName;
    std::optional<QString> fileName;
    std::optional<QString> functionName;
    std::optional<int> lineNumber;
    std::optional<QString> fileInfo;
    QString content;
    QDateTime timestamp;

    LogEntity(QString content, LogLevel level, std::optional<QString> module, std::optional<QString> file,
              std::optional<QString> function, std::optional<int> line);
    // The formatted line (symbol, optional time stamp, content).
    QString debugDescription() const;

    // Keyed by the field names; absent optionals are left out. "level" is the raw value and
    // "timestamp" the seconds since 2001-01-01 00:00:00 UTC, as a number.
    QJsonObject toJson() const;
    // Requires "id", "uuid", "level" (0 to 3), "content" and "timestamp"; none otherwise.
    static std::optional<LogEntity> fromJson(const QJsonObject& json);
    QString description() const { return debugDescription(); }
};

// The process-wide logger. A call passes the on/off switch and the minimum level, becomes one line
// "<symbol>[yyyy-MM-dd HH:mm:ss:SSS] [File.cpp:12] function - message" and goes to the run's log
// file and the system log. The caller only makes the line: the run log's one writer masks its
// message (known secrets, the home folder), appends it in order with what is printed
// (PrintedOutput) and sends it to the system log. Before there is a run file, while the writer is
// behind (RunLogWriter::behindLocked), and for a store closure (which sees the line masked), the
// caller masks it.
class Logger {
public:
    static Logger& share();

    bool enable() const { return m_enable.load(std::memory_order_relaxed); }
    void setEnable(bool on) { m_enable.store(on, std::memory_order_relaxed); }
    LogLevel level() const { return static_cast<LogLevel>(m_level.load(std::memory_order_relaxed)); }
    // Stores the raw value under "com.Tarvo.macOS.log.level" at once.
    void setLevel(LogLevel level);

    bool showDate() const { return m_showDate.load(); }
    void setShowDate(bool on) { m_showDate.store(on); }
    bool showFileInfo() const { return m_showFileInfo.load(); }
    void setShowFileInfo(bool on) { m_showFileInfo.store(on); }

    // Receives every entity that passes the filters, on the caller's thread. Lines the closure logs
    // itself are not handed to it again: they are written after it returns (up to 64 per call, the
    // rest counted in one line).
    void setStoreClosure(std::function<void(const LogEntity&)> closure);

    // True when a call at `level` would be logged: lets hot paths skip building expensive texts.
    static bool isLogging(LogLevel level);

    static void verbose(const QString& message, const std::source_location& loc = std::source_location::current());
    static void info(const QString& message, const std::source_location& loc = std::source_location::current());
    static void warning(const QString& message, const std::source_location& loc = std::source_location::current());
    static void error(const QString& message, const std::source_location& loc = std::source_location::current());
    static void verbose(const QStringList& items, const std::source_location& loc = std::source_location::current());
    static void info(const QStringList& items, const std::source_location& loc = std::source_location::current());
    static void warning(const QStringList& items, const std::source_location& loc = std::source_location::current());
    static void error(const QStringList& items, const std::source_location& loc = std::source_location::current());

    // `function` is the calling function's name as it should appear in the line.
    static void handlerLog(const QStringList& items, LogLevel level, const char* file, const QString& function, int line);
    // Appends one line to the run's log file, asynchronously.
    static void writeLog(const QString& line);
    // A formatted line (UTF-8) finished, on the thread that writes it: the caller's words, from byte
    // `wordsFrom` on (none when at the end), with every known secret masked and the home folder
    // written "~" (LogRedaction::forRunLog), the head before them (symbol, stamp, call site) as it
    // stands; sent to the system log at `level` (0 to 3; any other: not sent). The line the file keeps.
    static QByteArray finishedLine(const QByteArray& line, qsizetype wordsFrom, int level);
    // Hands a formatted line to the run log's writer, which finishes it (finishedLine) in order with
    // everything else the file takes; without a run file, finishes it on the caller's thread.
    static void finishLine(const QByteArray& line, qsizetype wordsFrom, LogLevel level);

    // The run's log file, once start-up has created it. Until then lines reach the system log only.
    static void setLogFilePath(const QString& path);
    static QString logFilePath();
    // Waits until every line handed to the file so far has been written (tests, shutdown), as long
    // as the file moves: on a stalled disk it comes back after half a second, and at once when a
    // flush before found it stalled and nothing has moved since.
    static void flush();

    // The module name of a call site: the first path part that does not occur in this file's path.
    static std::optional<QString> moduleName(const char* path);
    // "void ns::Type::fn(int) const" -> "Type::fn".
    static QString shortFunctionName(const char* prettyFunction);

private:
    Logger();
    // One line of `message` (the joined items of a call).
    static void logLine(const QString& message, LogLevel level, const char* file, const QString& function, int line);
    std::atomic<bool> m_enable{true};
    std::atomic<int> m_level{0};
    std::atomic<bool> m_showDate{true};
    std::atomic<bool> m_showFileInfo{true};
    std::mutex m_closureMutex;
    std::function<void(const LogEntity&)> m_storeClosure;
    std::atomic<bool> m_hasStoreClosure{false}; // read without the lock: a line for nobody takes none
};

// The module-wide print: texts become one info line (function "print(_:)"); anything else, or any
// call while the logger is off, goes to standard output.
void print(const QStringList& items = {});
void print(const QString& text);
