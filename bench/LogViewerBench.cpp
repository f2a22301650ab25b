// The developer's log viewer on a long run log of 50,000 lines (about 3.7 MB), and on one of
// 200,000 lines (about 15 MB), of which it shows the last lines its view keeps:
// - open: from making the viewer until every line it keeps is in and its window painted, with the
//   level symbols each line starts with ("longest_block_ms": the longest the window went without
//   answering its events meanwhile; goal: a frame, 16 ms, in a release build), and for comparison
//   with a plain letter in their place; "symbols_ratio", the two opened one after the other, is the
//   symbols' cost against the plain log (the symbols' own look is the difference; goal: at most 1.25).
//   Each is measured after a first opening: the process's first viewer also loads the font database
//   and the emoji font, once;
// - search: a term found on one line in six (about 8,300 matches) from Return until the count is
//   shown; "longest_block_ms" is the longest the window went without answering its events (goal:
//   a frame, 16 ms, in a release build), "return_ms" how long Return itself took, "after_ms" the
//   first turn of the event loop after the search, "kept_kb" the heap the finished search holds
//   (goal: under 1 MB), "marks" how many matches are drawn marked.
// Heap figures are the allocator's bytes in use (mallinfo2), so they do not depend on what the
// allocator gives back to the system; a sanitizer build's allocator reports none (0).
#include "DeviceCenter/Developer/LogViewController.h"
#include "Stability/Logger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

namespace {

constexpr int kLines = 50000;
constexpr int kLongLines = 200000;

double heapKb() { return double(mallinfo2().uordblks) / 1024.0; }

// A run-log folder with one day and one run file of `lines` lines, each line starting with a level
// symbol (or a plain letter in its place).
struct LongLog {
    explicit LongLog(bool symbols, int lines = kLines) {
        const QString day = dir.path() + QStringLiteral("/2026-12-14");
        QDir().mkpath(day);
        QFile file(day + QStringLiteral("/LOG-2026-12-14 09:00:00_01.txt"));
        if (!file.open(QIODevice::WriteOnly)) return;
        const QList<LogLevel> levels{LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error};
        QByteArray text;
        for (int i = 0; i < lines; ++i) {
            const QString head = symbols ? logConsole(levels[i % 4]) : QStringLiteral("I");
            const QString what = i % 6 == 0 ? QStringLiteral("Dongle report %1 read").arg(i) : QStringLiteral("poll %1 idle").arg(i);
            text += (head + QStringLiteral("[2026-12-14 09:00:00:%1] [Link.cpp:%2] read - ").arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i % 500) +
                     what + QLatin1Char('\n'))
                        .toUtf8();
        }
        file.write(text);
    }
    QTemporaryDir dir;
};

// The processor time this thread has used, in milliseconds: what a turn of the event loop costs
// whatever else the machine runs.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Opening {
    double ms = 0;
    double longestBlockMs = 0;
    double longestBlockCpuMs = 0;
    double heapKb = 0;
    int lines = 0;
};

// Opens the viewer on `log` until every line it keeps is in and its window is painted.
Opening openOnce(const LongLog& log) {
    Opening o;
    const double before = heapKb();
    QElapsedTimer all, block;
    double cpu = threadCpuMs();
    const auto turnEnded = [&] {
        o.longestBlockMs = std::max(o.longestBlockMs, double(block.nsecsElapsed()) / 1e6);
        o.longestBlockCpuMs = std::max(o.longestBlockCpuMs, threadCpuMs() - cpu);
    };
    const auto turnStarts = [&] {
        block.restart();
        cpu = threadCpuMs();
    };
    all.start();
    block.start();
    auto viewer = std::make_unique<LogViewController>(log.dir.path());
    viewer->show();
    turnEnded();
    while (viewer->loadInProgress()) {
        turnStarts();
        QCoreApplication::processEvents();
        turnEnded();
    }
    (void)QTest::qWaitForWindowExposed(viewer.get());
    turnStarts();
    viewer->repaint();
    turnEnded();
    o.ms = double(all.nsecsElapsed()) / 1e6;
    o.heapKb = heapKb() - before;
    o.lines = viewer->logTextView()->document()->blockCount();
    viewer.reset();
    QCoreApplication::processEvents();
    return o;
}

void open(benchmark::State& state, bool symbols, int lines) {
    LongLog log(symbols, lines);
    // The process's first viewer also loads the font database and the emoji font, once.
    Opening o = openOnce(log);
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        o = openOnce(log);
        longest = std::max(longest, o.longestBlockMs);
        longestCpu = std::max(longestCpu, o.longestBlockCpuMs);
        state.SetIterationTime(o.ms / 1e3);
    }
    state.counters["heap_kb"] = o.heapKb;
    state.counters["longest_block_ms"] = longest;
    // The same turn's processor time: the figure to read on a busy machine.
    state.counters["longest_block_cpu_ms"] = longestCpu;
    state.counters["lines"] = o.lines;
}

void BM_OpenWithLevelSymbols(benchmark::State& state) { open(state, true, kLines); }
void BM_OpenPlain(benchmark::State& state) { open(state, false, kLines); }
void BM_OpenLongerLogWithLevelSymbols(benchmark::State& state) { open(state, true, kLongLines); }

// The symbols against the plain letter, opened one after the other in each iteration.
void BM_OpenSymbolsAgainstPlain(benchmark::State& state) {
    LongLog symbols(true), plain(false);
    (void)openOnce(symbols);
    double withSymbols = 0, withPlain = 0;
    for (auto _ : state) {
        withSymbols += openOnce(symbols).ms;
        withPlain += openOnce(plain).ms;
    }
    const double n = double(state.iterations());
    state.counters["symbols_ms"] = withSymbols / n;
    state.counters["plain_ms"] = withPlain / n;
    state.counters["symbols_ratio"] = withSymbols / withPlain;
}

void BM_SearchCommonTerm(benchmark::State& state) {
    LongLog log(true);
    double longest = 0, first = 0, last = 0, kept = 0, matches = 0, marks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = std::make_unique<LogViewController>(log.dir.path());
        viewer->show();
        (void)QTest::qWaitForWindowExposed(viewer.get());
        // Whatever the opening left to do is done before the search starts.
        while (viewer->loadInProgress()) QCoreApplication::processEvents();
        viewer->repaint();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const double before = heapKb();
        viewer->searchField()->setText(QStringLiteral("dongle"));
        state.ResumeTiming();

        QElapsedTimer block;
        block.start();
        QTest::keyClick(viewer->searchField(), Qt::Key_Return);
        first = double(block.nsecsElapsed()) / 1e6;
        longest = first;
        while (viewer->searchInProgress()) {
            block.restart();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(block.nsecsElapsed()) / 1e6);
        }
        block.restart();
        QCoreApplication::processEvents();
        last = double(block.nsecsElapsed()) / 1e6;
        longest = std::max(longest, last);
        viewer->repaint();

        state.PauseTiming();
        kept = heapKb() - before;
        matches = double(viewer->matchRanges().size());
        marks = double(viewer->logTextView()->extraSelections().size());
        viewer.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["return_ms"] = first;
    state.counters["after_ms"] = last;
    state.counters["kept_kb"] = kept;
    state.counters["matches"] = matches;
    state.counters["marks"] = marks;
}

} // namespace

BENCHMARK(BM_OpenWithLevelSymbols)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_OpenLongerLogWithLevelSymbols)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_OpenSymbolsAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SearchCommonTerm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Logger::share().setEnable(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
