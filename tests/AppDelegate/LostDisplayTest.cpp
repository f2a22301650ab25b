#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

// The display goes away under the running application (a logout on an X11 desktop, an X server
// restart, a lost `ssh -X`): Qt ends the process from inside its event loop (exit(1)). The process
// ends in order all the same: with Qt's status, the run log saying why, the device side ended as a
// quit ends it, and nothing used after it was destroyed (the sanitizers stay quiet).

namespace {

struct Program {
    const char* name;
    const char* binary;
    // The simulator copies its run log here as it ends (its own folder goes with it); the
    // application keeps it in its state folder.
    bool copiesRunLog;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first run log below `root`; empty when there is none yet.
QString findRunLog(const QString& root) {
    QDirIterator it(root, {QStringLiteral("LOG-*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Waits until the run log below `folder` exists and holds `line`, while `app` runs: false when
// `app` ended first (or never got there). What the run log held last is in `log`.
bool waitForRunLogLine(const QProcess& app, const QString& folder, const char* line, QString& log) {
    const bool reached = TestUtil::waitUntil([&] {
        const QString path = findRunLog(folder);
        log = path.isEmpty() ? QString() : readAll(path);
        return (!path.isEmpty() && log.contains(QLatin1String(line))) || app.state() == QProcess::NotRunning;
    });
    return reached && app.state() == QProcess::Running;
}

// Waits for `app` to end; kills it when it does not within the patience of a test.
bool endsWithinPatience(QProcess& app) {
    if (app.waitForFinished(TestUtil::kPatienceMs)) return true;
    app.kill();
    app.waitForFinished();
    return false;
}

// An X server of its own (with a window manager when there is one), ended by the test.
class OwnDisplay {
public:
    ~OwnDisplay() {
        for (QProcess* p : {&m_manager, &m_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    // False when there is no X server to start.
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return false;
        // The server picks a free display and writes its number on its standard output.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        const bool told = TestUtil::waitUntil([&] {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() == QProcess::NotRunning;
        });
        if (!told || !number.contains('\n')) return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox")); !openbox.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), m_display);
            m_manager.setProcessEnvironment(env);
            m_manager.start(openbox, {});
        }
        return true;
    }
    const QString& display() const { return m_display; }
    qint64 serverPid() const { return m_server.processId(); }
    // The server ends at once, as a crashed or restarted one does.
    void end() {
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
};

// The application's environment on `display`, its files below `folder`.
QProcessEnvironment environmentFor(const OwnDisplay& display, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "TARVO_END_FOR_TESTS"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), display.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TMPDIR"), folder);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        env.insert(QString::fromLatin1(name), folder + QLatin1Char('/') + QString::fromLatin1(name));
    }
    // A runtime folder of its own: the single-instance socket lies there, and a copy started by
    // another test at the same time must not take this one's start as a second start.
    const QString runtime = folder + QStringLiteral("/XDG_RUNTIME_DIR");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // What exit() leaves undestroyed is no leak to report: every other finding of the sanitizers is.
    QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), options + (options.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}

class LostDisplay : public ::testing::TestWithParam<Program> {};

} // namespace

TEST_P(LostDisplay, EndsWithQtsStatusAndSaysWhyInTheRunLog) {
    const Program program = GetParam();
    OwnDisplay display;
    if (!display.start()) GTEST_SKIP() << "no Xvfb to start";
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/lost-display-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("copied"));

    QProcessEnvironment env = environmentFor(display, folder.path());
    QProcess app;
    app.setProcessEnvironment(env);
    QStringList arguments;
    if (program.copiesRunLog) arguments << QStringLiteral("--run-log") << copy;
    app.start(QString::fromLatin1(program.binary), arguments);
    ASSERT_TRUE(app.waitForStarted());

    QString log;
    const bool shown = waitForRunLogLine(app, folder.path(), "The window shows", log);
    ASSERT_TRUE(shown) << "no window came\n" << log.toStdString() << app.readAllStandardError().toStdString();

    display.end();
    const bool ended = endsWithinPatience(app);
    ASSERT_TRUE(ended) << "the application did not end without its display";
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(app.exitCode(), 1) << err.toStdString();
    for (const char* report : {"Sanitizer", "runtime error"}) EXPECT_FALSE(err.contains(QLatin1String(report))) << err.toStdString();

    log = readAll(findRunLog(program.copiesRunLog ? copy : folder.path()));
    // Qt's word by its shape, then the application's own, then what the quit does.
    const qsizetype qt = log.indexOf(QLatin1String("Qt warning: <message, "));
    const qsizetype why = log.indexOf(QLatin1String("The display went away (its server or compositor ended): the application ends"));
    const qsizetype devices = log.indexOf(QLatin1String("before quitting"));
    const qsizetype undone = log.indexOf(QLatin1String("The window and the tray item are not closed in order"));
    EXPECT_GE(qt, 0) << log.toStdString();
    EXPECT_GT(why, qt) << log.toStdString();
    EXPECT_GT(devices, why) << log.toStdString();
    EXPECT_GT(undone, devices) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("Sanitizer"))) << log.toStdString();
    // The simulator's own folder goes as it would at a return.
    if (program.copiesRunLog) {
        QDirIterator homes(folder.path(), {QStringLiteral("tarvo-sim-*")}, QDir::Dirs);
        EXPECT_FALSE(homes.hasNext()) << homes.next().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LostDisplay,
                         ::testing::Values(Program{"simulator", TARVO_SIM_BINARY, true}, Program{"application", TARVO_APP_BINARY, false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// How the real application is ended while it starts or runs, and when.
struct StartEnd {
    const char* name;
    // What the run log holds when the end comes (empty: the run log exists).
    const char* moment;
    // Set: the tests' build of the application ends where this asks (EndHooksForTests: "main:7",
    // "writer:7", "busy:0"; one ending in ':' is given the X server's process id), as a library, the
    // session or a lost display would; else its X server is killed at the moment.
    const char* endAsked;
    int status;
    // A line of the application's own that says why: in the run log, or on standard error when the
    // end comes before the run log exists.
    const char* why;
    enum Where { runLog, standardError, either } where = runLog;
    // A termination signal sent at the moment (the main thread then busy).
    bool terminate = false;
    // Printed by the main thread as the end comes: it reaches the run log all the same.
    bool printedAsTheEndComes = false;
    // The device side ended as the quit ends it (the exit came on the main thread).
    bool deviceSideEnded = false;
    // A line that follows `why` in the run log (the quit's own end, not cut short).
    const char* then = nullptr;
};

void PrintTo(const StartEnd& e, std::ostream* os) { *os << e.name; }

class EndOfTheApplication : public ::testing::TestWithParam<StartEnd> {};

} // namespace

// Whenever and however the process ends from inside (its display lost at several moments of the
// start, exit() called while its application object is made, before its run, on its main thread,
// on another or on the run log's own threads while its event loop runs, a termination signal while
// its main thread is busy), it ends with the status given, without a crash or a sanitizer's report,
// and says why in a line of its own: in its run log, or on standard error before there is one.
TEST_P(EndOfTheApplication, EndsWithTheStatusGivenAndSaysWhy) {
    const StartEnd end = GetParam();
    OwnDisplay display;
    if (!display.start()) GTEST_SKIP() << "no Xvfb to start";
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/app-end-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment env = environmentFor(display, folder.path());
    if (end.endAsked) {
        QString asked = QString::fromLatin1(end.endAsked);
        if (asked.endsWith(QLatin1Char(':'))) asked += QString::number(display.serverPid());
        env.insert(QStringLiteral("TARVO_END_FOR_TESTS"), asked);
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QString::fromLatin1(end.endAsked ? TARVO_ENDS_BINARY : TARVO_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());

    if (!end.endAsked || end.terminate) {
        QString log;
        const bool reached = waitForRunLogLine(app, folder.path(), end.moment, log);
        ASSERT_TRUE(reached) << "the moment did not come\n" << log.toStdString();
        if (end.terminate) app.terminate();
        else display.end();
    }
    const bool ended = endsWithinPatience(app);
    ASSERT_TRUE(ended) << "the application did not end";
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(app.exitCode(), end.status) << err.toStdString();
    for (const char* report : {"Sanitizer", "runtime error"}) EXPECT_FALSE(err.contains(QLatin1String(report))) << err.toStdString();
    const QString log = readAll(findRunLog(folder.path()));
    if (end.where == StartEnd::standardError) {
        EXPECT_TRUE(err.contains(QStringLiteral("tarvo-studio: ") + QLatin1String(end.why))) << err.toStdString();
    } else if (end.where == StartEnd::either) {
        EXPECT_TRUE(err.contains(QLatin1String(end.why)) || log.contains(QLatin1String(end.why))) << err.toStdString() << log.toStdString();
    } else {
        EXPECT_TRUE(log.contains(QLatin1String(end.why))) << log.toStdString();
        EXPECT_EQ(log.count(QLatin1String(end.why)), 1) << log.toStdString();
    }
    if (end.then) {
        EXPECT_GT(log.indexOf(QLatin1String(end.then)), log.indexOf(QLatin1String(end.why))) << log.toStdString();
    }
    if (end.printedAsTheEndComes) {
        // Both lines of why, and what the main thread printed as the end came.
        for (const char* line : {"The device side cannot be ended in order at this end", "printed as the end comes 99\n"}) {
            EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.right(3000).toStdString();
        }
    }
    if (end.deviceSideEnded) {
        EXPECT_TRUE(log.contains(QLatin1String("The application is ended by Qt or a library while its event loop runs"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("The device side cannot be ended"))) << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QLatin1String("The application ends on"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Application, EndOfTheApplication,
    ::testing::Values(
        // The display lost as the application starts: before its window is made, while it is made
        // and shown, once it shows (which the start or the event loop notices first, either says so).
        StartEnd{"DisplayLostAsTheRunLogStarts", "", nullptr, 1, "The display went away"},
        StartEnd{"DisplayLostAsTheWindowIsMade", "Tarvo Studio started", nullptr, 1, "The display went away"},
        StartEnd{"DisplayLostOnceTheWindowShows", "The window shows", nullptr, 1,
                 "The display went away (its server or compositor ended): the application ends"},
        // Before the run log exists: said on standard error.
        StartEnd{"ExitAsTheApplicationObjectIsMade", "", "application:7", 7,
                 "The application is ended by Qt or a library while it starts, with status 7", StartEnd::standardError},
        StartEnd{"ExitBeforeTheRun", "", "before-run:9", 9, "The application is ended by Qt or a library while it starts, with status 9",
                 StartEnd::standardError},
        StartEnd{"DisplayLostBeforeTheRunLog", "", "display-early:1", 1,
                 "The display went away while the application starts (its server or compositor ended): the application ends with status 1",
                 StartEnd::standardError},
        // The display lost at the moment Qt connects to it (the program held there until its X
        // server is gone): before Qt's connection is made, just after it (Qt reading the replies of
        // a server that has gone), and refused though the display opens again by the time the
        // application looks (a server started again in its place). Never Qt's abort.
        StartEnd{"DisplayGoneAsQtConnects", "", "connect-gone:", 1, "the display went away while the application starts (cannot open the display",
                 StartEnd::standardError},
        StartEnd{"DisplayLostJustAfterQtConnects", "", "connect-lost:", 1, "display went away", StartEnd::either},
        StartEnd{"DisplayRefusedAsQtConnects", "", "connect-refused:0", 1,
                 "the display went away while the application starts (Qt could not connect to it)", StartEnd::standardError},
        // exit() called inside the running application, on its main thread and on another. On the
        // main thread the device side is ended there, as the quit ends it.
        StartEnd{"ExitOnTheMainThread", "", "main:7", 7, "The window and the tray item are not closed in order", StartEnd::runLog, false,
                 false, true},
        // Its end's work held there: the end goes on after 3 s all the same.
        StartEnd{"ExitOnTheMainThreadItsEndHeld", "", "main-held:7", 7,
                 "The end's work on the main thread did not finish within 3 s: the process ends without the rest of it"},
        StartEnd{"ExitOnAnotherThread", "", "thread:7", 7, "The application is ended by Qt or a library while its event loop runs"},
        // On the run log's own threads: why, and what is printed as the end comes, still written.
        StartEnd{"ExitOnTheRunLogsWriter", "", "writer:7", 7, "The application is ended by Qt or a library while its event loop runs",
                 StartEnd::runLog, false, true},
        StartEnd{"ExitOnTheRunLogsReader", "", "reader:7", 7, "The application is ended by Qt or a library while its event loop runs",
                 StartEnd::runLog, false, true},
        // A termination signal while the main thread is busy: the process ends all the same, with 0.
        StartEnd{"TerminatedWhileBusy", "The main thread is kept busy", "busy:0", 0,
                 "A termination signal was not taken within 5 s (the application is busy)", StartEnd::runLog, true},
        // SIGTERM twice, then SIGTERM and SIGINT again as the quit's exit handlers run: the quit
        // runs to its end, said once, and its status stays 0.
        StartEnd{"TerminatedAgainAsTheQuitEnds", "", "terminate-twice:0", 0, "Termination signal received; quitting", StartEnd::runLog,
                 false, false, false, "dongle(s) before quitting"}),
    [](const auto& info) { return std::string(info.param.name); });

// A termination signal while the main thread is busy with work that ends about when the 5 s the
// signal is given run out: the quit (the main thread back from its work takes the signal) and the
// busy end (the thread watching the signals) cross. Whichever takes the end first owns it, and the
// other stands aside: every run ends with status 0, without a crash or a sanitizer's report, with
// one line of why and the rest of that end (the quit's device side, or the busy end's word that
// it cannot end it), never both ends and never a quit cut short. Several runs at once on one
// display, their work ending at offsets around the mark, so that the machine is busy too.
TEST(BusyEnd, TheQuitAndTheBusyEndCrossingAtTheMarkEndOnce) {
    OwnDisplay display;
    if (!display.start()) GTEST_SKIP() << "no Xvfb to start";
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/busy-end-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const std::vector<int> offsetsMs = {-400, -250, -150, -80, -40, -15, 0, 15, 40, 80, 150, 250, 400, 600};
    constexpr std::size_t kAtOnce = 5;
    const QLatin1String quit("Termination signal received; quitting");
    const QLatin1String busy("A termination signal was not taken within 5 s (the application is busy)");
    int quits = 0;
    int busyEnds = 0;
    for (std::size_t first = 0; first < offsetsMs.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<QProcess>> apps;
        std::vector<QString> folders;
        for (std::size_t i = first; i < std::min(offsetsMs.size(), first + kAtOnce); ++i) {
            const QString own = folder.filePath(QString::number(i));
            QDir().mkpath(own);
            QProcessEnvironment env = environmentFor(display, own);
            env.insert(QStringLiteral("TARVO_END_FOR_TESTS"), QStringLiteral("busy-for:%1").arg(5000 + offsetsMs[i]));
            auto app = std::make_unique<QProcess>();
            app->setProcessEnvironment(env);
            app->start(QString::fromLatin1(TARVO_ENDS_BINARY), {});
            ASSERT_TRUE(app->waitForStarted());
            apps.push_back(std::move(app));
            folders.push_back(own);
        }
        for (std::size_t k = 0; k < apps.size(); ++k) {
            const int offset = offsetsMs[first + k];
            QProcess& app = *apps[k];
            ASSERT_TRUE(endsWithinPatience(app)) << "the application did not end, work ending at " << offset << " ms from the mark";
            const QString err = QString::fromUtf8(app.readAllStandardError());
            const QString log = readAll(findRunLog(folders[k]));
            const std::string seen = "work ending at " + std::to_string(offset) + " ms from the mark\n" + err.toStdString() + log.toStdString();
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << seen;
            EXPECT_EQ(app.exitCode(), 0) << seen;
            for (const char* report : {"Sanitizer", "runtime error", "The application ends on"}) {
                EXPECT_FALSE(err.contains(QLatin1String(report)) || log.contains(QLatin1String(report))) << seen;
            }
            EXPECT_TRUE(log.contains(QLatin1String("The main thread is kept busy"))) << seen;
            EXPECT_EQ(log.count(quit) + log.count(busy), 1) << seen;
            if (log.contains(quit)) {
                ++quits;
                EXPECT_GT(log.indexOf(QLatin1String("dongle(s) before quitting")), log.indexOf(quit)) << "the quit was cut short\n" << seen;
            } else if (log.contains(busy)) {
                ++busyEnds;
                EXPECT_GT(log.indexOf(QLatin1String("The device side cannot be ended in order at this end")), log.indexOf(busy)) << seen;
            }
        }
    }
    // Well before the mark the quit takes the end, well after it the busy end.
    EXPECT_GT(quits, 0);
    EXPECT_GT(busyEnds, 0);
}

// --help and --version into a pipe whose reader has gone: status 1 and a line on standard error,
// not the end SIGPIPE would bring.
TEST(InformationOptions, IntoAPipeWhoseReaderHasGoneEndWithOneAndALine) {
    for (const char* option : {"--help", "--version"}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ::close(out[0]);
        QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/closed-pipe-XXXXXX"));
        ASSERT_TRUE(folder.isValid());
        const QByteArray errPath = QFile::encodeName(folder.filePath(QStringLiteral("stderr")));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Started as a shell starts it: SIGPIPE at its default.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t byDefault;
        sigemptyset(&byDefault);
        sigaddset(&byDefault, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &byDefault);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const QByteArray binary(TARVO_APP_BINARY);
        char* argv[] = {const_cast<char*>(binary.constData()), const_cast<char*>(option), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, binary.constData(), &actions, &attributes, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const QString err = readAll(QFile::decodeName(errPath));
        ASSERT_TRUE(WIFEXITED(status)) << option << " ended on signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << option << "\n" << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("tarvo-studio: the answer could not be written to standard output: "))) << option << "\n"
                                                                                                                         << err.toStdString();
    }
}
