// The device link's hot paths. The USB link delivers at most 8,000 reports/s; the receive path
// must stay under 5 % of one core there, i.e. at most 6 us per 512-byte report: "goal_ratio" is the
// figure against those 6 us (at most 1), "parse_share" the share of it that parsing alone costs,
// measured in the same run.
#include "DeviceCenter/Command/CommandManager.h"
#include "DeviceCenter/Command/TLVCommand.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "Stability/Logger.h"
#include "Platform/Scheduler.h"
#include "support/FakeScheduler.h"

#include <QCoreApplication>
#include <chrono>
#include <ctime>
#include <benchmark/benchmark.h>

namespace {
QByteArray padded(QByteArray report) {
    report.append(QByteArray(512 - report.size(), '\0'));
    return report;
}

QByteArray tlvReport(quint32 tag1, quint32 tag2, const QByteArray& value) {
    QByteArray r(1, 0x13);
    r.append(PackageHandle::createPackageData(tag1, tag2, value).encode());
    return padded(r);
}

// Timers are not what is measured: they are taken and dropped.
struct NullScheduler final : Platform::Scheduler {
    NullScheduler() { Platform::Scheduler::setInstance(this); }
    ~NullScheduler() override { Platform::Scheduler::setInstance(nullptr); }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(1'000'000); }
    TimerId schedule(std::chrono::milliseconds, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}
    TimerId m_next = 0;
};

// A writer that does what the dongle's write step does, minus the HID call.
struct NullWriter : CommandManagerDelegate {
    void didSendCommand(const std::shared_ptr<Command>& command) override {
        command->setState(CommandState::sending);
        QByteArray bytes = command->bincode();
        if (bytes.size() < command->maxLength()) bytes.append(QByteArray(command->maxLength() - bytes.size(), '\0'));
        command->setOriginBin(bytes);
        benchmark::DoNotOptimize(bytes.data());
        command->setState(CommandState::sendSuccess);
    }
};

// CPU time of the whole process (the handle queue's thread and the main thread both work).
double processCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Parse only: split, reassemble, decode (CRC checked) of a report with one 400-byte reply.
void BM_ReceivePath_ParseReport(benchmark::State& state) {
    const QByteArray report = tlvReport(17, 0x8006, QByteArray(400, 'v'));
    int frames = 0;
    for (auto _ : state) {
        PackageHandle::receivePackage(report, [&frames](const std::optional<ReceivedPackage>& p) { frames += p ? 1 : 0; }, 1);
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceivePath_ParseReport);

// The parse alone, timed here so the whole path below can be set against it.
double parseNsPerReport() {
    const QByteArray report = tlvReport(17, 0x8006, QByteArray(400, 'v'));
    int frames = 0;
    constexpr int n = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        PackageHandle::receivePackage(report, [&frames](const std::optional<ReceivedPackage>& p) { frames += p ? 1 : 0; }, 1);
    benchmark::DoNotOptimize(frames);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

// The whole receive path of the command manager: sweep, split, reassemble, decode, build the key,
// match a listener among queued requests, post its completion and run it on the main thread.
void BM_ReceivePath_ManagerMatch(benchmark::State& state) {
    FakeScheduler clock;
    auto manager = CommandManager::create();
    auto writer = std::make_shared<NullWriter>();
    manager->setDelegate(writer);
    int calls = 0;
    auto listener = std::make_shared<TLVCommand>(18, 3, QByteArray(), TLVVersion::v480, PackageMessageReportId::toDongle);
    listener->setCompletion([&calls](const std::optional<QByteArray>&) { ++calls; });
    manager->addCommand(listener);
    for (quint32 tag = 1; tag <= 4; ++tag) {
        auto c = std::make_shared<TLVCommand>(17, tag, QByteArray(), TLVVersion::v480, PackageMessageReportId::toDongle);
        c->setCompletion([](const std::optional<QByteArray>&) {});
        manager->addCommand(c);
    }
    const QByteArray report = tlvReport(18, 3, QByteArray(400, 's'));
    std::int64_t n = 0;
    const double cpuStart = processCpuNs();
    for (auto _ : state) {
        manager->handleReceiveData(report);
        if (++n % 64 == 0) {
            manager->commandHandleQueue().sync([] {});
            QCoreApplication::processEvents();
        }
    }
    manager->commandHandleQueue().sync([] {});
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations());
    const double cpuUs = (processCpuNs() - cpuStart) / 1000.0 / double(state.iterations());
    const double parseUs = parseNsPerReport() / 1000.0;
    state.counters["us_per_report"] = cpuUs;
    state.counters["goal_ratio"] = cpuUs / 6.0;
    state.counters["parse_us"] = parseUs;
    state.counters["parse_share"] = parseUs / cpuUs;
}
BENCHMARK(BM_ReceivePath_ManagerMatch)->MeasureProcessCPUTime()->UseRealTime();

// The send path per command: build the request, queue it, hand it to the writer, encode and pad
// it to 512 bytes.
void BM_SendPath_TLVCommand(benchmark::State& state) {
    NullScheduler clock;
    auto writer = std::make_shared<NullWriter>();
    auto manager = CommandManager::create();
    manager->setDelegate(writer);
    std::int64_t n = 0;
    for (auto _ : state) {
        auto c = std::make_shared<TLVCommand>(16, 3, QByteArray(1, static_cast<char>(n)), TLVVersion::v480,
                                              PackageMessageReportId::toDongle);
        manager->addCommand(c);
        if (++n % 64 == 0) { // written commands without completion leave at the next report
            manager->handleReceiveData(QByteArray::fromHex("070000"));
            manager->commandHandleQueue().sync([] {});
            manager->commandHandleQueue().sync([] {});
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendPath_TLVCommand);
// The part of the send path that the dongle's write step runs per command.
void BM_SendPath_BuildAndEncode(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        auto c = std::make_shared<TLVCommand>(16, 3, QByteArray(1, static_cast<char>(++n)), TLVVersion::v480,
                                              PackageMessageReportId::toDongle);
        QByteArray bytes = c->bincode();
        bytes.append(QByteArray(c->maxLength() - bytes.size(), '\0'));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendPath_BuildAndEncode);
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Logger::share().setEnable(false); // the hot paths, not the log writer
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
