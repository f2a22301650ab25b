// The developer's log viewer on a long run log of 50,000 lines (about 3.7 MB, read whole):
// - open: from making the viewer until its window is painted, with the level symbols each line
//   starts with, and for comparison with a plain letter in their place (the symbols' own look is
//   the difference; goal: at most 1.25 times the plain log);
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

namespace {

constexpr int kLines = 50000;

double heapKb() { return double(mallinfo2().uordblks) / 1024.0; }

// A run-log folder with one day and one run file of `kLines` lines, each line starting with a level
// symbol (or `plain` in its place).
struct LongLog {
    explicit LongLog(bool symbols) {
        const QString day = dir.path() + QStringLiteral("/2026-12-14");
        QDir().mkpath(day);
        QFile file(day + QStringLiteral("/LOG-2026-12-14 09:00:00_01.txt"));
        if (!file.open(QIODevice::WriteOnly)) return;
        const QList<LogLevel> levels{LogLevel::verbose, LogLevel::info, LogLevel::warning, LogLevel::error};
        QByteArray text;
        for (int i = 0; i < kLines; ++i) {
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

void open(benchmark::State& state, bool symbols) {
    LongLog log(symbols);
    double heap = 0;
    for (auto _ : state) {
        const double before = heapKb();
        auto viewer = std::make_unique<LogViewController>(log.dir.path());
        viewer->show();
        (void)QTest::qWaitForWindowExposed(viewer.get());
        viewer->repaint();
        state.PauseTiming();
        heap = heapKb() - before;
        benchmark::DoNotOptimize(viewer->logTextView()->document()->blockCount());
        viewer.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_kb"] = heap;
}

void BM_OpenWithLevelSymbols(benchmark::State& state) { open(state, true); }
void BM_OpenPlain(benchmark::State& state) { open(state, false); }

void BM_SearchCommonTerm(benchmark::State& state) {
    LongLog log(true);
    double longest = 0, first = 0, last = 0, kept = 0, matches = 0, marks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = std::make_unique<LogViewController>(log.dir.path());
        viewer->show();
        (void)QTest::qWaitForWindowExposed(viewer.get());
        // Whatever the opening left to do is done before the search starts.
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

BENCHMARK(BM_OpenWithLevelSymbols)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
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
