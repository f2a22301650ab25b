// A burst of printed lines (Qt's debug output switched on, a library that talks): how many lines a
// second the run log keeps of it, with and without addresses to mask in them, and how many of the
// burst it keeps at all. What it cannot keep is counted in one line of the run log ("N lines of
// printed output were lost"); this measures how much that is.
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

} // namespace

int main(int argc, char** argv) { return runBenchmarksInATemporaryHome(argc, argv); }
