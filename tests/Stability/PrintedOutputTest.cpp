#include "Stability/PrintedOutput.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A folder the test and the child a death test runs it in both know: named by the test's process.
QString sharedFolder(const char* name, pid_t test) {
    return QDir::tempPath() + QStringLiteral("/tarvo-printed-%1-%2").arg(QLatin1String(name)).arg(test);
}

// The run log of a run started at `t` below `root`.
QString runLogPath(const QString& root, const QDateTime& t) {
    return root + QLatin1Char('/') + RunLog::dayFolderName(t) + QLatin1Char('/') + RunLog::fileName(t);
}

} // namespace

// What is printed at start reaches the run log by itself, in order: nothing else (a flush, a link
// opened, the quit) has to happen first.
TEST(PrintedOutput, ALinePrintedRightAfterStartIsInTheRunLogWithoutAnythingElse) {
    QTemporaryDir root;
    KeptStandardStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 1), QTime(8, 0, 0)));
    ASSERT_TRUE(path);
    std::fprintf(stderr, "printed at start 1\n");
    std::printf("printed at start 2\n");
    std::fflush(stdout);
    std::fprintf(stderr, "printed at start 3\n");
    QString log;
    EXPECT_TRUE(TestUtil::waitUntil([&] { return (log = readAll(*path)).contains(QStringLiteral("printed at start 3\n")); }, 20000))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("printed at start 1\nprinted at start 2\nprinted at start 3\n"))) << log.toStdString();
}

// A program's last line without a newline is ended when the program ends: the line written next,
// the logger's word on how the program ended or the application's own, stands on a line of its own.
TEST(PrintedOutput, AProgramsUnfinishedLastLineIsEndedWhenItEnds) {
    QTemporaryDir root;
    KeptStandardStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 1), QTime(9, 0, 0)));
    ASSERT_TRUE(path);
    const qint64 pid = PrintedOutput::startProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf unfinished; exit 3")});
    ASSERT_GT(pid, 0);
    QString log;
    EXPECT_TRUE(TestUtil::waitUntil(
        [&] {
            Logger::flush();
            log = readAll(*path);
            return log.contains(QStringLiteral("]: <line, 10 characters>")) && log.contains(QStringLiteral("ended with status 3"));
        },
        20000))
        << log.toStdString();
    std::fprintf(stderr, "the application prints after it\n");
    Logger::flush();
    log = readAll(*path);
    const QString name = QStringLiteral("sh\\[%1\\]").arg(pid);
    // The program's line by its shape: what a program prints may hold what it was handed.
    EXPECT_FALSE(log.contains(QStringLiteral("unfinished"))) << log.toStdString();
    for (const QString& line : {QStringLiteral("^%1: <line, 10 characters>$").arg(name), QStringLiteral("^\\S+ .*%1 ended with status 3$").arg(name),
                                QStringLiteral("^the application prints after it$")}) {
        EXPECT_TRUE(log.contains(QRegularExpression(line, QRegularExpression::MultilineOption))) << line.toStdString() << "\n" << log.toStdString();
    }
}

// Recording takes the standard streams even when the program was started with them closed (some
// launchers do): its own descriptors then take their numbers, and must not be the ones replaced. The
// line printed reaches the run log, and the recording's threads sleep rather than pass lines round.
TEST(PrintedOutputDeathTest, AStartWithTheStandardStreamsClosedRecordsIntoTheRunLogAndRests) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 4, 2), QTime(7, 0, 0));
    const QString root = sharedFolder("closed", ::getpid());
    EXPECT_EXIT(
        {
            ::alarm(60); // a start that hangs fails the test rather than holding it
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            if (!RunLog::start(sharedFolder("closed", ::getppid()), t)) std::_Exit(2);
            std::fprintf(stderr, "printed with the streams closed at start\n");
            const QString path = runLogPath(sharedFolder("closed", ::getppid()), t);
            if (!TestUtil::waitUntil([&] { return readAll(path).contains(QStringLiteral("printed with the streams closed at start\n")); }, 20000))
                std::_Exit(3);
            // Every other thread asleep: none busy passing the same lines round.
            const auto othersAsleep = [] {
                const QString self = QString::number(::gettid());
                const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                for (const QString& task : tasks) {
                    if (task == self) continue;
                    const QString stat = readAll(QStringLiteral("/proc/self/task/%1/stat").arg(task));
                    const qsizetype end = stat.lastIndexOf(QLatin1Char(')'));
                    if (end < 0 || stat.mid(end + 2, 1) == QLatin1String("R")) return false;
                }
                return true;
            };
            std::_Exit(TestUtil::waitUntil(othersAsleep, 20000) ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
    QDir(root).removeRecursively();
}

// A program started from here outlives the application, printing: after the quit its pipe is read
// by a reader that waits for its lines, and nothing ends it.
TEST(PrintedOutputDeathTest, AStartedProgramGoesOnPrintingAfterTheQuit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 4, 3), QTime(7, 0, 0));
    const QString folder = sharedFolder("outlives", ::getpid());
    const QString ticks = folder + QStringLiteral("/ticks");
    const QString pidFile = folder + QStringLiteral("/pid");
    // Prints a line, then counts it in a file of its own: a line it could not print ends it.
    const QString script = QStringLiteral("echo $$ > \"$2\"; while :; do echo tick; echo x >> \"$1\"; sleep 0.05; done");
    EXPECT_EXIT(
        {
            ::alarm(60);
            const QString shared = sharedFolder("outlives", ::getppid());
            if (!RunLog::start(shared + QStringLiteral("/LOG"), t)) std::_Exit(2);
            if (PrintedOutput::startProgram(QStringLiteral("/bin/sh"),
                                            {QStringLiteral("-c"), script, QStringLiteral("sh"), shared + QStringLiteral("/ticks"),
                                             shared + QStringLiteral("/pid")}) <= 0)
                std::_Exit(3);
            const QString path = runLogPath(shared + QStringLiteral("/LOG"), t);
            if (!TestUtil::waitUntil([&] { return readAll(path).contains(QStringLiteral("]: <line, 4 characters>\n")); }, 20000)) std::_Exit(4);
            std::exit(0); // the quit
        },
        testing::ExitedWithCode(0), "");
    const auto count = [&] { return readAll(ticks).size(); };
    const qsizetype atQuit = count();
    EXPECT_TRUE(TestUtil::waitUntil([&] { return count() >= atQuit + 6; }, 20000)) << "the program stopped after " << count() / 2 << " lines";
    const pid_t program = readAll(pidFile).trimmed().toInt();
    if (program > 0) ::kill(program, SIGTERM);
    QDir(folder).removeRecursively();
}

namespace {

// A pipe nobody reads, standing for a disk that stalls: it is opened for reading as well, so that
// opening it to write never waits, and filled, so that every write to it waits.
struct StalledFile {
    QString path;
    int held = -1;
    explicit StalledFile(const QString& folder) : path(folder + QStringLiteral("/stalled")) {
        QDir().mkpath(folder);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return;
        held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const QByteArray filler(4096, 'f');
        while (held >= 0 && ::write(held, filler.constData(), filler.size()) > 0) {}
    }
    int openToWrite() const { return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC); }
};

} // namespace

// A stalled disk holds neither a quit nor a crash: the logger's flush comes back, twice in a row as
// a quit asks, and a crash ends the process on its own signal.
TEST(PrintedOutputDeathTest, AStalledRunLogHoldsNeitherTheFlushNorACrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool crash;
    } cases[] = {{"flush", false}, {"crash", true}};
    for (const Case& c : cases) {
        const QString folder = sharedFolder(c.name, ::getpid());
        const auto run = [&c] {
            ::alarm(60); // a wait without end fails the test (SIGALRM) rather than holding it
            const StalledFile stalled(sharedFolder(c.name, ::getppid()));
            if (stalled.held < 0) std::_Exit(2);
            if (!PrintedOutput::start(stalled.openToWrite())) std::_Exit(3);
            Logger::setLogFilePath(stalled.path);
            for (int i = 0; i < 100; ++i) Logger::error(QStringLiteral("logged while the disk stalls %1").arg(i));
            std::fprintf(stderr, "printed while the disk stalls\n");
            if (c.crash) std::abort();
            Logger::flush();
            Logger::flush();
            PrintedOutput::stop(); // as the quit ends
            std::_Exit(0);
        };
        if (c.crash) {
            EXPECT_EXIT(run(), testing::KilledBySignal(SIGABRT), "") << c.name;
        } else {
            EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << c.name;
        }
        QDir(folder).removeRecursively();
    }
}

// A disk that refuses lines (full, or past the file size allowed) loses them: they are counted and
// said in one line once the disk takes lines again, and the line it cut short is ended first, so
// that the next line stands on its own.
TEST(PrintedOutputDeathTest, LinesTheDiskRefusedAreSaidOnceItTakesLinesAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 4, 4), QTime(7, 0, 0));
    const QString root = sharedFolder("refused", ::getpid());
    EXPECT_EXIT(
        {
            ::alarm(60);
            const QString shared = sharedFolder("refused", ::getppid());
            if (!RunLog::start(shared, t)) std::_Exit(2);
            const QString path = runLogPath(shared, t);
            std::fprintf(stderr, "before the disk refused\n");
            if (!PrintedOutput::flush()) std::_Exit(3);
            // The file may grow by 100 bytes more: a write past that is refused (EFBIG).
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            rlimit full = limit;
            full.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size() + 100);
            ::setrlimit(RLIMIT_FSIZE, &full);
            for (int i = 0; i < 20; ++i) std::fprintf(stderr, "refused by the disk %02d ..............\n", i);
            PrintedOutput::flush();
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::fprintf(stderr, "after the disk took lines again\n");
            std::_Exit(PrintedOutput::flush() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
    const QString log = readAll(runLogPath(root, t));
    QDir(root).removeRecursively();
    static const QRegularExpression said(QStringLiteral("(\\d+) lines of printed output were lost: the disk refused them$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = said.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const int kept = int(log.count(QRegularExpression(QStringLiteral("^refused by the disk \\d\\d \\.{14}$"), QRegularExpression::MultilineOption)));
    EXPECT_EQ(kept + m.captured(1).toInt(), 20) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("^after the disk took lines again$"), QRegularExpression::MultilineOption)))
        << log.toStdString();
    EXPECT_EQ(log.count(QLatin1Char('\n')), log.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) << log.toStdString();
}
