// One whole dongle firmware update of 1 MB over the simulated link: the orchestration, the engine,
// the DFU transport through the dongle's reports, the reboot as an unplug and replug, on the fake
// clock. Wall and CPU time are the host's cost; "sim_s" is the time the update takes on the clock,
// set against "pacing_min_s", the least the DFU pacing (one 249-byte packet every 10 ms) allows.
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/FakeScheduler.h"
#include "support/SimDongle.h"
#include "support/SimHidBackend.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The engine's own log lines would otherwise be printed for every packet.
class DiscardingHandler : public GaiaLogHandlerProtocol {
public:
    void logMessage(GaiaLoggerLevel, const QString&, const QString&, int, const QString&) override {}
};

void BM_DongleUpdate1MB(benchmark::State& state) {
    QTemporaryDir dir;
    Platform::UserDefaults::resetStandard(dir.path() + QStringLiteral("/defaults.conf"));
    const QByteArray image(1024 * 1024, '\x5C');
    const QString path = dir.path() + QStringLiteral("/fw.bin");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(image);
    }
    // The developer's local file stands in for the download, which is not what is measured.
    Platform::UserDefaults::standard().setValue(QStringLiteral("com.Tarvo.macOS.update.debug"), 1);

    for (auto _ : state) {
        state.PauseTiming();
        FakeScheduler clock;
        SimHidBackend sim;
        registerDongleModels();
        DongleManager::shared();
        auto kivo = sim.plugKivo480(QStringLiteral("BENCH-480"));
        SimHidBackend::advance(clock, std::chrono::seconds(3));
        auto dongle = DongleManager::shared().getConnectedDongles().front();
        auto bridge = SimUpgradeBridge::dfu(sim, kivo);
        bridge->target().setExpectedImage(image);
        TVOTAManager::UiHooks ui;
        ui.chooseFirmwareFile = [path](std::function<void(std::optional<QString>)> done) { done(path); };
        TVOTAManager::shared().setUiHooks(ui);
        bool ended = false;
        const auto done = Platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("UpdateDone"), nullptr, [&ended](const Platform::Notification&) { ended = true; });
        const auto failed = Platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("UpdateError"), nullptr, [&ended](const Platform::Notification&) { ended = true; });
        const auto start = clock.now();
        state.ResumeTiming();

        TVOTAManager::shared().startUpdate(dongle, QStringLiteral("https://example.invalid/fw.bin"), false, true);
        SimHidBackend::advanceUntil(clock, [&ended] { return ended; }, std::chrono::minutes(10), std::chrono::milliseconds(10));

        state.PauseTiming();
        state.counters["sim_s"] = std::chrono::duration<double>(clock.now() - start).count();
        state.counters["image_ok"] = bridge->target().image() == image ? 1 : 0;
        Platform::NotificationCenter::defaultCenter().removeObserver(done);
        Platform::NotificationCenter::defaultCenter().removeObserver(failed);
        TestAccess::reset(TVOTAManager::shared());
        bridge.reset();
        DongleManager::resetShared();
        SimHidBackend::advance(clock, std::chrono::seconds(1));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pacing_min_s"] = std::ceil(image.size() / 249.0) * 0.01;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image.size());
}

} // namespace

BENCHMARK(BM_DongleUpdate1MB)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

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
