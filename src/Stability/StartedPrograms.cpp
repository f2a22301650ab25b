#include "Stability/StartedPrograms.h"
#include "Platform/Thread.h"

#include "Stability/Logger.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace StartedPrograms {

using RunLogWriter::Capture;
using RunLogWriter::Source;

namespace {

// How a started program ended, once it has; a failure is logged.
void reap(pid_t pid, const QString& name, bool sayHowItEnded) {
    Platform::startThread(QStringLiteral("reap program"), [pid, name, sayHowItEnded] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        // Once the process ends, the logger may be gone: nothing is said.
        if (!sayHowItEnded || RunLogWriter::ending()) return;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            Logger::warning(QStringLiteral("%1 ended with status %2").arg(name).arg(WEXITSTATUS(status)));
        } else if (WIFSIGNALED(status)) {
            Logger::warning(QStringLiteral("%1 ended on signal %2").arg(name).arg(WTERMSIG(status)));
        }
    }).detach();
}

} // namespace

qint64 start(const QString& program, const QStringList& arguments) {
    Capture& c = RunLogWriter::capture();
    int out[2] = {-1, -1};
    int lifeRead = -1;
    bool recorded = false;
    {
        std::lock_guard lock(c.mutex);
        if (c.capturing && c.lifeWrite < 0) {
            int life[2] = {-1, -1};
            if (::pipe2(life, O_CLOEXEC) == 0) {
                c.lifeRead = RunLogWriter::aboveStandard(life[0]);
                c.lifeWrite = RunLogWriter::aboveStandard(life[1]);
            }
        }
        recorded = c.capturing && c.lifeWrite >= 0 && ::pipe2(out, O_CLOEXEC) == 0;
        if (recorded) lifeRead = ::fcntl(c.lifeRead, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
    if (recorded) out[0] = RunLogWriter::aboveStandard(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (recorded) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    }
    // The program outlives this process: it holds none of its descriptors (a socket, a pipe someone
    // waits on to end) beyond its three streams.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts as if from a terminal: every signal handled by default, none blocked (this
    // process ignores SIGPIPE), and in a session of its own, so that it outlives this process.
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments) encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& e : encoded) argv.push_back(e.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    pid_t keeper = -1;
    if (recorded && failed == 0) {
        // The keeper: holds the program's pipe (so the program never writes into a pipe without a
        // reader) and waits, asleep, for this process's end, whatever it is; then it reads the
        // program's lines to their end and drops them.
        posix_spawn_file_actions_t keeperActions;
        posix_spawn_file_actions_init(&keeperActions);
        posix_spawn_file_actions_adddup2(&keeperActions, out[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&keeperActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&keeperActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&keeperActions, lifeRead, 3);
        posix_spawn_file_actions_addclosefrom_np(&keeperActions, 4);
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char script[] = "read -r _ <&3; exec 3<&-; exec cat";
        char* keeperArgv[] = {shell, dashC, script, nullptr};
        if (::posix_spawn(&keeper, shell, &keeperActions, &attributes, keeperArgv, environ) != 0) keeper = -1;
        posix_spawn_file_actions_destroy(&keeperActions);
    }
    posix_spawnattr_destroy(&attributes);
    if (lifeRead >= 0) ::close(lifeRead);
    if (recorded) ::close(out[1]);
    const QString name = QFileInfo(program).fileName() + QStringLiteral("[%1]").arg(pid);
    if (failed != 0) {
        if (recorded) ::close(out[0]);
        Logger::warning(QStringLiteral("Could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed))));
        return -1;
    }
    if (recorded) {
        if (keeper < 0) Logger::warning(QStringLiteral("%1 has no reader for after the quit").arg(name));
        Source source;
        source.fd = out[0];
        source.name = name;
        source.keeper = keeper;
        std::lock_guard lock(c.mutex);
        c.newSources.push_back(std::move(source));
        RunLogWriter::wake(c);
    }
    reap(pid, name, true);
    return pid;
}

void Pipes::adoptLocked(Capture& c) {
    for (Source& s : c.newSources) m_programs.push_back(std::move(s));
    c.newSources.clear();
}

void Pipes::addTo(std::vector<pollfd>& polled) const {
    for (const Source& s : m_programs) polled.push_back({s.fd, POLLIN, 0});
}

ssize_t Pipes::read(Capture& c, const std::vector<pollfd>& polled, std::size_t first, bool all, std::vector<char>& buffer) {
    ssize_t read = 0;
    for (std::size_t i = 0; i < m_programs.size(); ++i) {
        Source& s = m_programs[i];
        const bool ready = i + first < polled.size() && polled[i + first].revents != 0;
        if (!ready && !all) continue;
        bool ended = false;
        read += RunLogWriter::readSome(s, buffer, ended);
        {
            std::lock_guard lock(c.mutex);
            RunLogWriter::takeLines(c, s, ended);
            // What the cap left out is said once the program has ended, and at each flush.
            if (ended || all) RunLogWriter::sayLeftOutLocked(c, s);
        }
        if (ended) {
            ::close(s.fd);
            s.fd = -1;
            // Every writer of the pipe has gone: its keeper has nothing left to take over.
            if (s.keeper > 0) {
                ::kill(s.keeper, SIGTERM);
                while (::waitpid(s.keeper, nullptr, 0) < 0 && errno == EINTR) {}
            }
        }
    }
    std::erase_if(m_programs, [](const Source& s) { return s.fd < 0; });
    return read;
}

void Pipes::handOver() {
    for (Source& s : m_programs) {
        if (s.fd < 0) continue;
        ::close(s.fd);
        s.fd = -1;
        if (s.keeper > 0) reap(s.keeper, {}, false);
    }
    m_programs.clear();
}

} // namespace StartedPrograms
