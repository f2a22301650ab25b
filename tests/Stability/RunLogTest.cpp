#include "Stability/RunLog.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"
#include "support/KeptStandardStreams.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <unistd.h>

namespace {
using KeepStreams = KeptStandardStreams;

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}
} // namespace

TEST(RunLog, NamesUseTheCLocaleAndTheGregorianCalendar) {
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Whatever the process locale says, digits and separators stay ASCII.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(RunLog::dayFolderName(t), QStringLiteral("2024-03-05"));
    EXPECT_EQ(RunLog::fileName(t), QStringLiteral("LOG-2024-03-05 14:07:09.txt"));
    EXPECT_EQ(RunLog::fileName(t, 2), QStringLiteral("LOG-2024-03-05 14:07:09_02.txt"));
    QLocale::setDefault(saved);
    // A later run of the same second sorts as the newer file.
    EXPECT_GT(RunLog::fileName(t, 2), RunLog::fileName(t));
}

TEST(RunLog, StartRedirectsOutputAndTheLoggerIntoOneFile) {
    QTemporaryDir root;
    KeepStreams keep;
    const QDateTime t(QDate(2024, 3, 5), QTime(23, 59, 59));
    const auto path = RunLog::start(root.path() + QStringLiteral("/LOG"), t);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, root.path() + QStringLiteral("/LOG/2024-03-05/LOG-2024-03-05 23:59:59.txt"));
    EXPECT_EQ(RunLog::currentPath(), *path);
    EXPECT_EQ(Logger::logFilePath(), *path);
    std::printf("from stdout\n");
    std::fflush(stdout);
    std::fprintf(stderr, "from stderr\n");
    Logger::error(QStringLiteral("from the logger"));
    TestUtil::flushRunLog();
    const QString text = readAll(*path);
    EXPECT_TRUE(text.contains(QStringLiteral("from stdout\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("from stderr\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" - from the logger\n")));
    // Only the user may read the log or list its folders.
    const auto groupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& p : {*path, root.path() + QStringLiteral("/LOG"), root.path() + QStringLiteral("/LOG/2024-03-05")}) {
        const auto permissions = QFile::permissions(p);
        EXPECT_FALSE(permissions & groupAndOthers) << p.toStdString();
        EXPECT_TRUE((permissions & QFileDevice::ReadOwner) && (permissions & QFileDevice::WriteOwner)) << p.toStdString();
    }
}

// What Qt and child processes print reaches the run log with every address by the log's rule:
// no user-info, no query; the rest of the output as printed, in order, also the last words the
// application printed without a line end, once the recording ends.
TEST(RunLog, PrintedAddressesKeepNoUserInfoOrQuery) {
    QTemporaryDir root;
    KeepStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 7), QTime(9, 0, 0)));
    ASSERT_TRUE(path);
    const QString address = QStringLiteral("https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig");
    qWarning("Unable to detect a web browser to launch '%s'", qPrintable(address));
    std::fprintf(stderr, "plain line\n");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo \"gio: $0: Operation not supported\" >&2; echo \"opened $0\""),
                                            address});
    ASSERT_TRUE(child.waitForFinished());
    std::printf("no newline at the end");
    TestUtil::flushRunLog();
    // The application's own unfinished line waits for its end, to be masked as the whole line; the
    // recording's end writes it.
    EXPECT_FALSE(readAll(*path).contains(QStringLiteral("no newline at the end")));
    PrintedOutput::stop();
    const QString text = readAll(*path);
    // Qt's message by its level and length only.
    const qsizetype qtLength = QStringLiteral("Unable to detect a web browser to launch '%1'").arg(address).size();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt warning: <message, %1 characters>\n").arg(qtLength))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("plain line\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("gio: https://docs.example/agreement: Operation not supported\n")) ||
                text.contains(QStringLiteral("gio: https://docs.example/agreement Operation not supported\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("opened https://docs.example/agreement\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("no newline at the end"))) << text.toStdString();
    for (const char* secret : {"simuser", "simpass", "simtoken", "simsig"}) EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

// What a started program prints keeps its ordinary words and nothing that merely looks like one:
// an address written with entities or re-encoded whole, a token, a name=value pair.
TEST(RunLog, PrintedOutputKeepsOnlyOrdinaryWords) {
    QTemporaryDir root;
    KeepStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 8), QTime(9, 0, 0)));
    ASSERT_TRUE(path);
    const QStringList printed = {
        QStringLiteral("opened https&#x3A;&#x2F;&#x2F;h.example&#x2F;a&#x3F;grant&#x3D;Zt5Kq9"),
        QStringLiteral("re-encoded https%3A%2F%2Fh.example%2Fa%3Fgrant%3DWb7Rt2"),
        QStringLiteral("session Hx9Lm2Qp resumed"),
        QStringLiteral("header X-Relay-Ticket=orchardvane8; kept"),
    };
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("for l in \"$@\"; do echo \"$l\"; done"),
                                                       QStringLiteral("sh")} + printed);
    ASSERT_TRUE(child.waitForFinished());
    TestUtil::flushRunLog();
    const QString text = readAll(*path);
    for (const char* kept : {"opened ******\n", "re-encoded ******\n", "session ****** resumed\n", "header ******; kept\n"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    for (const char* secret : {"Zt5Kq9", "Wb7Rt2", "Hx9Lm2Qp", "orchardvane8"}) EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

// A line too long to hold is cut at a blank, never inside an address; a single word that long keeps
// its start only. Either way no secret of an address survives the cut.
TEST(RunLog, ALongLineIsCutWhereNoAddressIsSplit) {
    QTemporaryDir root;
    KeepStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 9), QTime(10, 0, 0)));
    ASSERT_TRUE(path);
    const QByteArray address("https://simuser:simpass@docs.example/agreement?token=simtoken");
    const QByteArray lines[] = {
        // The address stands across the 64 KB mark.
        QByteArray(64 * 1024 - 20, 'a') + ' ' + address + " after the address\n",
        // One word of 100 KB, the query at its end.
        QByteArray("https://simuser:simpass@docs.example/") + QByteArray(100 * 1024, 'p') + "?token=simtoken\n",
    };
    for (const QByteArray& line : lines) std::fwrite(line.constData(), 1, line.size(), stderr);
    std::fprintf(stderr, "the next line\n");
    TestUtil::flushRunLog();
    const QString text = readAll(*path);
    EXPECT_TRUE(text.contains(QStringLiteral("https://docs.example/agreement after the address\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nthe next line\n")));
    for (const char* secret : {"simuser", "simpass", "simtoken"}) EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

// A reader that cannot go on (a stalled disk) holds nothing: the application goes on printing, a
// quit's flush comes back while it is stalled, and once it goes on one line says how much was lost.
TEST(RunLog, AStalledReaderHoldsNothingAndOneLineSaysWhatWasLost) {
    QTemporaryDir root;
    KeepStreams keep;
    const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 9), QTime(9, 0, 0)));
    ASSERT_TRUE(path);
    PrintedOutput::holdWriterForTesting(true);
    // Far more than the pipe and the reader's queue hold together.
    constexpr int kPrinted = 60000;
    const QByteArray filler(64, 'x');
    for (int i = 0; i < kPrinted; ++i) std::fprintf(stderr, "printed while stalled %d %s\n", i, filler.constData());
    qWarning("Qt goes on too");
    // The quit's flush comes back without the reader.
    EXPECT_FALSE(PrintedOutput::flush());
    Logger::flush();
    PrintedOutput::holdWriterForTesting(false);
    // Once the disk goes on, a flush comes back having written everything: the writer may need more
    // than one flush's patience to write what was queued on a busy machine, so it is asked again.
    EXPECT_TRUE(TestUtil::flushRunLog(120000));
    std::fprintf(stderr, "printed after the stall\n");
    EXPECT_TRUE(TestUtil::flushRunLog());
    const QString text = readAll(*path);
    const qsizetype kept = text.count(QStringLiteral("printed while stalled "));
    static const QRegularExpression lostLine(QStringLiteral("(\\d+) lines of printed output were lost"));
    QList<int> lost;
    for (auto it = lostLine.globalMatch(text); it.hasNext();) lost.append(it.next().captured(1).toInt());
    ASSERT_EQ(lost.size(), 1) << text.right(2000).toStdString();
    EXPECT_GT(lost.front(), 0);
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept + lost.front(), kPrinted + 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\nprinted after the stall\n")));
}

// A crash's last words: what was printed up to it, masked, and a line naming the signal.
TEST(RunLogDeathTest, ACrashLeavesWhatWasPrintedAndItsSignalInTheRunLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 3, 10), QTime(7, 0, 0));
    auto rootOf = [](pid_t test) { return QDir::tempPath() + QStringLiteral("/tarvo-run-log-crash-%1").arg(test); };
    const QString root = rootOf(::getpid());
    EXPECT_EXIT(
        {
            RunLog::start(rootOf(::getppid()), t);
            std::fprintf(stderr, "the last words https://simuser:simpass@docs.example/agreement?token=simtoken\n");
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    const QString text = readAll(root + QLatin1Char('/') + RunLog::dayFolderName(t) + QLatin1Char('/') + RunLog::fileName(t));
    QDir(root).removeRecursively();
    EXPECT_TRUE(text.contains(QStringLiteral("the last words https://docs.example/agreement\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The application ends on SIGABRT"))) << text.toStdString();
    for (const char* secret : {"simuser", "simpass", "simtoken"}) EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

// A run log that cannot be made (a file where its folder goes, a folder the user may not write in)
// is said on standard error with the home folder written "~", and the logger's lines that no file
// took (the system log has them) are counted, and the count said as the process ends.
TEST(RunLogDeathTest, ARunLogThatCannotBeMadeIsSaidAndSoAreTheLinesNoFileTook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QDateTime t(QDate(2024, 3, 11), QTime(7, 0, 0));
    struct Case {
        const char* name;
        bool fileInItsPlace;
    };
    for (const Case c : {Case{"a file in its place", true}, Case{"a read-only folder", false}}) {
        // The owner of every file may write anywhere: a read-only folder stops nobody then.
        if (!c.fileInItsPlace && ::geteuid() == 0) continue;
        // The child runs this test again from its start: its folders are named after the test's process.
        const auto homeOf = [&c](pid_t test) {
            return QDir::tempPath() + QStringLiteral("/tarvo-unmade-home-%1-%2").arg(test).arg(c.fileInItsPlace ? 1 : 2);
        };
        const QString homePath = homeOf(testing::internal::InDeathTestChild() ? ::getppid() : ::getpid());
        const QString root = homePath + QStringLiteral("/state/LOG");
        QDir(homePath).removeRecursively();
        if (c.fileInItsPlace) {
            touch(root);
        } else {
            ASSERT_TRUE(QDir().mkpath(root));
            QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QString err = homePath + QStringLiteral("/stderr.txt");
        EXPECT_EXIT(
            {
                ::alarm(60);
                ::setenv("HOME", QFile::encodeName(homePath).constData(), 1);
                const int fd = ::open(QFile::encodeName(err).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) std::_Exit(2);
                PrintedOutput::beginProcess();
                if (RunLog::start(root, t)) std::_Exit(3);
                for (int i = 0; i < 3; ++i) Logger::error(QStringLiteral("a line no file takes"));
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
        if (testing::internal::InDeathTestChild()) continue;
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString said = readAll(err);
        EXPECT_TRUE(said.contains(QLatin1String("Cannot create the run log ~/state/LOG/"))) << c.name << "\n" << said.toStdString();
        EXPECT_FALSE(said.contains(homePath)) << c.name << "\n" << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("tarvo-studio: 3 logged lines were lost: the run log's file could not be opened\n")))
            << c.name << "\n" << said.toStdString();
        QDir(homePath).removeRecursively();
    }
}

// A second start in the same second keeps the first run's log.
TEST(RunLog, SecondStartInTheSameSecondKeepsTheFirstLog) {
    QTemporaryDir root;
    KeepStreams keep;
    const QDateTime t(QDate(2024, 3, 6), QTime(8, 0, 0));
    const auto first = RunLog::start(root.path(), t);
    ASSERT_TRUE(first);
    std::printf("first run\n");
    std::fflush(stdout);
    const auto second = RunLog::start(root.path(), t);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(second->endsWith(QStringLiteral("LOG-2024-03-06 08:00:00_02.txt")));
    EXPECT_TRUE(readAll(*first).contains(QStringLiteral("first run")));
}

TEST(RunLog, DateFromName) {
    EXPECT_EQ(RunLog::dateFromName(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)));
    EXPECT_EQ(RunLog::dateFromName(QStringLiteral("LOG-2024-03-05 14:07:09.txt")),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(RunLog::dateFromName(QStringLiteral("LOG-2024-03-05 14:07:09_02.txt")),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    for (const char* bad : {"2024-13-45", "notes", "2024-03-05.bak", "LOG-2024-03-05.txt", ""})
        EXPECT_EQ(RunLog::dateFromName(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(RunLog, CleanUpByBirthTime) {
    QTemporaryDir root;
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0, 0));
    QMap<QString, QDateTime> births;
    auto add = [&](const QString& name, const QDateTime& birth, bool folder) {
        const QString path = root.path() + QLatin1Char('/') + name;
        if (folder) {
            touch(path + QStringLiteral("/LOG-x.txt"));
        } else {
            touch(path);
        }
        births[path] = birth;
    };
    add(QStringLiteral("exactly"), now.addDays(-5), true);
    add(QStringLiteral("second-earlier"), now.addDays(-5).addSecs(-1), true);
    add(QStringLiteral("stray.txt"), now.addDays(-9), false);
    add(QStringLiteral("recent"), now.addDays(-1), true);
    RunLog::deleteOldEntries(root.path(), now, [&](const QString& p) -> std::optional<QDateTime> {
        return births.contains(p) ? std::optional(births[p]) : std::nullopt;
    });
    QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("exactly"), QStringLiteral("recent")}));
}

// Where the file system keeps no creation time, the date in the name decides.
TEST(RunLog, CleanUpByNameWithoutBirthTimes) {
    QTemporaryDir root;
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0, 0));
    touch(root.path() + QStringLiteral("/2024-03-04/LOG-2024-03-04 10:00:00.txt"));
    touch(root.path() + QStringLiteral("/2024-03-05/LOG-2024-03-05 10:00:00.txt"));
    touch(root.path() + QStringLiteral("/2024-03-10/LOG-2024-03-10 11:00:00.txt"));
    touch(root.path() + QStringLiteral("/LOG-2024-03-01 09:00:00.txt"));
    touch(root.path() + QStringLiteral("/unknown"));
    RunLog::deleteOldEntries(root.path(), now, [](const QString&) { return std::optional<QDateTime>(); });
    QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    // 03-05 may have been made as late as 23:59 that day, after the cut-off (03-05 12:00): kept.
    EXPECT_EQ(left, (QStringList{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-10"), QStringLiteral("unknown")}));
}
