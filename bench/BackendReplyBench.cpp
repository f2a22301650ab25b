// A large reply (an error envelope just under the client's 4 MB bound) must not hold the window:
// the longest stretch the main thread spends away from its event loop while the reply is received,
// decoded, masked and logged, and the time until the failure callback runs.
#include "TemporaryHome.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_LargeErrorReplyLongestMainThreadGap(benchmark::State& state) {
    FakeBackend backend;
    backend.install(60000);
    const int messageBytes = static_cast<int>(state.range(0));
    const QJsonObject reply{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QString(messageBytes, QLatin1Char('e'))}};
    FakeBackend::Reply r;
    r.body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    backend.setReply(QStringLiteral("/app/user/logout"), r);
    double worstGapMs = 0;
    for (auto _ : state) {
        bool done = false;
        qint64 longestGap = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        // A zero-interval timer runs on every turn of the event loop: the gap between two runs is
        // how long the main thread was busy elsewhere.
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        ticker.start();
        Network().route<APIRetStruct<EmptyEntity>>(Route::logout(), [&](APIRetStruct<EmptyEntity>) { done = true; },
                                                   [&](NetworkError) { done = true; });
        TestUtil::waitUntil([&] { return done; }, 60000);
        ticker.stop();
        const double gapMs = static_cast<double>(longestGap) / 1e6;
        worstGapMs = std::max(worstGapMs, gapMs);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["longest_main_thread_gap_ms"] = worstGapMs;
    Logger::flush();
}
BENCHMARK(BM_LargeErrorReplyLongestMainThreadGap)->Arg(3900 * 1024)->Arg(16 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return runBenchmarksInATemporaryHome(argc, argv); }
