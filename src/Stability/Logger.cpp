#include "Stability/Logger.h"

#include "Stability/CallSiteNames.h"
#include "Stability/LogRedaction.h"
#include "Stability/PrintedOutput.h"

#include "Platform/Syslog.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <cstdio>
#include <limits>
#include <QRandomGenerator>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>
#include <vector>

namespace {
const QString kLevelKey = QStringLiteral("com.Tarvo.macOS.log.level");
const char* const kLoggerFilePath = __FILE__;

// Lines logged on a thread while it runs the store closure, written once the closure returns.
struct DeferredLine {
    LogLevel level;
    QByteArray utf8;
};
constexpr std::size_t kMaxDeferredLines = 64;
thread_local bool t_inStoreClosure = false;
thread_local std::vector<DeferredLine> t_deferred;
thread_local int t_deferredDropped = 0;
// The run log's writer has more than a sixteenth of what its queue may hold still to write
// (RunLogWriter::behindLocked): callers mask their lines themselves until it has caught up.
std::atomic<bool> g_writerBehind{false};

Platform::Syslog::Priority syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::verbose: return Platform::Syslog::Priority::Debug;
    case LogLevel::info: return Platform::Syslog::Priority::Info;
    case LogLevel::warning: return Platform::Syslog::Priority::Error;
    case LogLevel::error: return Platform::Syslog::Priority::Fault;
    }
    return Platform::Syslog::Priority::Info;
}

// One formatted line, masked already, to the run file and the system log.
void writeLine(LogLevel level, const QByteArray& utf8) { Logger::finishLine(utf8, utf8.size(), level); }

QString lastPathComponent(const char* path) {
    const QString p = QString::fromUtf8(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}
} // namespace

namespace {
qint64 secondOf(qint64 ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

// The local time now, without asking the time-zone database on every line: the offset from UTC
// is looked up once per second and thread (a daylight-saving change shows within a second).
struct LocalNow {
    qint64 ms;
    int offset; // seconds east of UTC
};
LocalNow localNow() {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    const qint64 second = secondOf(ms);
    if (second != cachedSecond) {
        offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        cachedSecond = second;
    }
    return {ms, offset};
}

QDateTime currentTime() {
    const LocalNow now = localNow();
    return QDateTime::fromMSecsSinceEpoch(now.ms, Qt::OffsetFromUTC, now.offset);
}

// Appends "[yyyy-MM-dd HH:mm:ss:SSS] " (C locale, Gregorian calendar, whatever the user's locale)
// for the instant `ms` at `offset` seconds east of UTC. All but the milliseconds are worked out once
// per second and thread.
void appendStamp(QString& line, qint64 ms, int offset) {
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    thread_local char head[40] = {};
    const qint64 second = secondOf(ms);
    if (second != cachedSecond || offset != cachedOffset) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(second, Qt::OffsetFromUTC, offset);
        const QDate d = at.date();
        const QTime t = at.time();
        std::snprintf(head, sizeof head, "[%04d-%02d-%02d %02d:%02d:%02d:", d.year(), d.month(), d.day(), t.hour(),
                      t.minute(), t.second());
        cachedSecond = second;
        cachedOffset = offset;
    }
    const int msec = static_cast<int>(ms - second * 1000);
    const char tail[] = {char('0' + msec / 100), char('0' + msec / 10 % 10), char('0' + msec % 10), ']', ' '};
    line += QLatin1String(head);
    line += QLatin1String(tail, sizeof tail);
}

// The level's symbol, made once.
const QString& levelSymbol(LogLevel level) {
    static const QString symbols[] = {logConsole(LogLevel::verbose), logConsole(LogLevel::info),
                                      logConsole(LogLevel::warning), logConsole(LogLevel::error)};
    const int i = static_cast<int>(level);
    return symbols[i >= 0 && i < 4 ? i : 1];
}
} // namespace

namespace {
// A random (version 4) identifier for each line, upper case without braces. The identifiers only
// tell lines apart, so the shared pseudo-random generator serves: no system call per line.
QString newUuid() {
    QRandomGenerator* random = QRandomGenerator::global();
    quint64 high = random->generate64();
    quint64 low = random->generate64();
    high = (high & ~quint64(0xF000)) | 0x4000;                       // version 4
    low = (low & ~(quint64(0xC) << 60)) | (quint64(0x8) << 60); // RFC 4122 variant
    const QUuid uuid(quint32(high >> 32), quint16(high >> 16), quint16(high), quint8(low >> 56), quint8(low >> 48),
                     quint8(low >> 40), quint8(low >> 32), quint8(low >> 24), quint8(low >> 16), quint8(low >> 8),
                     quint8(low));
    return uuid.toString(QUuid::WithoutBraces).toUpper();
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
    : uuid(newUuid()),
      level(level_),
      moduleName(std::move(module)),
      functionName(std::move(function)),
      lineNumber(line),
      content(std::move(content_)),
      timestamp(currentTime()) {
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
    QString line = levelSymbol(level);
    if (Logger::share().showDate()) appendStamp(line, timestamp.toMSecsSinceEpoch(), timestamp.offsetFromUtc());
    line += content;
    return line;
}

namespace {
// The reference date of the stored time stamps.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
} // namespace

QJsonObject LogEntity::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("uuid"), uuid},
                  {QStringLiteral("level"), static_cast<int>(level)},
                  {QStringLiteral("content"), content},
                  {QStringLiteral("timestamp"), static_cast<double>(kReferenceDate.msecsTo(timestamp)) / 1000.0}};
    if (moduleName) o.insert(QStringLiteral("moduleName"), *moduleName);
    if (fileName) o.insert(QStringLiteral("fileName"), *fileName);
    if (functionName) o.insert(QStringLiteral("functionName"), *functionName);
    if (lineNumber) o.insert(QStringLiteral("lineNumber"), *lineNumber);
    if (fileInfo) o.insert(QStringLiteral("fileInfo"), *fileInfo);
    return o;
}

std::optional<LogEntity> LogEntity::fromJson(const QJsonObject& o) {
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue uuid = o.value(QStringLiteral("uuid"));
    const QJsonValue level = o.value(QStringLiteral("level"));
    const QJsonValue content = o.value(QStringLiteral("content"));
    const QJsonValue timestamp = o.value(QStringLiteral("timestamp"));
    if (!id.isDouble() || !uuid.isString() || !level.isDouble() || !content.isString() || !timestamp.isDouble())
        return std::nullopt;
    // Numbers are range-checked before any conversion: a stored 1e308 is refused, not converted.
    const double rawLevel = level.toDouble();
    if (!(rawLevel >= -1000 && rawLevel <= 1000) || rawLevel != std::trunc(rawLevel)) return std::nullopt;
    const double seconds = timestamp.toDouble();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
    const auto parsedLevel = logLevelFromRaw(static_cast<int>(rawLevel));
    if (!parsedLevel) return std::nullopt;
    auto optionalText = [&o](const char* key) -> std::optional<std::optional<QString>> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::optional<QString>();
        if (!v.isString()) return std::nullopt; // present but of the wrong type
        return std::optional<QString>(v.toString());
    };
    const auto module = optionalText("moduleName");
    const auto file = optionalText("fileName");
    const auto function = optionalText("functionName");
    const auto info = optionalText("fileInfo");
    if (!module || !file || !function || !info) return std::nullopt;
    std::optional<int> line;
    const QJsonValue lineValue = o.value(QStringLiteral("lineNumber"));
    if (!lineValue.isUndefined() && !lineValue.isNull()) {
        if (!lineValue.isDouble()) return std::nullopt;
        const double rawLine = lineValue.toDouble();
        if (!(rawLine >= 0 && rawLine <= 1e9)) return std::nullopt;
        line = static_cast<int>(rawLine);
    }
    LogEntity e(content.toString(), *parsedLevel, *module, std::nullopt, *function, line);
    const double rawId = id.toDouble();
    e.id = (rawId >= -2147483648.0 && rawId <= 2147483647.0) ? static_cast<int>(rawId) : 0;
    e.uuid = uuid.toString();
    e.fileName = *file;
    e.fileInfo = *info;
    e.timestamp = kReferenceDate.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0))).toLocalTime();
    return e;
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
    m_hasStoreClosure.store(bool(m_storeClosure), std::memory_order_release);
}

bool Logger::isLogging(LogLevel level) {
    const Logger& l = share();
    return l.enable() && static_cast<int>(level) >= static_cast<int>(l.level());
}

const QString& CallSiteNames::shortFunctionName(const char* prettyFunction) {
    thread_local QHash<const char*, QString> names;
    auto it = names.constFind(prettyFunction);
    if (it == names.constEnd()) it = names.insert(prettyFunction, Logger::shortFunctionName(prettyFunction));
    return *it;
}

const QString& CallSiteNames::filePath(const char* path) {
    thread_local QHash<const char*, QString> paths;
    auto it = paths.constFind(path);
    if (it == paths.constEnd()) it = paths.insert(path, QString::fromUtf8(path));
    return *it;
}

#define TARVO_LOGGER_FORWARD(NAME, LEVEL)                                                                    \
    void Logger::NAME(const QString& message, const std::source_location& loc) {                            \
        if (!isLogging(LEVEL)) return;                                                                       \
        logLine(message, LEVEL, loc.file_name(), CallSiteNames::shortFunctionName(loc.function_name()),      \
                static_cast<int>(loc.line()));                                                               \
    }                                                                                                        \
    void Logger::NAME(const QStringList& items, const std::source_location& loc) {                          \
        if (!isLogging(LEVEL)) return;                                                                       \
        handlerLog(items, LEVEL, loc.file_name(), CallSiteNames::shortFunctionName(loc.function_name()),     \
                   static_cast<int>(loc.line()));                                                            \
    }
TARVO_LOGGER_FORWARD(verbose, LogLevel::verbose)
TARVO_LOGGER_FORWARD(info, LogLevel::info)
TARVO_LOGGER_FORWARD(warning, LogLevel::warning)
TARVO_LOGGER_FORWARD(error, LogLevel::error)
#undef TARVO_LOGGER_FORWARD

void Logger::handlerLog(const QStringList& items, LogLevel level, const char* file, const QString& functionName,
                        int line) {
    if (!isLogging(level)) return;
    logLine(items.size() == 1 ? items.first() : items.join(QLatin1Char('\n')), level, file, functionName, line);
}

void Logger::logLine(const QString& given, LogLevel level, const char* file, const QString& functionName, int line) {
    Logger& self = share();
    if (!self.enable()) return;
    if (static_cast<int>(level) < static_cast<int>(self.level())) return;

    // Call sites pass the compiler's file names, which live for the whole run: what is derived
    // from one is worked out once per thread.
    struct SiteFile {
        QString path;
        QString fileName;
        std::optional<QString> module;
    };
    thread_local QHash<const char*, SiteFile> siteFiles;
    const SiteFile* site = nullptr;
    if (file) {
        auto it = siteFiles.constFind(file);
        if (it == siteFiles.constEnd())
            it = siteFiles.insert(file, SiteFile{QString::fromUtf8(file), lastPathComponent(file), moduleName(file)});
        site = &*it;
    }
    const QString fileName = site ? site->fileName : QString();
    // The line is made in one buffer: "<symbol>[stamp] [File.cpp:12] function - message".
    const LocalNow now = localNow();
    QString text;
    text.reserve(fileName.size() + functionName.size() + given.size() + 48);
    text += levelSymbol(level);
    if (self.showDate()) appendStamp(text, now.ms, now.offset);
    const qsizetype contentStart = text.size();
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "%d", line);
    text += QLatin1Char('[');
    text += fileName;
    text += QLatin1Char(':');
    text += QLatin1String(number, digits);
    text += QLatin1String("] ");
    text += functionName;
    text += QLatin1String(" - ");
    // Every line, whoever wrote it, leaves out the secrets the application knows of: the run log
    // goes with every feedback. The words are masked by the run log's writer, so that the caller
    // pays for making the line only; by the caller while the writer is behind (the caller then
    // pays, instead of lines being lost), and where a store closure sees the line as the run log
    // keeps it.
    if (!t_inStoreClosure && !self.m_hasStoreClosure.load(std::memory_order_acquire)) {
        QByteArray formatted = text.toUtf8();
        if (g_writerBehind.load(std::memory_order_relaxed)) {
            formatted += LogRedaction::forRunLog(given).toUtf8();
            finishLine(formatted, formatted.size(), level);
        } else {
            const qsizetype wordsFrom = formatted.size();
            formatted += given.toUtf8();
            finishLine(formatted, wordsFrom, level);
        }
        return;
    }
    text += LogRedaction::forRunLog(given);
    const QByteArray formatted = text.toUtf8();
    if (t_inStoreClosure) {
        // Logged by the store closure itself: the closure is busy with the line that called it (and
        // holds its lock), so this line is kept and written once it has returned.
        if (t_deferred.size() < kMaxDeferredLines) {
            t_deferred.push_back({level, formatted});
        } else {
            ++t_deferredDropped;
        }
        return;
    }
    {
        std::lock_guard lock(self.m_closureMutex);
        if (self.m_storeClosure) {
            // The entity (with its identifier) is only made for the closure.
            LogEntity entity(text.mid(contentStart), level, site ? site->module : std::nullopt,
                             site ? std::optional<QString>(site->path) : std::nullopt,
                             functionName.isEmpty() ? std::nullopt : std::optional<QString>(functionName), line);
            entity.timestamp = QDateTime::fromMSecsSinceEpoch(now.ms, Qt::OffsetFromUTC, now.offset);
            struct Running {
                Running() { t_inStoreClosure = true; }
                ~Running() { t_inStoreClosure = false; }
            } running;
            self.m_storeClosure(entity);
        }
    }
    writeLine(level, formatted);
    if (t_deferred.empty() && t_deferredDropped == 0) return;
    std::vector<DeferredLine> deferred;
    deferred.swap(t_deferred);
    for (const DeferredLine& d : deferred) writeLine(d.level, d.utf8);
    if (const int dropped = std::exchange(t_deferredDropped, 0)) {
        const QByteArray note = LogEntity(QStringLiteral("Dropped %1 lines logged while a line was being stored").arg(dropped),
                                          LogLevel::warning, std::nullopt, std::nullopt, std::nullopt, std::nullopt)
                                    .debugDescription()
                                    .toUtf8();
        writeLine(LogLevel::warning, note);
    }
}

QByteArray Logger::finishedLine(const QByteArray& line, qsizetype wordsFrom, int level) {
    QByteArray masked = line;
    if (wordsFrom >= 0 && wordsFrom < line.size()) {
        const QString words = QString::fromUtf8(line.constData() + wordsFrom, line.size() - wordsFrom);
        masked = line.left(wordsFrom) + LogRedaction::forRunLog(words).toUtf8();
    }
    if (const auto known = logLevelFromRaw(level)) Platform::Syslog::write(syslogPriority(*known), masked);
    return masked;
}

void Logger::finishLine(const QByteArray& line, qsizetype wordsFrom, LogLevel level) {
    // Masked and sent to the system log by the run log's writer, in order with the file's other
    // lines; before there is a run file, here.
    const PrintedOutput::Queued queued = PrintedOutput::appendLogged(line, wordsFrom, static_cast<int>(level));
    const bool behind = queued == PrintedOutput::Queued::behind;
    if (g_writerBehind.load(std::memory_order_relaxed) != behind) g_writerBehind.store(behind, std::memory_order_relaxed);
    if (queued == PrintedOutput::Queued::no) finishedLine(line, wordsFrom, static_cast<int>(level));
}

void Logger::writeLog(const QString& line) { PrintedOutput::appendLogged(LogRedaction::forRunLog(line).toUtf8()); }

void Logger::setLogFilePath(const QString& path) { PrintedOutput::setLogFile(path); }

QString Logger::logFilePath() { return PrintedOutput::logFile(); }

// The logger's lines and printed output pass one queue to one writer: one flush waits for both.
void Logger::flush() { PrintedOutput::flush(); }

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
