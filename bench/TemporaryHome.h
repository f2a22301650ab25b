// What a benchmark program runs in: never the real user's settings, logs or cache. Every folder of
// the run is a temporary one, made before the application object and removed at its end.
#pragma once

#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <benchmark/benchmark.h>

// Runs the program's benchmarks with the settings, state and cache folders inside a temporary folder;
// `prepare`, given that folder, runs before them and `finish` after them, the application object
// (an `App`: a QApplication for benchmarks that show windows) still there.
template <class App = QCoreApplication>
inline int runBenchmarksInATemporaryHome(int argc, char** argv, const std::function<void(const QString&)>& prepare = {},
                                         const std::function<void()>& finish = {}) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarvo-bench-XXXXXX"));
    if (!root.isValid()) return 2;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        qputenv(variable, root.path().toUtf8() + '/' + QByteArray(variable).toLower());
    }
    Platform::UserDefaults::resetStandard(root.path() + QStringLiteral("/settings.conf"));
    App app(argc, argv);
    if (prepare) prepare(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish) finish();
    return 0;
}
