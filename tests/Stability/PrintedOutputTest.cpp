#include "Stability/PrintedOutput.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"
#include "Stability/RunLog.h"
#include "support/HeapInUse.h"
#include "support/KeptStandardStreams.h"
#include "support/RunLogThreadExit.h"
#include "support/TroubledDisks.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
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

// This process's own line printed in pieces, with a flush between them, is masked as the whole
// line it makes: a known secret printed across the pieces is found, and no piece of it is written
// while the line waits for its end.
TEST(PrintedOutput, AnOwnLinePrintedInPiecesIsMaskedWhole) {
    LogRedaction::rememberSecret(QStringLiteral("Ada.Qfif-Xyz9"));
    QTemporaryDir root;
    KeptStandardStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 1), QTime(8, 30, 0)));
    ASSERT_TRUE(path);
    std::fprintf(stderr, "mail Ada.Qf");
    ASSERT_TRUE(PrintedOutput::flush());
    EXPECT_FALSE(readAll(*path).contains(QStringLiteral("Qf")));
    std::fprintf(stderr, "if-Xyz9 end\n");
    QString log;
    EXPECT_TRUE(TestUtil::waitUntil(
        [&] {
            PrintedOutput::flush();
            return (log = readAll(*path)).contains(QStringLiteral(" end\n"));
        },
        20000))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nmail ****** end\n")) || log.startsWith(QStringLiteral("mail ****** end\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Qf"))) << log.toStdString();
}

// A known secret ending in a separator, before a word: a typed password ending in "." that this
// process prints on its standard error, a token ending in "_" in a line of its own, are masked in
// the run log, each with the word it stands in.
TEST(PrintedOutput, ASecretEndingInASeparatorBeforeAWordIsMaskedInTheRunLog) {
    LogRedaction::rememberSecrets({QStringLiteral("Qsixteen-Pw16."), QStringLiteral("Zr4kQ9xwT2_")});
    QTemporaryDir root;
    KeptStandardStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 1), QTime(8, 45, 0)));
    ASSERT_TRUE(path);
    std::fprintf(stderr, "pw Qsixteen-Pw16. refused\n");
    Logger::error(QStringLiteral("token Zr4kQ9xwT2_ refused, again Zr4kQ9xwT2_x1"));
    ASSERT_TRUE(TestUtil::flushRunLog());
    const QString log = readAll(*path);
    EXPECT_TRUE(log.contains(QStringLiteral("pw ****** refused\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - token ****** refused, again ******\n"))) << log.toStdString();
    for (const char* secret : {"Qsixteen", "Pw16", "Zr4kQ9"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << log.toStdString();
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
            TestUtil::flushRunLog();
            log = readAll(*path);
            return log.contains(QStringLiteral("]: <line, 10 characters>")) && log.contains(QStringLiteral("ended with status 3"));
        },
        20000))
        << log.toStdString();
    std::fprintf(stderr, "the application prints after it\n");
    TestUtil::flushRunLog();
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

// A program started from here outlives the application, printing, however the application ends: a
// quit, a crash, a kill nobody can handle (SIGKILL, as the out-of-memory killer sends). Its pipe is
// read by a keeper of its own once the application has gone, and nothing ends it.
TEST(PrintedOutputDeathTest, AStartedProgramGoesOnPrintingHoweverTheApplicationEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class End { quit, crash, kill };
    struct Case {
        const char* name;
        End end;
    } cases[] = {{"quit", End::quit}, {"crash", End::crash}, {"kill", End::kill}};
    for (const Case& c : cases) {
        const QDateTime t(QDate(2024, 4, 3), QTime(7, 0, 0));
        const QString folder = sharedFolder(c.name, ::getpid());
        const QString ticks = folder + QStringLiteral("/ticks");
        const QString pidFile = folder + QStringLiteral("/pid");
        // Prints a line, then counts it in a file of its own: a line it could not print ends it.
        const QString script = QStringLiteral("echo $$ > \"$2\"; while :; do echo tick; echo x >> \"$1\"; sleep 0.05; done");
        const auto run = [&] {
            ::alarm(60);
            const QString shared = sharedFolder(c.name, ::getppid());
            if (!RunLog::start(shared + QStringLiteral("/LOG"), t)) std::_Exit(2);
            if (PrintedOutput::startProgram(QStringLiteral("/bin/sh"),
                                            {QStringLiteral("-c"), script, QStringLiteral("sh"), shared + QStringLiteral("/ticks"),
                                             shared + QStringLiteral("/pid")}) <= 0)
                std::_Exit(3);
            const QString path = runLogPath(shared + QStringLiteral("/LOG"), t);
            if (!TestUtil::waitUntil([&] { return readAll(path).contains(QStringLiteral("]: <line, 4 characters>\n")); }, 20000)) std::_Exit(4);
            switch (c.end) {
            case End::quit: std::exit(0);
            case End::crash: std::abort();
            case End::kill: ::kill(::getpid(), SIGKILL);
            }
            std::_Exit(5);
        };
        switch (c.end) {
        case End::quit: EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << c.name; break;
        case End::crash: EXPECT_EXIT(run(), testing::KilledBySignal(SIGABRT), "") << c.name; break;
        case End::kill: EXPECT_EXIT(run(), testing::KilledBySignal(SIGKILL), "") << c.name; break;
        }
        if (testing::internal::InDeathTestChild()) continue; // another case's run
        const auto count = [&] { return readAll(ticks).size(); };
        const qsizetype atEnd = count();
        EXPECT_TRUE(TestUtil::waitUntil([&] { return count() >= atEnd + 6; }, 20000))
            << c.name << ": the program stopped after " << count() / 2 << " lines";
        const pid_t program = readAll(pidFile).trimmed().toInt();
        if (program > 0) ::kill(program, SIGTERM);
        QDir(folder).removeRecursively();
    }
}

// What is printed from the first line of a program on reaches the run log, in order, though the run
// log is made much later: Qt's first messages and the streams' lines are kept until it exists. A
// program started with its output on a pipe nobody reads ("tarvo-studio 2>&1 | true") is not ended by
// the first message.
TEST(PrintedOutputDeathTest, WhatIsPrintedBeforeTheRunLogExistsReachesItInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 4, 5), QTime(7, 0, 0));
    const QString root = sharedFolder("early", ::getpid());
    EXPECT_EXIT(
        {
            ::alarm(60);
            int unread[2];
            if (::pipe(unread) != 0) std::_Exit(2);
            ::close(unread[0]);
            ::dup2(unread[1], STDOUT_FILENO);
            ::dup2(unread[1], STDERR_FILENO);
            ::close(unread[1]);
            PrintedOutput::beginProcess();
            qWarning("an early message of Qt");
            std::fprintf(stderr, "printed early\n");
            std::printf("printed early on standard output\n");
            std::fflush(stdout);
            if (!RunLog::start(sharedFolder("early", ::getppid()), t)) std::_Exit(3);
            Logger::error(QStringLiteral("logged once the run log exists"));
            std::fprintf(stderr, "printed once the run log exists\n");
            Logger::error(QStringLiteral("logged last"));
            std::_Exit(PrintedOutput::flush() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
    const QString log = readAll(runLogPath(root, t));
    QDir(root).removeRecursively();
    const QStringList order{LogRedaction::qtMessage(QtWarningMsg, "default", QStringLiteral("an early message of Qt")) + QStringLiteral("\n"), QStringLiteral("printed early\n"),
                            QStringLiteral("printed early on standard output\n"), QStringLiteral("logged once the run log exists\n"),
                            QStringLiteral("printed once the run log exists\n"), QStringLiteral("logged last\n")};
    qsizetype at = 0;
    for (const QString& line : order) {
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << " missing or out of order in:\n" << log.toStdString();
        if (found >= 0) at = found + line.size();
    }
}

// A program that ends before its run log exists (an exit, Qt's fatal message as it cannot start)
// prints what it kept where it was started: Qt's messages there read as Qt wrote them, whole, since
// the reason must stay readable (only the run log keeps their shape).
TEST(PrintedOutputDeathTest, QtsMessagesKeptBeforeTheRunLogExistsPrintWholeWhereTheProgramStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool fatal : {false, true}) {
        // The child runs this test again from its start: the file is named after the test's process.
        const QString folder = sharedFolder(fatal ? "qt-fatal" : "qt-exit", testing::internal::InDeathTestChild() ? ::getppid() : ::getpid());
        QDir().mkpath(folder);
        const QString err = folder + QStringLiteral("/stderr.txt");
        const auto run = [&err, fatal] {
            ::alarm(60);
            const int fd = ::open(QFile::encodeName(err).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) std::_Exit(2);
            PrintedOutput::beginProcess();
            if (fatal) qFatal("could not connect to display :99 (Qt's reason, Xq7Zw2 whole)");
            qWarning("could not connect to display :99 (Qt's reason, Xq7Zw2 whole)");
            std::exit(0);
        };
        if (fatal) EXPECT_EXIT(run(), [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 4); }, "");
        else EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
        if (testing::internal::InDeathTestChild()) continue;
        const QString said = readAll(err);
        QDir(folder).removeRecursively();
        EXPECT_TRUE(said.contains(QLatin1String("could not connect to display :99 (Qt's reason, Xq7Zw2 whole)\n"))) << said.toStdString();
    }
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

// A crash while the run log's disk stops answering (a network home folder whose server has gone)
// still ends the process, on its own signal: the writes waiting for the disk hold nothing. The disk
// stays stalled all along; the test ends the stall itself afterwards.
TEST(PrintedOutputDeathTest, ACrashEndsTheProcessWhileTheDiskHoldsItsWrites) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto folderOf = [](pid_t test) { return sharedFolder("stalling", test); };
    std::unique_ptr<StallingFileSystem> disk;
    if (!testing::internal::InDeathTestChild()) {
        QDir().mkpath(folderOf(::getpid()));
        disk = std::make_unique<StallingFileSystem>(folderOf(::getpid()) + QStringLiteral("/mount"), folderOf(::getpid()) + QStringLiteral("/stall"));
        if (!disk->mounted()) {
            const QString reason = disk->reason;
            disk.reset();
            QDir(folderOf(::getpid())).removeRecursively();
            GTEST_SKIP() << reason.toStdString();
        }
    }
    EXPECT_EXIT(
        {
            ::alarm(60); // a crash that never ends fails the test (SIGALRM) rather than holding it
            const QString shared = folderOf(::getppid());
            const QString log = shared + QStringLiteral("/mount/log");
            const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || !PrintedOutput::start(fd)) std::_Exit(2);
            Logger::setLogFilePath(log);
            Logger::error(QStringLiteral("written while the disk answers"));
            if (!PrintedOutput::flush()) std::_Exit(3);
            QFile stall(shared + QStringLiteral("/stall"));
            if (!stall.open(QIODevice::WriteOnly)) std::_Exit(4);
            stall.close();
            for (int i = 0; i < 100; ++i) Logger::error(QStringLiteral("logged while the disk stalls %1").arg(i));
            std::fprintf(stderr, "printed while the disk stalls\n");
            // The writer waits for the disk now: a flush gives up.
            if (PrintedOutput::flush()) std::_Exit(5);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(disk->stalled()) << "the disk was never asked to write while it stalled";
    disk.reset();
    QDir(folderOf(::getpid())).removeRecursively();
}

// A disk that fills up takes whole lines or none: a line it cut short is taken back, so the run log
// stays valid UTF-8 (lines of three-byte characters, cut anywhere), the logger's lines and printed
// lines the disk refused are counted and said once it takes lines again, and nothing refused comes
// later in the middle of another line.
TEST(PrintedOutputDeathTest, AFullDiskKeepsWholeLinesAndSaysWhatItRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto folderOf = [](pid_t test) { return sharedFolder("full", test) + QStringLiteral("/mount"); };
    std::unique_ptr<SmallTmpfs> disk;
    if (!testing::internal::InDeathTestChild()) {
        disk = std::make_unique<SmallTmpfs>(folderOf(::getpid()), 256);
        if (!disk->mounted()) {
            const QString reason = disk->reason;
            disk.reset();
            QDir(sharedFolder("full", ::getpid())).removeRecursively();
            GTEST_SKIP() << reason.toStdString();
        }
    }
    constexpr int kLogged = 40;
    constexpr int kPrinted = 20;
    const QString wide = QString(100, QChar(0x20AC)); // "€", three bytes each
    EXPECT_EXIT(
        {
            ::alarm(60);
            const QString mount = folderOf(::getppid());
            const QString log = mount + QStringLiteral("/log");
            const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || !PrintedOutput::start(fd)) std::_Exit(2);
            Logger::setLogFilePath(log);
            Logger::error(QStringLiteral("before the disk filled"));
            if (!PrintedOutput::flush()) std::_Exit(3);
            // Everything but what is left of the log's last page goes to a filler.
            QFile filler(mount + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) std::_Exit(4);
            const QByteArray block(4096, 'f');
            while (filler.write(block) > 0) {}
            filler.close();
            for (int i = 0; i < kLogged; ++i) {
                Logger::error(QStringLiteral("logged %1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(wide));
                if (i % 2 == 0) std::fprintf(stderr, "printed %02d while the disk is full\n", i / 2);
            }
            PrintedOutput::flush();
            QFile::remove(mount + QStringLiteral("/filler"));
            Logger::error(QStringLiteral("after the disk had room again"));
            std::_Exit(PrintedOutput::flush() ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
    QFile file(folderOf(::getpid()) + QStringLiteral("/log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    disk.reset();
    QDir(sharedFolder("full", ::getpid())).removeRecursively();
    const QString log = QString::fromUtf8(bytes);
    EXPECT_EQ(log.toUtf8(), bytes) << "the run log is no longer UTF-8";
    ASSERT_TRUE(log.endsWith(QLatin1Char('\n'))) << log.toStdString();
    const QRegularExpression loggedLine(QStringLiteral("\\] \\S+ - logged \\d\\d %1$").arg(wide));
    const QRegularExpression printedLine(QStringLiteral("^printed \\d\\d while the disk is full$"));
    const QRegularExpression refused(QStringLiteral("(\\d+) (logged lines|lines of printed output) were lost: the disk refused them$"));
    int logged = 0;
    int printed = 0;
    int loggedRefused = 0;
    int printedRefused = 0;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const auto m = refused.match(line); m.hasMatch()) {
            (m.captured(2).startsWith(QLatin1String("logged")) ? loggedRefused : printedRefused) += m.captured(1).toInt();
        } else if (loggedLine.match(line).hasMatch()) {
            ++logged;
        } else if (printedLine.match(line).hasMatch()) {
            ++printed;
        } else {
            EXPECT_TRUE(line.endsWith(QLatin1String("before the disk filled")) || line.endsWith(QLatin1String("after the disk had room again")))
                << "a line cut or glued: " << line.toStdString();
        }
    }
    EXPECT_GT(loggedRefused, 0) << log.toStdString();
    EXPECT_EQ(logged + loggedRefused, kLogged) << log.toStdString();
    EXPECT_EQ(printed + printedRefused, kPrinted) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("disk refused them\n.*after the disk had room again\n$"),
                                                QRegularExpression::DotMatchesEverythingOption)))
        << log.toStdString();
}

namespace {

// Deep enough to overflow any thread's stack; never ends otherwise.
volatile bool g_stopRecursing = false;
int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (g_stopRecursing) return frame[0];
    return recurse(depth + 1) + frame[0];
}

// Ended by the signal, or by the sanitizer that meets the fault after the crash handler.
bool endedByACrash(int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 4); }

} // namespace

// A crash writes its line whole, in one write, from whichever thread crashed: on the writer thread
// itself (which a crash elsewhere waits for), by a jump to address 0 (from where no frames can be
// read: the line says so), by a stack overflow on a thread of the application's own (a serial
// queue's worker), and as the process ends (in an exit handler that runs after the run log's reader
// and writer have stopped, where static objects' destructors run too). The lines written before it
// stay, the line starts a line of its own (after a printed line left unfinished), its frames write
// the home folder "~", and it is not cut.
TEST(PrintedOutputDeathTest, ACrashOnAnyThreadWritesItsWholeLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder of the program's own file stands for the home folder: its frames name that file.
    Dl_info self{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&recurse), &self), 0);
    const QString home = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath();
    struct Case {
        const char* name;
        void (*crash)();
        const char* where;            // how the line goes on after the signal's name
        void (*beforeStart)() = nullptr;
    } cases[] = {
        {"writer", [] {
             PrintedOutput::crashWriterForTesting();
             Logger::error(QStringLiteral("the line the writer crashes on"));
         },
         "; where it was:\n  #0 "},
        {"address-0", [] {
             void (*volatile nowhere)() = nullptr;
             nowhere();
         },
         "; where it was: no frames could be read\n"},
        {"overflow", [] {
             static Platform::SerialQueue* const queue = new Platform::SerialQueue(QStringLiteral("overflow"));
             queue->async([] { recurse(0); });
         },
         "; where it was:\n  #0 "},
        // Registered before the run log starts, so that it runs after the run log's end.
        {"at-exit", [] { std::exit(0); }, "; where it was:\n  #0 ", [] { std::atexit([] { ::raise(SIGSEGV); }); }},
    };
    for (const Case& c : cases) {
        const QDateTime t(QDate(2024, 4, 6), QTime(7, 0, 0));
        const QString root = sharedFolder(c.name, ::getpid());
        const auto run = [&c, &t, &home] {
            ::alarm(60); // a crash that never ends fails the test (SIGALRM) rather than holding it
            ::setenv("HOME", QFile::encodeName(home).constData(), 1);
            if (c.beforeStart) c.beforeStart();
            if (!RunLog::start(sharedFolder(c.name, ::getppid()), t)) std::_Exit(2);
            Logger::error(QStringLiteral("written before the crash"));
            if (!PrintedOutput::flush()) std::_Exit(3);
            std::fprintf(stderr, "a printed line left unfinished");
            c.crash();
            // Not reached: the writer crashes on the line (which ends the process from the writer's
            // thread, however long a busy machine takes to run its handler), the jump faults.
            for (int second = 0; second < 30; ++second) ::sleep(1);
            std::_Exit(4);
        };
        EXPECT_EXIT(run(), endedByACrash, "") << c.name;
        if (testing::internal::InDeathTestChild()) continue; // another case's run
        const QString log = readAll(runLogPath(root, t));
        QDir(root).removeRecursively();
        const QString header = QStringLiteral("\u274C The application ends on ");
        const qsizetype at = log.indexOf(header);
        ASSERT_GE(at, 0) << c.name << "\n" << log.toStdString();
        EXPECT_LT(log.indexOf(QLatin1String("written before the crash\n")), at) << c.name;
        EXPECT_EQ(log.at(at - 1), QLatin1Char('\n')) << c.name << "\n" << log.toStdString();
        const QString line = log.mid(at);
        EXPECT_TRUE(line.startsWith(header + QStringLiteral("SIGSEGV") + QLatin1String(c.where))) << c.name << "\n" << line.toStdString();
        // The program's own frames (the first may be a sanitizer's, which takes the signal first).
        if (QLatin1String(c.where).endsWith(QLatin1String("#0 "))) {
            EXPECT_TRUE(line.contains(QLatin1String(" ~/"))) << c.name << "\n" << line.toStdString();
        }
        EXPECT_FALSE(line.contains(home + QLatin1Char('/'))) << c.name << "\n" << line.toStdString();
        EXPECT_TRUE(line.endsWith(QLatin1Char('\n'))) << c.name << "\n" << line.toStdString();
        EXPECT_EQ(log.count(header), 1) << c.name;
    }
}

namespace {

// Starts `script` as a program whose output is recorded, and waits until it has ended (and been
// reaped). Its process id, or -1.
qint64 runProgramToItsEnd(const QString& script) {
    const qint64 pid = PrintedOutput::startProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (pid <= 0) return -1;
    return TestUtil::waitUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }) ? pid : -1;
}

// The count in the run log's line saying how many lines of `program` the cap left out; 0 without one.
quint64 leftOutCount(const QString& log, qint64 program) {
    const QRegularExpression said(QStringLiteral("sh\\[%1\\]: (\\d+) more lines? w(?:as|ere) left out: programs started from here add at "
                                                 "most 10000 lines to a run log")
                                      .arg(program));
    quint64 total = 0;
    for (auto it = said.globalMatch(log); it.hasNext();) total += it.next().captured(1).toULongLong();
    return total;
}

// The count in the run log's lines saying how many printed lines the queue had no room for.
quint64 lostCount(const QString& log) {
    static const QRegularExpression said(QStringLiteral("(\\d+) lines? of printed output w(?:as|ere) lost: the run log could not keep up"));
    quint64 total = 0;
    for (auto it = said.globalMatch(log); it.hasNext();) total += it.next().captured(1).toULongLong();
    return total;
}

} // namespace

// 20 MB of empty lines while the disk stalls (the writer held), from a started program and from this
// process itself: the queue's bound counts what each line holds in memory, not its text, so the
// heap stays within a few MB all along; every line is written, or counted and said.
TEST(PrintedOutput, AFloodOfEmptyLinesStaysBoundedInMemory) {
    constexpr quint64 kLines = 20000000;
    enum class From { program, self };
    for (const From from : {From::program, From::self}) {
        const char* name = from == From::program ? "program" : "self";
        QTemporaryDir root;
        KeptStandardStreams keep;
        const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 7), QTime(8, 0, 0)));
        ASSERT_TRUE(path);
        ASSERT_TRUE(PrintedOutput::flush());
        const std::size_t before = heapInUse();
        std::size_t most = before;
        const auto sample = [&most] { most = std::max(most, heapInUse()); };
        PrintedOutput::holdWriterForTesting(true);
        qint64 pid = -1;
        if (from == From::program) {
            pid = PrintedOutput::startProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("head -c %1 /dev/zero | tr '\\0' '\\n'").arg(kLines)});
            EXPECT_TRUE(TestUtil::waitUntil([&] {
                sample();
                return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0;
            })) << "the program did not end";
        } else {
            // A write that finds the pipe full is refused: it is made again once the pipe takes more.
            const QByteArray lines(64 * 1024, '\n');
            for (quint64 written = 0; written < kLines;) {
                const ssize_t n = ::write(STDERR_FILENO, lines.constData(), std::min<quint64>(lines.size(), kLines - written));
                if (n > 0) written += static_cast<quint64>(n);
                pollfd room{STDERR_FILENO, POLLOUT, 0};
                if (n <= 0) ::poll(&room, 1, 100);
                sample();
            }
        }
        sample();
        PrintedOutput::holdWriterForTesting(false);
        EXPECT_LT(most, before + 8 * 1024 * 1024) << name << ": the queue held " << (most - before) / 1024 << " KB";
        TestUtil::flushRunLog();
        const QString log = readAll(*path);
        if (from == From::program) {
            const quint64 shown = log.count(QStringLiteral("sh[%1]: <line, 0 characters>\n").arg(pid));
            EXPECT_LE(shown, 10000u);
            EXPECT_EQ(shown + lostCount(log) + leftOutCount(log, pid), kLines) << log.right(2000).toStdString();
        } else {
            EXPECT_GT(lostCount(log), 0u) << log.right(2000).toStdString();
        }
        EXPECT_LT(log.size(), 8 * 1024 * 1024) << name;
    }
}

// What started programs add to one run log is capped: beyond 10000 lines their lines are counted,
// and the count said in one line once the program has ended.
TEST(PrintedOutput, WhatStartedProgramsAddToARunLogIsCapped) {
    QTemporaryDir root;
    KeptStandardStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 4, 8), QTime(8, 0, 0)));
    ASSERT_TRUE(path);
    const qint64 first = runProgramToItsEnd(QStringLiteral("i=0; while [ $i -lt 6000 ]; do echo x; i=$((i+1)); done"));
    const qint64 second = runProgramToItsEnd(QStringLiteral("i=0; while [ $i -lt 6000 ]; do echo x; i=$((i+1)); done"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    TestUtil::flushRunLog();
    const QString log = readAll(*path);
    const quint64 shownFirst = log.count(QStringLiteral("sh[%1]: <line, 1 character>\n").arg(first));
    const quint64 shownSecond = log.count(QStringLiteral("sh[%1]: <line, 1 character>\n").arg(second));
    EXPECT_EQ(leftOutCount(log, first), 0u);
    EXPECT_EQ(leftOutCount(log, second), 2000u) << log.right(2000).toStdString();
    EXPECT_EQ(shownFirst + shownSecond + lostCount(log), 10000u);
}

// exit() called by a library while printed lines are still being masked and written, on the main
// thread or on the run log's own writer or reader: the application's end work runs (its line
// reaches the run log, though the thread that called exit() has lost its thread-local objects by
// then), what was printed is written (on the run log's own threads, what is printed as the end
// comes too: another reader or writer takes the place of the one in exit()), the status is the
// caller's, and nothing is used after the exit destroyed it (the sanitizers would end the child).
TEST(PrintedOutputDeathTest, AnExitFromALibraryEndsInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Where { main, writer, reader };
    for (const Where where : {Where::main, Where::writer, Where::reader}) {
        const char* name = where == Where::main ? "exit" : where == Where::writer ? "exit-writer" : "exit-reader";
        const QDateTime t(QDate(2024, 4, 9), QTime(7, 0, 0));
        const QString root = sharedFolder(name, ::getpid());
        const auto run = [&] {
            ::alarm(60);
            if (!RunLog::start(sharedFolder(name, ::getppid()), t)) std::_Exit(2);
            PrintedOutput::setEndWork([](int) {
                Logger::error(QStringLiteral("the end work ran"));
                return true;
            });
            // The writer calls exit() as it next writes, the reader as it next waits:
            // with most of what follows still to be read and written.
            const bool writer = where == Where::writer;
            if (where != Where::main) RunLogThreadExit::ask(writer, 3);
            Logger::error(QStringLiteral("logged before the exit"));
            for (int i = 0; i < 3000; ++i) std::fprintf(stderr, "printed as the exit comes %d ~/x https://example.com/a?b=c\n", i);
            if (where == Where::main) std::exit(3);
            // A line now and then until the exit on the run log's thread has ended the process.
            for (int i = 0; i < 600; ++i) {
                if (writer) Logger::error(QStringLiteral("the line the writer calls exit() on or before"));
                else std::fprintf(stderr, "the line that wakes the reader\n");
                std::fflush(stderr);
                ::usleep(50'000);
            }
            std::_Exit(5);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(3), "") << name;
        if (testing::internal::InDeathTestChild()) continue; // another case's run
        const QString log = readAll(runLogPath(root, t));
        QDir(root).removeRecursively();
        EXPECT_TRUE(log.contains(QLatin1String("printed as the exit comes 2999 "))) << name << "\n" << log.right(2000).toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("the end work ran\n"))) << name << "\n" << log.right(2000).toStdString();
    }
}
