// The application shell against a bare Qt Widgets window started the same way in the same run (the
// ratios are the figures to watch; every program runs offscreen):
// - start-up on a later run: until the window is first shown and until the main window (behind the
//   1.5 s logo step) is first painted, both against the bare window's first paint. Goals: shown at
//   most 1.5 times the bare paint; main window painted no later than 1.5 s plus half the bare paint.
//   Every start-up time is taken here, from the program's start (the fork) until its line arrives,
//   so loading the libraries and making the application object count for both programs alike; the
//   simulator's own set-up (its home, devices and the start of its backend), which it reports as
//   "sim_setup", is taken off the application's times for the ratios.
// The simulator serves its fake backend from a process of its own (--backend-process), so the
// process measured holds what the application loads, not the local server and its libraries.
// - steady memory after 30 s idle with a Kivo480 and a Dialon, against the bare window after the
//   same wait (goal: at most 1.6 times), and what visiting every page 1,000 times adds once every
//   page has been made in the first round (goal: under 2 MB resident, and on the heap under 1 kB a
//   round, the goal the page visits' test holds too: a page that kept what it made at each visit
//   grows by kilobytes a round, while the allocator's bookkeeping and what Qt's caches take over the
//   first few hundred rounds move a few hundred bytes a round, then level off). The simulated
//   devices keep no records of what they are sent meanwhile: that is the simulator's memory.
// - wake-ups of the main thread in 60 s idle: hidden (offscreen has no tray, so this is the
//   hidden window of a desktop without one, which waits for the desktop to announce a tray; goal:
//   none from the application's own timers, a few a minute in all) and on the Pairing page (at
//   most one a second beyond the device traffic of its 10 s refresh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Figures = std::map<std::string, double>;

// Runs a program to its end and reads the "<name> <number>" lines it prints. Each line also gives
// "<name>_at": the milliseconds from the program's start until the line arrived.
Figures run(const std::vector<std::string>& argv) {
    Figures figures;
    int out[2];
    if (::pipe(out) != 0) return figures;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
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
    std::string pending;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::istringstream line(pending.substr(0, end));
            std::string name;
            double value = 0;
            if (!(line >> name >> value)) continue;
            figures[name] = value;
            figures[name + "_at"] = at;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return figures;
}

bool has(const Figures& f, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (!f.count(n)) return false;
    }
    return true;
}

const std::string kSim = TARVO_SIM_PROGRAM;
const std::string kBare = TARVO_BARE_PROGRAM;

void BM_StartupToMainWindowPainted(benchmark::State& state) {
    double shown = 0, painted = 0, bare = 0, simSetup = 0;
    int runs = 0;
    // Once each untimed: both programs then start from a warm file cache.
    const std::vector<std::string> app{kSim, "--scene", "empty", "--backend-process", "--quit-when-main-painted"};
    run(app);
    run({kBare});
    for (auto _ : state) {
        const Figures a = run(app);
        const Figures b = run({kBare});
        if (!has(a, {"shown_at", "painted_at", "sim_setup"}) || !has(b, {"painted_at"})) {
            state.SkipWithError("a program did not report its window");
            return;
        }
        state.SetIterationTime(a.at("painted_at") / 1000.0);
        shown += a.at("shown_at");
        simSetup += a.at("sim_setup");
        painted += a.at("painted_at");
        bare += b.at("painted_at");
        ++runs;
    }
    if (runs == 0) return;
    shown /= runs;
    painted /= runs;
    bare /= runs;
    simSetup /= runs;
    // From the fork, the simulator's set-up included.
    state.counters["app_shown_ms"] = shown;
    state.counters["app_main_painted_ms"] = painted;
    state.counters["bare_painted_ms"] = bare;
    state.counters["sim_setup_ms"] = simSetup;
    state.counters["shown_ratio_with_sim"] = shown / bare;
    // The application's own: the simulator's set-up taken off.
    state.counters["shown_ratio"] = (shown - simSetup) / bare;                    // goal <= 1.5
    state.counters["main_past_logo_ratio"] = (painted - simSetup - 1500) / bare; // goal <= 0.5
}
BENCHMARK(BM_StartupToMainWindowPainted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SteadyMemoryAfterIdle(benchmark::State& state) {
    for (auto _ : state) {
        const Figures a = run({kSim, "--scene", "kivo480-dialon", "--backend-process", "--measure-idle", "30"});
        const Figures b = run({kBare, "--measure-idle", "32"});
        if (!has(a, {"rss_kB"}) || !has(b, {"rss_kB"})) {
            state.SkipWithError("a program did not report its memory");
            return;
        }
        state.counters["app_MB"] = a.at("rss_kB") / 1024.0;
        state.counters["bare_MB"] = b.at("rss_kB") / 1024.0;
        state.counters["memory_ratio"] = a.at("rss_kB") / b.at("rss_kB"); // goal <= 1.6
    }
}
BENCHMARK(BM_SteadyMemoryAfterIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_VisitsOfEveryPage(benchmark::State& state) {
    constexpr int kRounds = 1000;
    constexpr int kSettled = 500;
    for (auto _ : state) {
        const Figures a = run({kSim, "--scene", "kivo480-dialon", "--backend-process", "--measure-visits", std::to_string(kRounds)});
        const std::string settled = "heap_round_" + std::to_string(kSettled) + "_kB";
        const std::string last = "heap_round_" + std::to_string(kRounds) + "_kB";
        if (!has(a, {"rss_before_kB", "rss_first_round_kB", "rss_after_kB", "heap_round_1_kB"}) || !a.count(settled) || !a.count(last)) {
            state.SkipWithError("the application did not report its memory");
            return;
        }
        // What making every page took (the first round), for reference.
        state.counters["pages_made_MB"] = (a.at("rss_first_round_kB") - a.at("rss_before_kB")) / 1024.0;
        // What the visits after the first round added to the resident memory (goal < 2).
        state.counters["growth_MB"] = (a.at("rss_after_kB") - a.at("rss_first_round_kB")) / 1024.0;
        // The heap a round of visits leaves behind once the caches have settled: a steady drift
        // shows here whatever the first rounds made (goal < 1).
        state.counters["heap_per_round_kB"] = (a.at(last) - a.at(settled)) / (kRounds - kSettled);
        // The same over the rounds before: what the caches take while they fill, drift included.
        state.counters["heap_per_round_first_kB"] = (a.at(settled) - a.at("heap_round_1_kB")) / (kSettled - 1);
    }
}
BENCHMARK(BM_VisitsOfEveryPage)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleWakeupsInAMinute(benchmark::State& state) {
    const bool hidden = state.range(0) == 0;
    for (auto _ : state) {
        std::vector<std::string> argv{kSim, "--scene", "kivo480-dialon", "--backend-process", "--measure-idle", "60", "--page", "1"};
        if (hidden) argv.push_back("--hide");
        const Figures a = run(argv);
        if (!has(a, {"wakeups"})) {
            state.SkipWithError("the application did not report its wake-ups");
            return;
        }
        state.counters["wakeups"] = a.at("wakeups");
        state.counters["wakeups_per_s"] = a.at("wakeups") / 60.0;
        // Each report of the simulated devices wakes the main thread once: the device traffic.
        if (a.count("device_reports")) {
            state.counters["device_reports"] = a.at("device_reports");
            state.counters["beyond_device_per_s"] = (a.at("wakeups") - a.at("device_reports")) / 60.0; // goal <= 1 (Pairing)
        }
    }
}
// Arg 0: the window hidden (no tray offscreen); 1: the Pairing page on screen.
BENCHMARK(BM_IdleWakeupsInAMinute)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
