// Host cost of serving a 1 MB firmware image through the upgrade engine to a simulated target that
// answers at once (no link latency): handshake, every data request and packet, validation, reboot
// and commit, all on the main thread. The target's own work (reassembly, digest check) is counted
// too, so the figure is a lower bound for the engine alone. Goal: at least 50 MB/s on one core for
// the engine's work (the direct pump, Arg 1) and through the main queue (Arg 0) for v3 at MTU 850.
// Through the main queue every answer costs one turn of the event loop (see compareQueues): v2's
// packets of about 250 bytes are bounded by it to about 40 MB/s, shown, not held to the goal.
#include "GaiaOTA/GaiaUpdateManager.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Stability/Logger.h"
#include "support/SimUpgradeConnection.h"
#include "support/SimUpgradeTarget.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <deque>

namespace {

constexpr int kImageSize = 1 << 20;

// Keeps log I/O out of the measurement: lines are handed over and dropped.
class DiscardingHandler : public GaiaLogHandlerProtocol {
public:
    void logMessage(GaiaLoggerLevel, const QString&, const QString&, int, const QString&) override {}
};

QByteArray makeImage() {
    QByteArray f(kImageSize, '\0');
    quint32 x = 1;
    for (int i = 0; i < kImageSize; ++i) {
        x = x * 1664525u + 1013904223u;
        f[i] = char(x >> 24);
    }
    return f;
}

// Serves the image once. `directPump`: the target's answers run from a plain queue here instead of
// the Qt main queue, so the figure is the engine's and the target's work without the event loop.
// `answers` counts the target's answers (each one a hop through the queue).
bool serveOnce(SimUpgradeTarget::Protocol protocol, GaiaDeviceVersion version, quint32 transportLength, bool directPump,
               int* answers = nullptr) {
    static const QByteArray image = makeImage();
    auto conn = std::make_shared<SimUpgradeConnection>();
    conn->record = false;
    SimUpgradeTarget target(protocol, transportLength);
    target.setExpectedImage(image);
    target.setRequestSize(64 * 1024);
    target.setRebootTime(std::chrono::milliseconds(0));
    auto engine = std::make_shared<GaiaUpdateManager>(version, conn);
    bool done = false;
    conn->onSend = [&target](GaiaDeviceConnectionChannel ch, const QByteArray& bytes) { target.receive(ch, bytes); };
    conn->onState = [&done](const UpdateState& s) {
        if (s.kind == UpdateState::Kind::stopped) done = true;
    };
    std::weak_ptr<GaiaUpdateManager> weak = engine;
    target.onOutput = [weak, answers](const QByteArray& f) {
        if (answers) ++*answers;
        if (auto e = weak.lock()) e->dataReceived(f);
    };
    target.onDisappear = [weak] {
        if (auto e = weak.lock()) e->pause();
    };
    target.onReappear = [weak] {
        if (auto e = weak.lock()) e->unpause();
    };
    std::deque<std::function<void()>> pending;
    if (directPump) target.setDeliver([&pending](std::function<void()> fn) { pending.push_back(std::move(fn)); });
    engine->startUpdate(image);
    while (!done) {
        while (!pending.empty() && !done) {
            auto fn = std::move(pending.front());
            pending.pop_front();
            fn();
        }
        if (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return target.completedCount() == 1 && target.image() == image;
}

void serveImage(benchmark::State& state, SimUpgradeTarget::Protocol protocol, GaiaDeviceVersion version,
                quint32 transportLength, bool directPump) {
    for (auto _ : state) {
        if (!serveOnce(protocol, version, transportLength, directPump)) state.SkipWithError("upgrade did not complete");
    }
    state.SetBytesProcessed(state.iterations() * qint64(kImageSize));
}

// The main queue against the direct pump, alternating in the same run. Every answer of the target
// is one hop through the main queue: one turn of the event loop, a fixed cost whatever the answer
// carries (a wake-up written, a poll, a read: system calls the event loop makes for every turn).
// "hop_us" is that cost, (main queue - direct) / answers (goal: at most 10 us in a release build);
// "answers" how many hops an image takes; "main_queue_ratio" the speed through the main queue as a
// share of the direct pump's, shown, not held to a goal: it is the work a hop carries against that
// work plus one turn, so it follows the packet size, not the engine (about 0.5 for a v3 packet at
// MTU 850, which carries about as much work as a turn costs, and about 0.35 for a v2 packet of
// about 250 bytes). Only fewer turns would raise it, and a task queued by a task runs on the next
// turn, as the main queue promises.
void compareQueues(benchmark::State& state, SimUpgradeTarget::Protocol protocol, GaiaDeviceVersion version,
                   quint32 transportLength) {
    using Clock = std::chrono::steady_clock;
    Clock::duration direct{}, queued{};
    int answers = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool a = serveOnce(protocol, version, transportLength, true);
        auto t1 = Clock::now();
        answers = 0;
        const bool b = serveOnce(protocol, version, transportLength, false, &answers);
        auto t2 = Clock::now();
        if (!a || !b) state.SkipWithError("upgrade did not complete");
        direct += t1 - t0;
        queued += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["direct_ms"] = std::chrono::duration<double, std::milli>(direct).count() / n;
    state.counters["main_queue_ms"] = std::chrono::duration<double, std::milli>(queued).count() / n;
    state.counters["main_queue_ratio"] = std::chrono::duration<double>(direct).count() / std::chrono::duration<double>(queued).count();
    state.counters["answers"] = answers;
    state.counters["hop_us"] = answers > 0 ? std::chrono::duration<double, std::micro>(queued - direct).count() / n / answers : 0;
}

using P = SimUpgradeTarget::Protocol;
using V = GaiaDeviceVersion;

// Arg 1: answers through the direct pump; 0: through the Qt main queue, as in the application.
void BM_ServeImageV2(benchmark::State& state) { serveImage(state, P::v2, V::v2, 0, state.range(0) != 0); }
void BM_ServeImageV3Mtu850(benchmark::State& state) { serveImage(state, P::v3, V::v3, 850, state.range(0) != 0); }
void BM_ServeImageV3Mtu40(benchmark::State& state) { serveImage(state, P::v3, V::v3, 40, state.range(0) != 0); }

} // namespace

BENCHMARK(BM_ServeImageV2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeImageV3Mtu850)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeImageV3Mtu40)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MainQueueAgainstDirectPumpV2(benchmark::State& state) { compareQueues(state, P::v2, V::v2, 0); }
void BM_MainQueueAgainstDirectPumpV3(benchmark::State& state) { compareQueues(state, P::v3, V::v3, 850); }
BENCHMARK(BM_MainQueueAgainstDirectPumpV2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueAgainstDirectPumpV3)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Logger::share().setEnable(false);
    GaiaLogger::shared().registerHandler(std::make_shared<DiscardingHandler>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
