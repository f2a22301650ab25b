/*
 * Checks the logger from the outside, through three places where a line shows up: the entity given
 * to the store closure, the text of the run file, and the JSON form of an entity. The logger is
 * one shared object, so its level, switch, store closure and file path outlive a test, and small
 * guard objects or closing calls put them back. Entities can be read as soon as a log call
 * returns, while the run file is written apart from the call and has to be flushed before it is
 * read. The later tests combine these to check masking of secrets, logging from inside the store
 * closure, and lines whose file cannot be opened.
 */
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"
#include "Platform/UserDefaults.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

namespace {
// Collects the entities of log calls while it lives. Tests read the list right after logging, with
// no flush, so they depend on the closure running before the log call returns. The list has no
// lock, so only one thread may log at a time.
struct Capture {
    std::vector<LogEntity> entities;
    Capture() {
        // The closure holds this object's address, so a Capture has to stay where it was built; a
        // copied or moved one would leave the logger filling the old list.
        Logger::share().setStoreClosure([this](const LogEntity& e) { entities.push_back(e); });
    }
    // Must run before the list goes away, or the next logged line would be appended to a destroyed
    // vector.
    ~Capture() { Logger::share().setStoreClosure(nullptr); }
};

// Saves the level when built and restores it at scope end, also when an ASSERT returns early. The
// switch is not saved: it is turned on whatever it was before.
struct LevelGuard {
    LogLevel saved = Logger::share().level();
    ~LevelGuard() {
        Logger::share().setLevel(saved);
        Logger::share().setEnable(true);
    }
};

// An empty run file the logger writes into, at the verbose level, while it lives.
struct RunFile {
    // Declared first, so the old level is saved before the constructor body sets verbose, and is
    // restored only after the destructor has cleared the path.
    LevelGuard guard;
    QString path;
    explicit RunFile(const QString& name) : path(TestUtil::tempRoot() + QLatin1Char('/') + name) {
        Logger::share().setLevel(LogLevel::verbose);
        empty();
        Logger::setLogFilePath(path);
    }
    ~RunFile() { Logger::setLogFilePath(QString()); }
    // Truncates the file in place and leaves the logger's path alone, so one RunFile can serve
    // several rounds. Lines still waiting to be written would land after the truncation, so flush
    // first; text() does that.
    void empty() const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // What the file holds once everything logged so far is in it.
    QString text() const {
        TestUtil::flushRunLog();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
};
} // namespace

TEST(Logger, FiltersByMinimumLevelAndSwitch) {
    LevelGuard guard;
    Capture capture;
    struct Row { LogLevel minimum; LogLevel call; bool logged; };
    // The minimum is inclusive: warning passes at minimum warning and fails at minimum error.
    const Row rows[] = {
        {LogLevel::warning, LogLevel::warning, true},
        {LogLevel::error, LogLevel::warning, false},
        {LogLevel::verbose, LogLevel::verbose, true},
        {LogLevel::info, LogLevel::verbose, false},
    };
    for (const Row& r : rows) {
        capture.entities.clear();
        Logger::share().setLevel(r.minimum);
        Logger::handlerLog({QStringLiteral("x")}, r.call, __FILE__, QStringLiteral("f"), 1);
        EXPECT_EQ(capture.entities.size(), r.logged ? 1u : 0u);
    }
    Logger::share().setLevel(LogLevel::verbose);
    // The switch outranks the level: at minimum verbose even an error is dropped.
    Logger::share().setEnable(false);
    capture.entities.clear();
    Logger::error(QStringLiteral("dropped"));
    EXPECT_TRUE(capture.entities.empty());
}

TEST(Logger, LevelIsStoredUnderItsKey) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::error);
    // The level is stored as its integer, so the enum's numbers are part of the saved format;
    // renumbering them would change the meaning of settings already stored.
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("com.Tarvo.macOS.log.level")), 3);
}

TEST(Logger, LineFormatJoinsItemsAndNamesTheCallSite) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    Capture capture;
    Logger::info(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(capture.entities.size(), 1u);
    const LogEntity& e = capture.entities.front();
    EXPECT_EQ(e.fileName.value_or(QString()), QStringLiteral("LoggerTest.cpp"));
    EXPECT_TRUE(e.content.startsWith(QStringLiteral("[LoggerTest.cpp:")));
    // Items of a list are joined by a newline, not a space, so one entity can cover several lines
    // of text.
    EXPECT_TRUE(e.content.endsWith(QStringLiteral(" - a\nb"))) << e.content.toStdString();
    const QString line = e.debugDescription();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("\xF0\x9F\x94\xB7[")));
    // symbol, "[", 23-character date, "] ", content
    EXPECT_EQ(line.mid(logConsole(LogLevel::info).size() + 24, 2), QStringLiteral("] "));
    EXPECT_EQ(line.mid(logConsole(LogLevel::info).size() + 26), e.content);
}

// The stamp is the entity's own local time, also for entities of the same second at other offsets
// from UTC (stored entities come back in the zone of their time stamp).
TEST(Logger, StampIsTheLocalTimeOfEachEntity) {
    LevelGuard guard;
    struct Case {
        int offsetSeconds;
        const char* stamp;
    };
    // One instant, seen at different offsets: 00:59:59.999 UTC is 01:59:59 at +3600 s and 19:29:59
    // of the day before at -19800 s. The last row returns to offset 0, so a stamp reused for the
    // same second without regard to the offset would fail here.
    const Case cases[] = {{0, "[2026-03-29 00:59:59:999] "},
                          {3600, "[2026-03-29 01:59:59:999] "},
                          {-5 * 3600 - 1800, "[2026-03-28 19:29:59:999] "},
                          {0, "[2026-03-29 00:59:59:999] "}};
    const qint64 ms = QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    for (const Case& c : cases) {
        LogEntity e(QStringLiteral("x"), LogLevel::error, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        e.timestamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, c.offsetSeconds);
        EXPECT_EQ(e.debugDescription(), logConsole(LogLevel::error) + QLatin1String(c.stamp) + QStringLiteral("x"))
            << c.offsetSeconds;
    }
    LogEntity early(QStringLiteral("y"), LogLevel::verbose, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // One millisecond before the epoch. Splitting -1 by a division that rounds toward zero would
    // give second 0 and a negative remainder; the stamp needs second -1 and 999 ms.
    early.timestamp = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    EXPECT_EQ(early.debugDescription(), logConsole(LogLevel::verbose) + QStringLiteral("[1969-12-31 23:59:59:999] y"));
}

TEST(Logger, ShortFunctionNames) {
    // Return type, arguments and trailing qualifiers go, and at most the last two parts of the
    // qualified name stay: ns::Foo::bar becomes Foo::bar.
    EXPECT_EQ(Logger::shortFunctionName("void Dongle::send(const QByteArray&)"), QStringLiteral("Dongle::send"));
    EXPECT_EQ(Logger::shortFunctionName("static void ns::Foo::bar(int) const"), QStringLiteral("Foo::bar"));
    EXPECT_EQ(Logger::shortFunctionName("int main(int, char**)"), QStringLiteral("main"));
    EXPECT_EQ(Logger::shortFunctionName(nullptr), QString());
}

TEST(Logger, LinesReachTheRunFileInOrderOnceItExists) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    // Logged before the path is set, so it must not turn up in the file later.
    Logger::info(QStringLiteral("before the file"));
    const QString path = TestUtil::tempRoot() + QStringLiteral("/run-log.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Logger::setLogFilePath(path);
    for (int i = 0; i < 50; ++i) Logger::info(QStringLiteral("line %1").arg(i));
    TestUtil::flushRunLog();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("before the file")));
    qsizetype pos = 0;
    for (int i = 0; i < 50; ++i) {
        const qsizetype next = text.indexOf(QStringLiteral(" - line %1\n").arg(i), pos);
        ASSERT_GE(next, pos) << i;
        pos = next;
    }
    Logger::setLogFilePath(QString());
}

// The run file's line and the entity handed to the store closure tell the same line.
TEST(Logger, TheRunFilesLineIsTheEntitysLine) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    const QString path = TestUtil::tempRoot() + QStringLiteral("/run-log-entity.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Logger::setLogFilePath(path);
    Capture capture;
    // Two items with characters of two and three UTF-8 bytes, so the comparison below covers both
    // the encoding and the newline inside an entity.
    Logger::warning(QStringList{QStringLiteral("Größe"), QStringLiteral("第二行")});
    TestUtil::flushRunLog();
    ASSERT_EQ(capture.entities.size(), 1u);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), capture.entities.front().debugDescription() + QLatin1Char('\n'));
    Logger::setLogFilePath(QString());
}

TEST(LogEntity, JsonRoundTripLeavesAbsentOptionalsOut) {
    LogEntity full(QStringLiteral("[A.cpp:3] f - hi"), LogLevel::warning, QStringLiteral("DeviceCenter"),
                   QStringLiteral("/src/DeviceCenter/A.cpp"), QStringLiteral("f"), 3);
    full.id = 9;
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.value(QStringLiteral("level")).toInt(), 2);
    EXPECT_EQ(json.value(QStringLiteral("fileName")).toString(), QStringLiteral("A.cpp"));
    // Built from the other fields as file name, function and line in brackets; the file name is
    // the last part of the path passed in.
    EXPECT_EQ(json.value(QStringLiteral("fileInfo")).toString(), QStringLiteral("A.cpp.f[3]"));
    const auto back = LogEntity::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 9);
    EXPECT_EQ(back->uuid, full.uuid);
    EXPECT_EQ(back->level, LogLevel::warning);
    EXPECT_EQ(back->moduleName, full.moduleName);
    EXPECT_EQ(back->fileInfo, full.fileInfo);
    EXPECT_EQ(back->content, full.content);
    // Compared as milliseconds since the epoch, so the zone the decoded time carries does not
    // matter.
    EXPECT_EQ(back->timestamp.toMSecsSinceEpoch(), full.timestamp.toMSecsSinceEpoch());

    const LogEntity bare(QStringLiteral("x"), LogLevel::info, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const QJsonObject bareJson = bare.toJson();
    // An unset optional is left out as a key, not written as null, and a record without these keys
    // still decodes.
    for (const char* key : {"moduleName", "fileName", "functionName", "lineNumber", "fileInfo"})
        EXPECT_FALSE(bareJson.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(LogEntity::fromJson(bareJson));
}

TEST(LogEntity, JsonDecodingRejectsBadRecords) {
    const LogEntity e(QStringLiteral("x"), LogLevel::info, std::nullopt, std::nullopt, std::nullopt, 1);
    QJsonObject badLevel = e.toJson();
    // One past error, which is stored as 3.
    badLevel.insert(QStringLiteral("level"), 4);
    QJsonObject noContent = e.toJson();
    noContent.remove(QStringLiteral("content"));
    QJsonObject badLine = e.toJson();
    // lineNumber may be missing, but a value of the wrong type rejects the whole record.
    badLine.insert(QStringLiteral("lineNumber"), QStringLiteral("one"));
    for (const QJsonObject& o : {badLevel, noContent, badLine, QJsonObject{}}) EXPECT_FALSE(LogEntity::fromJson(o));
    // Numbers no integer holds are refused before any conversion.
    for (const char* key : {"level", "timestamp", "lineNumber"}) {
        // A 64-bit signed integer ends near 9.22e18, so 9.3e18 is just too large. Converting such
        // a double to an integer is undefined behaviour in C++, hence the range check has to come
        // first.
        for (double huge : {1e308, -1e308, 9.3e18}) {
            QJsonObject o = e.toJson();
            o.insert(QLatin1String(key), huge);
            EXPECT_FALSE(LogEntity::fromJson(o)) << key << " " << huge;
        }
    }
    QJsonObject hugeId = e.toJson();
    // The id is treated more leniently than the other numbers: one out of range does not cost the
    // record.
    hugeId.insert(QStringLiteral("id"), 1e308);
    EXPECT_TRUE(LogEntity::fromJson(hugeId));
}

TEST(Logger, PrintLogsTextsAsInfoFromPrint) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    Capture capture;
    print();
    print(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(capture.entities.size(), 2u);
    EXPECT_EQ(capture.entities[0].level, LogLevel::info);
    // The function name is a fixed text, not the name of the calling test.
    EXPECT_EQ(capture.entities[0].functionName, QStringLiteral("print(_:)"));
    EXPECT_TRUE(capture.entities[0].content.endsWith(QStringLiteral("print(_:) - ")));
    EXPECT_TRUE(capture.entities[1].content.endsWith(QStringLiteral(" - a\nb")));
    // The part up to the first bracket holds file and line. The two print calls stand on different
    // lines here, yet the parts are equal, so the recorded position is not the caller's.
    EXPECT_EQ(capture.entities[0].content.section(QLatin1Char(']'), 0, 0),
              capture.entities[1].content.section(QLatin1Char(']'), 0, 0)); // same file and line
}

TEST(Logger, ModuleNameIsTheFirstPathPartOutsideTheLoggersPath) {
    EXPECT_EQ(Logger::moduleName(nullptr), std::nullopt);
    EXPECT_EQ(Logger::moduleName("/nowhere-like-this/x.cpp"), QStringLiteral("nowhere-like-this"));
    // The result depends on where the sources were built, so only its presence is checked.
    const std::optional<QString> own = Logger::moduleName(__FILE__);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isEmpty());
}

// A store closure that logs itself: the call returns, the closure sees only the lines it was given,
// and what it logged reaches the run file after the line being stored, up to a bound.
TEST(Logger, LinesTheStoreClosureLogsAreWrittenAfterItReturns) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    const QString path = TestUtil::tempRoot() + QStringLiteral("/closure-log.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Logger::setLogFilePath(path);
    struct Row { int linesPerCall; int written; int dropped; };
    // With 100 lines from one call, 64 are kept and 36 dropped. The file then has 66 lines: the
    // outer one, the 64, and one notice giving the number dropped.
    const Row rows[] = {{1, 1, 0}, {100, 64, 36}};
    for (const Row& r : rows) {
        ASSERT_TRUE(f.resize(0));
        auto seen = std::make_shared<QStringList>();
        // The list is shared, so it stays valid for the closure on the other thread as well as for
        // the checks below.
        Logger::share().setStoreClosure([seen, n = r.linesPerCall](const LogEntity& e) {
            seen->append(e.content);
            for (int i = 0; i < n; ++i) Logger::info(QStringLiteral("stored %1").arg(i));
        });
        // On its own thread: a logger that locks up must fail this test, not hang the suite.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread([&done] {
            Logger::warning(QStringLiteral("outer line"));
            done.set_value();
        }).detach();
        if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fputs("a store closure that logs locked the logger up\n", stderr);
            // Ends the process at once, with no destructors. Returning from the test instead would
            // destroy the promise that the stuck, detached thread still refers to.
            std::_Exit(1);
        }
        Logger::share().setStoreClosure(nullptr);
        TestUtil::flushRunLog();
        // One entry only: lines logged from inside the closure are not handed back to it, which
        // would otherwise recurse without end.
        ASSERT_EQ(seen->size(), 1) << r.linesPerCall;
        EXPECT_TRUE(seen->front().endsWith(QStringLiteral(" - outer line")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.close();
        ASSERT_EQ(lines.size(), 1 + r.written + (r.dropped ? 1 : 0)) << r.linesPerCall;
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - outer line")));
        for (int i = 0; i < r.written; ++i) {
            EXPECT_TRUE(lines[1 + i].endsWith(QStringLiteral(" - stored %1").arg(i))) << lines[1 + i].toStdString();
        }
        if (r.dropped) {
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Dropped %1 lines logged while a line was being stored").arg(r.dropped)))
                << lines.last().toStdString();
        }
    }
    Logger::setLogFilePath(QString());
}

// Every line that reaches the run file and the store closure leaves out a secret the application
// knows of, in whatever form the line holds it.
TEST(Logger, EveryLineLeavesOutTheKnownSecrets) {
    RunFile run(QStringLiteral("run-log-secrets.txt"));
    LogRedaction::rememberSecret(QStringLiteral("logger-secret 9/Z"));
    // Masked by the caller for a store closure, else by the run log's writer.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "with a store closure" : "without a store closure");
        run.empty();
        std::optional<Capture> capture;
        // Built in place, because the closure keeps the address of the Capture; it is destroyed at
        // the end of the round, so the second round runs with no closure.
        if (stored) capture.emplace();
        Logger::info(QStringLiteral("as given: logger-secret 9/Z"));
        // The whole second item ends up under one mask, the "?k=" in front included, while the
        // JSON line below keeps its key and quotes.
        Logger::warning(QStringList{QStringLiteral("encoded:"), QStringLiteral("?k=logger-secret%209%2FZ")});
        print(QStringLiteral("printed: LOGGER-SECRET+9%2fz"));
        Logger::writeLog(QStringLiteral("written: {\"k\":\"logger-secret 9\\/Z\"}"));
        const QString text = run.text();
        EXPECT_EQ(text.count(LogRedaction::mask), 4) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("logger-secret"), Qt::CaseInsensitive)) << text.toStdString();
        for (const char* said : {" - as given: ******\n", " - encoded:\n******\n", "print(_:) - printed: ******\n", "written: {\"k\":\"******\"}\n"})
            EXPECT_TRUE(text.contains(QLatin1String(said))) << said << "\n" << text.toStdString();
        if (!capture) continue;
        // Four lines are in the file but three entities here: writeLog goes to the run file
        // without passing the store closure.
        ASSERT_EQ(capture->entities.size(), 3u);
        for (const LogEntity& e : capture->entities) EXPECT_TRUE(e.content.endsWith(LogRedaction::mask)) << e.content.toStdString();
    }
}

// A flood of lines holding a secret, from several threads: the run log's writer masks them, falls
// behind, and the callers mask them until it has caught up. Whoever masks a line, none reaches the
// file with the secret in it, and every line that reaches it is whole.
TEST(Logger, AFloodOfLinesKeepsTheKnownSecretsOutWhoeverMasksThem) {
    RunFile run(QStringLiteral("run-log-flood.txt"));
    LogRedaction::rememberSecret(QStringLiteral("flood-secret 7/Q"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // The text after the secret shows whether a line was cut: a whole line ends in the
            // mask followed by " end".
            for (int i = 0; i < 15000; ++i) Logger::verbose(QStringLiteral("flood %1.%2 flood-secret 7/Q end").arg(t).arg(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    const QString text = run.text();
    EXPECT_FALSE(text.contains(QStringLiteral("flood-secret"), Qt::CaseInsensitive));
    const qsizetype written = text.count(QStringLiteral(" - flood "));
    // Without this an empty file would pass the other checks. The exact number is left open; only
    // starts and ends of lines have to match.
    EXPECT_GT(written, 0);
    EXPECT_EQ(text.count(LogRedaction::mask + QStringLiteral(" end\n")), written);
}

// A run file that cannot be opened (its folder is gone) loses no line unsaid: the system log has
// each line, and once the file opens again its first line says how many it missed.
TEST(Logger, LinesWhoseFileCannotBeOpenedAreCountedOnceItOpens) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    const QString folder = TestUtil::tempRoot() + QStringLiteral("/not-yet-there");
    const QString path = folder + QStringLiteral("/run-log.txt");
    Logger::setLogFilePath(path);
    for (int i = 0; i < 3; ++i) Logger::info(QStringLiteral("missed %1").arg(i));
    // Needed before the folder is created. Lines still waiting could otherwise find the file able
    // to open, and the count would fall short of 3.
    TestUtil::flushRunLog();
    ASSERT_FALSE(QFile::exists(path));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The next line logged makes the writer try the file again; setting the path a second time is
    // not needed.
    Logger::info(QStringLiteral("written once it opens"));
    TestUtil::flushRunLog();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    Logger::setLogFilePath(QString());
    const qsizetype said = text.indexOf(QLatin1String("3 logged lines were lost: the run log's file could not be opened\n"));
    EXPECT_GE(said, 0) << text.toStdString();
    // The notice has to come before the first line that gets through, so a reader meets the gap
    // where it happened. The lost lines themselves are not written afterwards.
    EXPECT_GT(text.indexOf(QLatin1String(" - written once it opens\n")), said) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("missed"))) << text.toStdString();
}
