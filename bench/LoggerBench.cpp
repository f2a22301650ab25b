// The logger sits on every path (every HID report at verbose): what a call costs its caller, how
// many lines per second reach the run file, and what a call below the minimum level costs.
#include "TemporaryHome.h"
#include "Platform/UserDefaults.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <vector>
#include <benchmark/benchmark.h>

namespace {
QString g_runFile;

void useRunFile() {
    QFile::remove(g_runFile);
    QFile f(g_runFile);
    f.open(QIODevice::WriteOnly);
    f.close();
    Logger::setLogFilePath(g_runFile);
}

const QString kReport = QStringLiteral("收到数据: A55A0C0001000000 0800 1180 0400 0164 00000000 2F3A");

// How many of `logged` lines of kReport never reached the run file (the writer could not keep up,
// and counted them instead): a cost saved by losing lines is no saving, so a caller cost counts only
// with "lines_lost" at 0.
void countLinesLost(benchmark::State& state, qint64 logged) {
    Logger::flush();
    QFile f(g_runFile);
    const qint64 found = f.open(QIODevice::ReadOnly) ? f.readAll().count(kReport.toUtf8()) : 0;
    state.counters["lines_lost"] = double(logged - found);
}

// The caller's cost of one line: format, hand-off to the writer thread (which masks it, writes it
// and sends it to the system log), with every line reaching the run file.
void measureCallerCostPerLine(benchmark::State& state) {
    useRunFile();
    Logger::share().setLevel(LogLevel::verbose);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) Logger::verbose(kReport);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                      double(state.iterations());
    countLinesLost(state, state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_line"] = us;
    state.counters["goal_ratio"] = us / 2.5; // a line costs its caller at most 2.5 us
}

// With nothing known.
void BM_CallerCostPerLine(benchmark::State& state) { measureCallerCostPerLine(state); }
BENCHMARK(BM_CallerCostPerLine);

// Lines per second into the run file, from the first call until the last line is on disk.
void BM_LinesPerSecondIntoTheRunFile(benchmark::State& state) {
    useRunFile();
    Logger::share().setLevel(LogLevel::verbose);
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i) Logger::verbose(kReport);
        Logger::flush();
    }
    countLinesLost(state, state.iterations() * lines);
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(static_cast<int64_t>(QFile(g_runFile).size()));
}
BENCHMARK(BM_LinesPerSecondIntoTheRunFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// Several threads logging at once (the dongle queues and the main thread).
void BM_CallerCostFourThreads(benchmark::State& state) {
    if (state.thread_index() == 0) {
        useRunFile();
        Logger::share().setLevel(LogLevel::verbose);
    }
    for (auto _ : state) Logger::verbose(kReport);
    if (state.thread_index() == 0) Logger::flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallerCostFourThreads)->Threads(4);

// A call below the minimum level: what verbose logging costs when it is off.
void BM_DroppedCall(benchmark::State& state) {
    Logger::share().setLevel(LogLevel::info);
    for (auto _ : state) Logger::verbose(kReport);
    Logger::share().setLevel(LogLevel::verbose);
}
BENCHMARK(BM_DroppedCall);
// Last: what they make known stays known.
// What a signed-in user's session makes known: the access and refresh tokens, the typed password,
// the account's e-mail address and phone number, the cookies the backend set and the query values of
// the addresses it handed out.
void rememberASignedInUser() {
    QStringList secrets{QStringLiteral("eyJhbGciOiJIUzI1NiJ9.c2lnbmVkLWluLXVzZXI.Qw3rTy7uIo9pAs"), QStringLiteral("rfr-5Hq9Zt2LmX8vNc"),
                        QStringLiteral("Pw-Lumen#2291"), QStringLiteral("Mira.Okafor+studio@Example.org"),
                        QStringLiteral("+372 5123 4567"), QStringLiteral("thimblewortquay"), QStringLiteral("csrf-7Yh2Kq9Lp")};
    for (int i = 0; i < 24; ++i) secrets << QStringLiteral("handed-out-%1-Xq%2").arg(i).arg(i * 7919);
    LogRedaction::rememberSecrets(secrets);
    LogRedaction::settleKnownSecrets();
}

// The caller's cost with a signed-in user's secrets known: every line is searched for each of them.
void BM_CallerCostPerLineSignedIn(benchmark::State& state) {
    rememberASignedInUser();
    measureCallerCostPerLine(state);
}
BENCHMARK(BM_CallerCostPerLineSignedIn);

// What masking one line costs once the backend has renewed a cookie on every one of 20,000 replies
// (each renewed value replaces the one before it: what is held does not grow), for a line of the
// application's own and one with tag characters inside (read both ways they may be read).
void BM_MaskALineAfterACookieRenewedOnEveryReply(benchmark::State& state) {
    QString cookie;
    for (int i = 0; i < 20000; ++i) {
        const QString renewed = QStringLiteral("sid-%1-Rk7Wq2").arg(i);
        LogRedaction::rememberInstead(cookie, renewed);
        cookie = renewed;
        if (i % 1000 == 0) LogRedaction::settleKnownSecrets();
    }
    LogRedaction::settleKnownSecrets();
    const char32_t tag = 0xE0041;
    const QString lines[] = {kReport, QStringLiteral("mail Mira.Oka") + QString::fromUcs4(&tag, 1) + QStringLiteral("for@Example.org refused")};
    const QString& line = lines[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(LogRedaction::forRunLog(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MaskALineAfterACookieRenewedOnEveryReply)->Arg(0)->Arg(1);

// What remembering one more secret costs its caller with as many known as replies may hand out: the
// index of everything known is rebuilt on a worker, not on the thread that remembers.
void BM_RememberOneMoreSecretAtTheCap(benchmark::State& state) {
    QStringList fill;
    for (qsizetype i = 0; i < LogRedaction::kMaxSecretsFromReplies; ++i) fill << QStringLiteral("filler-secret-%1-Zq").arg(i);
    LogRedaction::rememberSecrets(fill);
    LogRedaction::settleKnownSecrets();
    static int next = 0;
    double total = 0;
    for (auto _ : state) {
        const QString secret = QStringLiteral("one-more-%1-Kw").arg(++next);
        const auto t0 = std::chrono::steady_clock::now();
        LogRedaction::rememberSecret(secret);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        total += us;
        state.SetIterationTime(us / 1e6);
        // Secrets arrive one reply at a time: the next finds the index rebuilt.
        LogRedaction::settleKnownSecrets();
    }
    state.counters["us_per_secret"] = total / double(state.iterations());
    state.counters["goal_ratio"] = total / double(state.iterations()) / 100.0; // at most 0.1 ms for its caller
}
BENCHMARK(BM_RememberOneMoreSecretAtTheCap)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    const int status = runBenchmarksInATemporaryHome(argc, argv, [](const QString& root) { g_runFile = root + QStringLiteral("/run.txt"); });
    Logger::setLogFilePath(QString());
    return status;
}
