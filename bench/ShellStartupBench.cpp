// From process start to the window on screen, and the process's peak memory: the application (its
// real start-up in the simulator program, no dongle) against a bare Qt Widgets window started the
// same way in the same run. The ratios are the figures to watch; both programs run offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double msToShown = 0;   // from fork to the "shown" line
    double peakMB = 0;      // the child's maximum resident set
    bool ok = false;
};

Run runUntilShown(const std::vector<std::string>& argv) {
    Run run;
    int out[2];
    if (::pipe(out) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    char buffer[256];
    bool shown = false;
    ssize_t n = 0;
    while (!shown && (n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find("shown") != std::string::npos) {
            shown = true;
            run.msToShown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_StartupToWindowShown(benchmark::State& state) {
    double app = 0, bare = 0, appMem = 0, bareMem = 0;
    int runs = 0;
    for (auto _ : state) {
        const Run a = runUntilShown({TARVO_SIM_PROGRAM, "--scene", "empty", "--quit-when-shown"});
        const Run b = runUntilShown({TARVO_BARE_PROGRAM});
        if (!a.ok || !b.ok) {
            state.SkipWithError("a program did not report its window");
            return;
        }
        state.SetIterationTime(a.msToShown / 1000.0);
        app += a.msToShown;
        bare += b.msToShown;
        appMem = std::max(appMem, a.peakMB);
        bareMem = std::max(bareMem, b.peakMB);
        ++runs;
    }
    if (runs == 0) return;
    state.counters["app_ms"] = app / runs;
    state.counters["bare_ms"] = bare / runs;
    state.counters["time_ratio"] = app / bare;
    state.counters["app_peak_MB"] = appMem;
    state.counters["bare_peak_MB"] = bareMem;
    state.counters["memory_ratio"] = appMem / bareMem;
}
BENCHMARK(BM_StartupToWindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
