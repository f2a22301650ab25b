#include "Stability/Logger.h"

#include "Platform/Syslog.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QUuid>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>

namespace {
const QString kLevelKey = QStringLiteral("com.Tarvo.macOS.log.level");
const char* const kLoggerFilePath = __FILE__;

// The run's log file: one writer thread appends lines in the order they were logged, so a slow
// disk never stalls a caller (the HID paths log every report at verbose).
class FileSink {
public:
    static FileSink& instance() {
        static FileSink* sink = new FileSink; // lives to the end of the process; its thread is detached
        return *sink;
    }

    void setPath(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_path = path;
        m_pathChanged = true;
    }
    QString path() {
        std::lock_guard lock(m_mutex);
        return m_path;
    }

    void append(QByteArray line) {
        {
            std::lock_guard lock(m_mutex);
            if (m_path.isEmpty()) return; // no run file yet: the system log has the line
            m_lines.push_back(std::move(line));
            ++m_queued;
        }
        m_cv.notify_one();
    }

    void flush() {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_queued;
        m_doneCv.wait(lock, [&] { return m_written >= target; });
    }

private:
    FileSink() { std::thread([this] { run(); }).detach(); }

    void run() {
        QFile file;
        for (;;) {
            std::deque<QByteArray> batch;
            QString path;
            bool reopen = false;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return !m_lines.empty(); });
                batch.swap(m_lines);
                path = m_path;
                reopen = std::exchange(m_pathChanged, false);
            }
            if (reopen && file.isOpen()) file.close();
            if (!file.isOpen() && !path.isEmpty()) {
                file.setFileName(path);
                // Append only: standard output and standard error share this file.
                if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    std::lock_guard lock(m_mutex);
                    m_pathChanged = true; // try again with the next line
                }
            }
            if (file.isOpen()) {
                QByteArray chunk;
                for (QByteArray& l : batch) {
                    chunk += l;
                    chunk += '\n';
                }
                file.write(chunk);
                file.flush();
            }
            {
                std::lock_guard lock(m_mutex);
                m_written += batch.size();
            }
            m_doneCv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_doneCv;
    std::deque<QByteArray> m_lines;
    QString m_path;
    bool m_pathChanged = false;
    quint64 m_queued = 0;
    quint64 m_written = 0;
};

Platform::Syslog::Priority syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::verbose: return Platform::Syslog::Priority::Debug;
    case LogLevel::info: return Platform::Syslog::Priority::Info;
    case LogLevel::warning: return Platform::Syslog::Priority::Error;
    case LogLevel::error: return Platform::Syslog::Priority::Fault;
    }
    return Platform::Syslog::Priority::Info;
}

QString lastPathComponent(const char* path) {
    const QString p = QString::fromUtf8(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}
} // namespace

std::optional<LogLevel> logLevelFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<LogLevel>(raw);
}

QString logConsole(LogLevel level) {
    switch (level) {
    case LogLevel::verbose: return QStringLiteral("\u25FD\uFE0F");
    case LogLevel::info: return QString::fromUtf8("\xF0\x9F\x94\xB7");
    case LogLevel::warning: return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error: return QStringLiteral("\u274C");
    }
    return {};
}

LogEntity::LogEntity(QString content_, LogLevel level_, std::optional<QString> module, std::optional<QString> file,
                     std::optional<QString> function, std::optional<int> line)
    : uuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      level(level_),
      moduleName(std::move(module)),
      functionName(std::move(function)),
      lineNumber(line),
      content(std::move(content_)),
      timestamp(QDateTime::currentDateTime()) {
    if (file) {
        const qsizetype slash = file->lastIndexOf(QLatin1Char('/'));
        fileName = slash < 0 ? *file : file->mid(slash + 1);
    }
    if (file && functionName && lineNumber) {
        fileInfo = *fileName + QLatin1Char('.') + *functionName + QLatin1Char('[') + QString::number(*lineNumber) +
                   QLatin1Char(']');
    }
}

QString LogEntity::debugDescription() const {
    QString line = logConsole(level);
    if (Logger::share().showDate()) {
        // C locale, Gregorian calendar, whatever the user's locale.
        line += QLatin1Char('[') + timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")) +
                QLatin1String("] ");
    }
    line += content;
    return line;
}

Logger::Logger() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    const qint64 stored = defaults.contains(kLevelKey) ? defaults.integer(kLevelKey) : 0;
    const auto level = (stored >= 0 && stored <= 3) ? logLevelFromRaw(static_cast<int>(stored)) : std::nullopt;
    m_level.store(static_cast<int>(level.value_or(LogLevel::info)));
}

Logger& Logger::share() {
    static Logger* logger = new Logger; // never destroyed: lines may be logged during shutdown
    return *logger;
}

void Logger::setLevel(LogLevel level) {
    m_level.store(static_cast<int>(level));
    Platform::UserDefaults::standard().setValue(kLevelKey, static_cast<int>(level));
}

void Logger::setStoreClosure(std::function<void(const LogEntity&)> closure) {
    std::lock_guard lock(m_closureMutex);
    m_storeClosure = std::move(closure);
}

bool Logger::isLogging(LogLevel level) {
    const Logger& l = share();
    return l.enable() && static_cast<int>(level) >= static_cast<int>(l.level());
}

#define TARVO_LOGGER_FORWARD(NAME, LEVEL)                                                                       \
    void Logger::NAME(const QString& message, const std::source_location& loc) {                               \
        handlerLog(QStringList{message}, LEVEL, loc.file_name(), shortFunctionName(loc.function_name()),      \
                   static_cast<int>(loc.line())); \
    }                                                                                                           \
    void Logger::NAME(const QStringList& items, const std::source_location& loc) {                             \
        handlerLog(items, LEVEL, loc.file_name(), shortFunctionName(loc.function_name()), static_cast<int>(loc.line())); \
    }
TARVO_LOGGER_FORWARD(verbose, LogLevel::verbose)
TARVO_LOGGER_FORWARD(info, LogLevel::info)
TARVO_LOGGER_FORWARD(warning, LogLevel::warning)
TARVO_LOGGER_FORWARD(error, LogLevel::error)
#undef TARVO_LOGGER_FORWARD

void Logger::handlerLog(const QStringList& items, LogLevel level, const char* file, const QString& functionName,
                        int line) {
    Logger& self = share();
    if (!self.enable()) return;
    if (static_cast<int>(level) < static_cast<int>(self.level())) return;

    const QString message = items.join(QLatin1Char('\n'));
    const QString fileName = file ? lastPathComponent(file) : QString();
    QString content;
    content.reserve(fileName.size() + functionName.size() + message.size() + 16);
    content += QLatin1Char('[') + fileName + QLatin1Char(':') + QString::number(line) + QLatin1String("] ") +
               functionName + QLatin1String(" - ") + message;

    LogEntity entity(std::move(content), level, moduleName(file),
                     file ? std::optional<QString>(QString::fromUtf8(file)) : std::nullopt,
                     functionName.isEmpty() ? std::nullopt : std::optional<QString>(functionName), line);
    {
        std::lock_guard lock(self.m_closureMutex);
        if (self.m_storeClosure) self.m_storeClosure(entity);
    }
    const QString formatted = entity.debugDescription();
    writeLog(formatted);
    Platform::Syslog::write(syslogPriority(level), formatted.toUtf8());
}

void Logger::writeLog(const QString& line) { FileSink::instance().append(line.toUtf8()); }

void Logger::setLogFilePath(const QString& path) { FileSink::instance().setPath(path); }

QString Logger::logFilePath() { return FileSink::instance().path(); }

void Logger::flush() { FileSink::instance().flush(); }

std::optional<QString> Logger::moduleName(const char* path) {
    if (!path) return std::nullopt;
    const QString own = QString::fromUtf8(kLoggerFilePath);
    const QStringList parts = QString::fromUtf8(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!own.contains(part)) return part;
    }
    return QStringLiteral("Unknown Module");
}

QString Logger::shortFunctionName(const char* prettyFunction) {
    if (!prettyFunction) return {};
    const QString f = QString::fromUtf8(prettyFunction);
    // Cut the parameter list at the first "(" that is not part of "operator()", then the return type.
    qsizetype paren = f.indexOf(QLatin1Char('('));
    if (paren > 0 && f.mid(0, paren).endsWith(QLatin1String("operator")) && f.mid(paren, 2) == QLatin1String("()"))
        paren = f.indexOf(QLatin1Char('('), paren + 2);
    QString head = paren < 0 ? f : f.left(paren);
    // Lambdas: "Foo::bar()::<lambda()>" keep the enclosing function.
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) head = head.mid(space + 1);
    const QStringList parts = head.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    if (parts.size() >= 2) return parts[parts.size() - 2] + QStringLiteral("::") + parts.last();
    return head;
}

void print(const QStringList& items) {
    if (Logger::share().enable()) {
        Logger::handlerLog(items, LogLevel::info, kLoggerFilePath, QStringLiteral("print(_:)"), __LINE__);
        return;
    }
    QString joined(QLatin1Char('['));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) joined += QLatin1String(", ");
        joined += QLatin1Char('"') + items[i] + QLatin1Char('"');
    }
    joined += QLatin1String("]\n");
    std::fputs(joined.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void print(const QString& text) { print(QStringList{text}); }
