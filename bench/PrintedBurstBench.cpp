// A burst of printed lines (Qt's debug output switched on, a library that talks): how many lines a
// second the run log keeps of it, with and without addresses to mask in them, and how many of the
// burst it keeps at all. What it cannot keep is counted in one line of the run log ("N lines of
// printed output were lost"); this measures how much that is. And what a program started from the
// application costs it while it prints steadily (a browser, the desktop's installer): the
// application's processor time against a plain copy of the same lines from a pipe into a file.
#include "TemporaryHome.h"
#include "Platform/UserDefaults.h"
#include "Stability/RunLog.h"
#include "Stability/PrintedOutput.h"
#include "support/KeptStandardStreams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// state.range(0): the lines of one burst; state.range(1): 1 when every line names an address.
void BM_PrintedBurstKeptByTheRunLog(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool addresses = state.range(1) != 0;
    double seconds = 0;
    double kept = 0;
    double lost = 0;
    int run = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        QString path;
        double took = 0;
        {
            KeptStandardStreams keep;
            path = RunLog::start(root.path(), QDateTime(QDate(2024, 5, 1), QTime(10, 0, run++ % 60))).value_or(QString());
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < lines; ++i) {
                if (addresses) {
                    std::fprintf(stderr, "burst line %d qt.network.access: GET https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig\n", i);
                } else {
                    std::fprintf(stderr, "burst line %d qt.widgets.painting: repainting the row of the device list\n", i);
                }
            }
            PrintedOutput::flush();
            took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetIterationTime(took);
        QFile file(path);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        seconds += took;
        kept += double(text.count(QStringLiteral("burst line ")));
        static const QRegularExpression lostLine(QStringLiteral("(\\d+) lines? of printed output (was|were) lost"));
        for (auto it = lostLine.globalMatch(text); it.hasNext();) lost += it.next().captured(1).toDouble();
    }
    const double bursts = double(state.iterations());
    state.counters["kept_lines_per_s"] = seconds > 0 ? kept / seconds : 0;
    state.counters["kept_fraction"] = kept / (bursts * lines);
    state.counters["lost_said_per_burst"] = lost / bursts;
}
BENCHMARK(BM_PrintedBurstKeptByTheRunLog)
    ->ArgNames({"lines", "addresses"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The printing program: `rate` lines a second for `seconds`, each line flushed as it is printed.
int printSteadily(int rate, int seconds) {
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    const long step = 1'000'000'000L / rate;
    for (int i = 0; i < rate * seconds; ++i) {
        std::printf("line %d of a started program: opening the page in the browser window\n", i);
        std::fflush(stdout);
        next.tv_nsec += step;
        while (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {}
    }
    return 0;
}

double processorSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double ownProcessorSeconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return processorSeconds(r);
}

constexpr int kRate = 1000;
constexpr int kSeconds = 3;

// The same lines, printed by the same program into a pipe that `cat` copies into a file: the
// processor time of the copy.
double plainCopySeconds(const QString& file) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray target = file.toLocal8Bit();
    const QByteArray rate = QByteArray::number(kRate);
    const QByteArray seconds = QByteArray::number(kSeconds);
    posix_spawn_file_actions_t printer;
    posix_spawn_file_actions_init(&printer);
    posix_spawn_file_actions_adddup2(&printer, pipeFds[1], STDOUT_FILENO);
    char* printerArgv[] = {const_cast<char*>(self.constData()), const_cast<char*>("--print-steadily"), const_cast<char*>(rate.constData()),
                           const_cast<char*>(seconds.constData()), nullptr};
    pid_t printerPid = -1;
    ::posix_spawn(&printerPid, self.constData(), &printer, nullptr, printerArgv, environ);
    posix_spawn_file_actions_destroy(&printer);
    posix_spawn_file_actions_t copy;
    posix_spawn_file_actions_init(&copy);
    posix_spawn_file_actions_adddup2(&copy, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&copy, STDOUT_FILENO, target.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    char cat[] = "/bin/cat";
    char* copyArgv[] = {cat, nullptr};
    pid_t copyPid = -1;
    ::posix_spawn(&copyPid, cat, &copy, nullptr, copyArgv, environ);
    posix_spawn_file_actions_destroy(&copy);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::waitpid(printerPid, nullptr, 0);
    rusage used{};
    int status = 0;
    ::wait4(copyPid, &status, 0, &used);
    return processorSeconds(used);
}

// A program started from the application prints kRate lines a second for kSeconds: the processor
// time the application spends recording them (reading, masking, writing), against a plain copy of
// the same lines (`cat` from a pipe into a file).
void BM_StartedProgramPrintingSteadily(benchmark::State& state) {
    double recording = 0;
    double copying = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        {
            KeptStandardStreams keep;
            RunLog::start(root.path(), QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0)));
            const double before = ownProcessorSeconds();
            const qint64 pid = PrintedOutput::startProgram(QCoreApplication::applicationFilePath(),
                                                           {QStringLiteral("--print-steadily"), QString::number(kRate), QString::number(kSeconds)});
            if (pid <= 0) state.SkipWithError("the printing program did not start");
            // The program's own time is its own: this process only waits (asleep) while it prints.
            std::this_thread::sleep_for(std::chrono::seconds(kSeconds) + std::chrono::milliseconds(300));
            PrintedOutput::flush();
            recording += ownProcessorSeconds() - before;
        }
        copying += plainCopySeconds(root.path() + QStringLiteral("/copy.txt"));
        state.SetIterationTime(kSeconds);
    }
    const double runs = double(state.iterations());
    state.counters["recording_core_percent"] = 100.0 * recording / (runs * kSeconds);
    state.counters["plain_copy_core_percent"] = 100.0 * copying / (runs * kSeconds);
    state.counters["times_a_plain_copy"] = copying > 0 ? recording / copying : 0;
}
BENCHMARK(BM_StartedProgramPrintingSteadily)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--print-steadily") == 0) return printSteadily(std::atoi(argv[2]), std::atoi(argv[3]));
    return runBenchmarksInATemporaryHome(argc, argv);
}
