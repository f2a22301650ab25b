// Host cost of serving a 1 MB firmware image through the upgrade engine to a simulated target that
// answers at once (no link latency): handshake, every data request and packet, validation, reboot
// and commit, all on the main thread. The target's own work (reassembly, digest check) is counted
// too, so the figure is a lower bound for the engine alone. Goal: at least 50 MB/s on one core.
#include "GaiaOTA/GaiaUpdateManager.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Stability/Logger.h"
#include "support/SimUpgradeConnection.h"
#include "support/SimUpgradeTarget.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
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

// `directPump`: the target's answers run from a plain queue here instead of the Qt main queue, so
// the figure is the engine's and the target's work without the event loop's wake-ups.
void serveImage(benchmark::State& state, SimUpgradeTarget::Protocol protocol, GaiaDeviceVersion version,
                quint32 transportLength, bool directPump) {
    static const QByteArray image = makeImage();
    for (auto _ : state) {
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
        target.onOutput = [weak](const QByteArray& f) {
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
        if (target.completedCount() != 1 || target.image() != image) state.SkipWithError("upgrade did not complete");
        benchmark::DoNotOptimize(target.dataPacketCount());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kImageSize));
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
