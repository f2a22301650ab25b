// tarvo-studio-sim: the real application - the same start-up, the same windows - on the simulated
// dongles and headsets and the local fake backend, for looking at screens and taking screenshots.
//
//   tarvo-studio-sim [--scene <name>] [--language <fileKey>] [--first-run] [--offline] [--screenshots <folder>]
//                    [--quit-when-shown] [--keep-output] [--list-scenes]
//                    [--quit-when-main-painted] [--measure-idle <s> [--page <row>] [--hide]]
//                    [--measure-visits <n>] [--trace-wakeups] [--backend-process]
//
// Scenes (tests/support/sim/SimScenes.cpp; --list-scenes prints them):
//   kivo480-dialon (the default), kivo480-parlon3, kivo470-parlon2  one dongle with its headset
//   three-dongles   three Kivo480 without headsets, a fourth dongle 4 s later (too many dongles)
//   empty           nothing plugged in
//   update-kivo480  a Kivo480 offered firmware 2.0.1: Software Updates > Update runs to "Update completed"
//   update-dialon   the same for the Dialon behind a Kivo480
//   language-pack   a Dialon whose voice prompts can change language (device settings > language)
//   self-update     a newer application (99.0.0) offered on Software Updates; nothing is installed
//   account         a signed-in user with three registered products
//   upload-fails    the account scene where the server refuses a feedback's screenshots
//   upload-slow     the account scene where a feedback's screenshots take 8 s to upload
// In every scene the devices and the application without an offer are up to date. Update packages
// are served by the fake backend, which is the run's development server.
//
// --offline has the application find the network unusable for the whole run (the offline banner),
// whatever the machine's network; the local backend still answers.
// --language opens the application in that language (en, zh-Hans, zh-HK, fr, de, es, ja, ko). Settings,
// logs and the keyring live in a private temporary home; the backend is a local server.
// --screenshots walks the launch screen, every sidebar page and the developer tools, saves one PNG
// each and quits. --quit-when-shown prints "shown" once the window is on screen and quits (the
// start-up benchmark). --quit-when-main-painted also prints "painted" once the main window has
// been painted after the launch screen. --measure-idle waits that many seconds after the main
// window's first paint (on the sidebar row --page, the window hidden to the tray with --hide) and
// prints the resident memory and how often the main thread woke meanwhile. --measure-visits opens
// every sidebar row that many times and prints the resident memory before, after the first round
// (every page made) and after the last (benchmarks).
// --trace-wakeups adds to --measure-idle what woke the main thread: the timers of the clock by their
// delay, the events by kind and receiver, and the threads' own wake-ups (on standard error).
// --keep-output leaves standard output on the terminal.
// --backend-process serves the fake backend from a process of its own (the same scene scripted
// there), so the application's process holds only what the application itself loads: the server
// and its TLS libraries are not in it (the benchmarks). Not for self-update, whose package is signed
// by a key made in the process that builds the scene.
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "Components/NetworkMonitor.h"
#include "Components/QVMFlatButton.h"
#include "Config/Config.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Developer/LogViewController.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Platform/Scheduler.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/SimHidBackend.h"
#include "support/sim/SimScenes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Args {
    QString scene = QStringLiteral("kivo480-dialon");
    QString shots;
    QString language;
    bool listScenes = false;
    bool firstRun = false;
    bool offline = false;
    bool quitWhenShown = false;
    bool keepOutput = false;
    bool quitWhenMainPainted = false;
    int measureIdleSeconds = -1;
    int page = 0;
    bool hide = false;
    int measureVisits = -1;
    bool traceWakeups = false;
    bool backendProcess = false;

    bool measuring() const { return quitWhenShown || quitWhenMainPainted || measureIdleSeconds >= 0 || measureVisits >= 0; }
};

Args parse(const QStringList& list) {
    Args a;
    for (int i = 1; i < list.size(); ++i) {
        const QString& s = list[i];
        if (s == QLatin1String("--scene") && i + 1 < list.size()) a.scene = list[++i];
        else if (s == QLatin1String("--screenshots") && i + 1 < list.size()) a.shots = list[++i];
        else if (s == QLatin1String("--language") && i + 1 < list.size()) a.language = list[++i];
        else if (s == QLatin1String("--list-scenes")) a.listScenes = true;
        else if (s == QLatin1String("--first-run")) a.firstRun = true;
        else if (s == QLatin1String("--offline")) a.offline = true;
        else if (s == QLatin1String("--quit-when-shown")) a.quitWhenShown = true;
        else if (s == QLatin1String("--keep-output")) a.keepOutput = true;
        else if (s == QLatin1String("--quit-when-main-painted")) a.quitWhenMainPainted = true;
        else if (s == QLatin1String("--measure-idle") && i + 1 < list.size()) a.measureIdleSeconds = list[++i].toInt();
        else if (s == QLatin1String("--page") && i + 1 < list.size()) a.page = list[++i].toInt();
        else if (s == QLatin1String("--hide")) a.hide = true;
        else if (s == QLatin1String("--measure-visits") && i + 1 < list.size()) a.measureVisits = list[++i].toInt();
        else if (s == QLatin1String("--trace-wakeups")) a.traceWakeups = true;
        else if (s == QLatin1String("--backend-process")) a.backendProcess = true;
    }
    return a;
}

std::optional<LanguageType> languageWithKey(const QString& fileKey) {
    for (const LanguageType& l : LanguageType::supportTypes()) {
        if (l.fileKey == fileKey) return l;
    }
    return std::nullopt;
}

// One step of the screenshot walk: wait, act, save.
struct Step {
    int delayMs;
    std::function<QWidget*()> act;  // returns the widget to grab, or none
    QString name;
};

void runSteps(std::shared_ptr<std::vector<Step>> steps, std::size_t index, QString folder) {
    if (index >= steps->size()) {
        QCoreApplication::quit();
        return;
    }
    const Step& step = (*steps)[index];
    QTimer::singleShot(step.delayMs, qApp, [steps, index, folder] {
        const Step& s = (*steps)[index];
        if (QWidget* w = s.act ? s.act() : nullptr) {
            const QString file = folder + QLatin1Char('/') + s.name + QStringLiteral(".png");
            w->grab().save(file);
            std::fprintf(stderr, "screenshot %s\n", qPrintable(file));
        }
        runSteps(steps, index + 1, folder);
    });
}

// `language`: the language the walk goes on in after the first-run screens.
std::shared_ptr<std::vector<Step>> screenshotWalk(TAWindowController& window, bool firstRun, const LanguageType& language) {
    auto steps = std::make_shared<std::vector<Step>>();
    QPointer<TAWindowController> w(&window);
    auto main = [w]() -> MainViewController* { return w ? w->mainViewController() : nullptr; };
    steps->push_back({300, [w] { return w.data(); }, QStringLiteral("01-launch-logo")});
    if (firstRun) {
        steps->push_back({1500, [w] { return w.data(); }, QStringLiteral("02-launch-language")});
        steps->push_back({200, [w]() -> QWidget* {
                              auto* l = w->launchViewController();
                              if (l && l->languageRows().size() > 4) l->cellButtonClicked(l->languageRows()[4]);
                              return w.data();
                          },
                          QStringLiteral("03-launch-language-picked")});
        steps->push_back({200, [w]() -> QWidget* {
                              if (auto* l = w->launchViewController()) l->languageConfirmButtonClick();
                              return w.data();
                          },
                          QStringLiteral("04-launch-region")});
        steps->push_back({200, [w]() -> QWidget* {
                              auto* l = w->launchViewController();
                              if (l && l->regionRows().size() > 3) l->cellButtonClicked(l->regionRows()[3]);
                              if (l) l->regionConfirmButtonClick();
                              return nullptr;
                          },
                          QString()});
        steps->push_back({300, [language] { LanguageType::setCurrentLanguage(language); return static_cast<QWidget*>(nullptr); }, QString()});
    } else {
        steps->push_back({1500, [] { return static_cast<QWidget*>(nullptr); }, QString()});
    }
    const char* const rows[] = {"devices", "pairing", "updates", "settings", "help", "account"};
    for (int row = 0; row < MainViewController::kRowCount; ++row) {
        steps->push_back({400, [main, w, row]() -> QWidget* {
                              if (auto* m = main()) m->tableViewSelectionDidChange(row);
                              return w.data();
                          },
                          QStringLiteral("1%1-main-%2").arg(row).arg(QString::fromLatin1(rows[row]))});
    }
    steps->push_back({300, [main, w]() -> QWidget* {
                          if (auto* m = main()) {
                              m->tableViewSelectionDidChange(2);
                              m->checkUpdateButtonTapped();
                          }
                          return w.data();
                      },
                      QStringLiteral("20-main-updates-checking")});
    steps->push_back({300, [main, w]() -> QWidget* {
                          if (auto* m = main()) {
                              m->tableViewSelectionDidChange(0);
                              GlobalVar::resetSharedForTesting();
                              Platform::UserDefaults::standard().remove(QStringLiteral("global.region"));
                              m->loginButtonTapped();
                          }
                          return w.data();
                      },
                      QStringLiteral("21-region-chooser")});
    steps->push_back({300, []() -> QWidget* { return presentDeveloperAlertAsWindow(); }, QStringLiteral("30-developer-window")});
    steps->push_back({600, []() -> QWidget* {
                          Logger::info(QStringLiteral("Log viewer sample: Dongle480 connected, headset Dialon found"));
                          Logger::warning(QStringLiteral("Log viewer sample: battery low"));
                          Logger::flush();
                          auto* viewer = showLogAlertAsWindow();
                          return viewer;
                      },
                      QStringLiteral("31-log-viewer")});
    steps->push_back({300, []() -> QWidget* {
                          auto& r = UpdateDebugManager::share();
                          r.controlTextDidChange(QStringLiteral("3"));
                          r.start();
                          const QDateTime t = QDateTime::currentDateTime();
                          r.addResult(true, t.addSecs(-400), t.addSecs(-275));
                          r.addResult(true, t.addSecs(-270), t.addSecs(-150));
                          r.addResult(false, t.addSecs(-145), t.addSecs(-100));
                          r.stop();
                          return showUpdateDebugResultViewAsWindow();
                      },
                      QStringLiteral("32-loop-test-results")});
    return steps;
}

// The resident set of the process, in kB.
long residentKB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// How often the calling thread has given up the processor to wait (its wake-ups).
long voluntarySwitches() {
    QFile f(QStringLiteral("/proc/thread-self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
    }
    return -1;
}

// Every thread's name and wake-ups so far, by thread id.
std::map<QString, std::pair<QString, long>> threadSwitches() {
    std::map<QString, std::pair<QString, long>> all;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QString name;
        long switches = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.startsWith("voluntary_ctxt_switches:")) switches = line.mid(24).trimmed().toLong();
        }
        all[tid] = {name, switches};
    }
    return all;
}

// What wakes the main thread while armed: the clock's timers by their delay and the events by kind
// and receiver.
class WakeupTrace final : public QObject, public Platform::Scheduler {
public:
    WakeupTrace() : m_base(Platform::Scheduler::instance()) {
        Platform::Scheduler::setInstance(this);
        qApp->installEventFilter(this);
    }
    ~WakeupTrace() override {
        qApp->removeEventFilter(this);
        Platform::Scheduler::setInstance(nullptr);
    }
    void arm() {
        m_armed = true;
        m_threads = threadSwitches();
    }
    void report() {
        m_armed = false;
        std::fprintf(stderr, "-- clock timers fired, by delay (ms): count\n");
        for (const auto& [delay, n] : m_timers) std::fprintf(stderr, "   %6lld: %d\n", static_cast<long long>(delay), n);
        std::fprintf(stderr, "-- events, by kind and receiver: count\n");
        for (const auto& [what, n] : m_events) std::fprintf(stderr, "   %s: %d\n", qPrintable(what), n);
        std::fprintf(stderr, "-- wake-ups of each thread\n");
        for (const auto& [tid, now] : threadSwitches()) {
            const auto before = m_threads.find(tid);
            const long was = before == m_threads.end() ? 0 : before->second.second;
            std::fprintf(stderr, "   %s %s: %ld\n", qPrintable(tid), qPrintable(now.first), now.second - was);
        }
    }

    std::chrono::milliseconds now() const override { return m_base.now(); }
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        return m_base.schedule(delay, [this, delay, fn = std::move(fn)] {
            if (m_armed) ++m_timers[delay.count()];
            fn();
        });
    }
    void cancel(TimerId id) override { m_base.cancel(id); }
    std::size_t trackedTimers() const override { return m_base.trackedTimers(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_armed) return false;
        QString what = QString::number(int(event->type())) + QLatin1Char(' ') + QString::fromLatin1(watched->metaObject()->className());
        if (QObject* parent = watched->parent()) what += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
        if (!watched->objectName().isEmpty()) what += QStringLiteral(" \"") + watched->objectName() + QLatin1Char('"');
        ++m_events[what];
        return false;
    }

private:
    Platform::Scheduler& m_base;
    bool m_armed = false;
    std::map<qint64, int> m_timers;
    std::map<QString, int> m_events;
    std::map<QString, std::pair<QString, long>> m_threads;
};

void say(const char* format, long long value) {
    std::printf(format, value);
    std::fflush(stdout);
}

// Runs `then` once, after the main window's first paint has been flushed.
class MainPaintWatch : public QObject {
public:
    explicit MainPaintWatch(std::function<void()> then) : m_then(std::move(then)) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<MainViewController*>(watched) && m_then) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, std::move(m_then));
            m_then = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

void measureAfterMainPaint(const Args& args, TAWindowController& window, const QElapsedTimer& sinceStart, WakeupTrace* trace,
                           const SimHidBackend& sim) {
    QPointer<TAWindowController> w(&window);
    new MainPaintWatch([args, w, &sinceStart, trace, &sim] {
        say("painted %lld\n", sinceStart.elapsed());
        if (args.quitWhenMainPainted || !w) {
            QCoreApplication::quit();
            return;
        }
        MainViewController* main = w->mainViewController();
        if (args.measureVisits >= 0) {
            say("rss_before_kB %lld\n", residentKB());
            for (int round = 0; round < args.measureVisits; ++round) {
                for (int row = 1; row <= MainViewController::kRowCount; ++row) {
                    main->tableViewSelectionDidChange(row % MainViewController::kRowCount);
                    QCoreApplication::processEvents();
                    w->repaint();
                }
                // Every page has been made once by now: what follows is what visits alone add.
                if (round == 0) say("rss_first_round_kB %lld\n", residentKB());
            }
            QTimer::singleShot(1000, qApp, [] {
                say("rss_after_kB %lld\n", residentKB());
                QCoreApplication::quit();
            });
            return;
        }
        main->tableViewSelectionDidChange(args.page);
        if (args.hide) w->hide(); // to the tray, as the close button does
        // Settle first: start-up work and the first device traffic are not idle time.
        QTimer::singleShot(2000, qApp, [args, trace, &sim] {
            const long before = voluntarySwitches();
            const quint64 reportsBefore = sim.deliveredReports();
            if (trace) trace->arm();
            QTimer::singleShot(args.measureIdleSeconds * 1000, qApp, [before, trace, &sim, reportsBefore] {
                say("wakeups %lld\n", voluntarySwitches() - before);
                // Each report the simulated devices send wakes the main thread once, as a real
                // dongle's report does: the device traffic within the wake-ups.
                say("device_reports %lld\n", static_cast<long long>(sim.deliveredReports() - reportsBefore));
                if (trace) trace->report();
                say("rss_kB %lld\n", residentKB());
                QCoreApplication::quit();
            });
        });
    });
}

// Starts the fake backend of `scene` in a child process and answers the port it serves on (0 when it
// could not start). Called before the application object exists, while the process has one thread.
// The child ends with its parent; it never touches the parent's home or standard output.
quint16 serveBackendInChild(int argc, char** argv, const QString& sceneName, const QString& home) {
    int ports[2];
    if (::pipe(ports) != 0) return 0;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        ::close(ports[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        QCoreApplication app(argc, argv);
        Platform::UserDefaults::resetStandard(home + QStringLiteral("/backend-process.conf"));
        Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
        FakeBackend backend;
        SimHidBackend sim;
        SimScene scene;
        quint16 port = SimScenes::build(sceneName, sim, backend, scene) ? backend.port() : 0;
        if (::write(ports[1], &port, sizeof port) != sizeof port) port = 0;
        ::close(ports[1]);
        if (port != 0) app.exec();
        // Nothing of the parent's (its temporary home) is cleaned up from here.
        ::_exit(0);
    }
    ::close(ports[1]);
    quint16 port = 0;
    if (::read(ports[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(ports[0]);
    return port;
}

} // namespace

int main(int argc, char** argv) {
    // The simulator's own set-up (its home, backend and devices), apart from what the application's
    // start costs (loading, the application object): printed as "sim_setup" with "shown".
    QElapsedTimer simSetup;
    simSetup.start();
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-sim-XXXXXX"));
    if (!home.isValid()) return 2;
    const QByteArray base = home.path().toUtf8();
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DATA_HOME", base + "/data");
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const Args args = parse(arguments);
    if (args.listScenes) {
        for (const SimScenes::Info& info : SimScenes::all()) std::printf("%-16s %s\n", qPrintable(info.name), qPrintable(info.description));
        return 0;
    }
    quint16 backendPort = 0;
    if (args.backendProcess) {
        if (args.scene == QLatin1String("self-update")) {
            std::fprintf(stderr, "--backend-process cannot serve the self-update scene\n");
            return 2;
        }
        backendPort = serveBackendInChild(argc, argv, args.scene, home.path());
        if (backendPort == 0) {
            std::fprintf(stderr, "the backend process did not start (unknown scene? --list-scenes lists them)\n");
            return 2;
        }
    }
    qint64 simSetupMs = simSetup.elapsed();
    QApplication app(argc, argv);
    simSetup.start();

    Platform::UserDefaults::resetStandard(home.path() + QStringLiteral("/config/Tarvo/Tarvo Studio.conf"));
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    // With the backend in its own process, this one only carries the scene's script and names its port.
    const std::unique_ptr<FakeBackend> backendHere = backendPort != 0 ? std::make_unique<FakeBackend>(backendPort) : std::make_unique<FakeBackend>();
    FakeBackend& backend = *backendHere;
    backend.install();
    // The region guess asks the local server, which does not know the route: the fallback region.
    QUrl geo = backend.baseUrl();
    geo.setPath(geo.path() + QStringLiteral("/geoip"));
    GlobalVar::setGeoIpServices(geo, geo);
    if (!args.firstRun) {
        Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
        Platform::UserDefaults::standard().setValue(QStringLiteral("global.region"), QStringLiteral("49"));
    }

    LanguageType walkLanguage = LanguageType::en;
    if (!args.language.isEmpty()) {
        const auto language = languageWithKey(args.language);
        if (!language) {
            QStringList keys;
            for (const LanguageType& l : LanguageType::supportTypes()) keys << l.fileKey;
            std::fprintf(stderr, "unknown language %s (one of: %s)\n", qPrintable(args.language), qPrintable(keys.join(QStringLiteral(", "))));
            return 2;
        }
        LanguageType::setCurrentLanguage(*language);
        walkLanguage = *language;
    }

    // The fake backend stands in for the development server; only a development build fetches
    // packages from it over plain http.
    if (tarvo_server_type() != SERVER_TYPE::dev) {
        std::fprintf(stderr, "this build is not for the development server: update packages of the simulator will not download\n");
    }

    if (args.offline) {
        // The network's reports come from here instead of the system: the application's start asks
        // for them as always and hears, once, that the network cannot be used.
        NetworkMonitor::shared().setPathSource([](const std::function<void(NetworkMonitor::PathStatus)>& report) {
            report(NetworkMonitor::PathStatus::unsatisfied);
        });
    }

    SimHidBackend sim;
    SimScene scene;
    if (!SimScenes::build(args.scene, sim, backend, scene)) {
        std::fprintf(stderr, "unknown scene %s (--list-scenes lists them)\n", qPrintable(args.scene));
        return 2;
    }

    simSetupMs += simSetup.elapsed();
    QElapsedTimer sinceStart;
    sinceStart.start();
    StartupOptions options;
    options.instanceName = home.path() + QStringLiteral("/instance.sock");
    options.delegate.redirectStandardStreams = !args.keepOutput && args.shots.isEmpty() && !args.measuring();
    if (!args.shots.isEmpty()) QDir().mkpath(args.shots);
    std::unique_ptr<WakeupTrace> trace;
    if (args.traceWakeups) trace = std::make_unique<WakeupTrace>();
    options.windowShown = [&args, &sinceStart, simSetupMs, walkLanguage, &trace, &sim](TAWindowController& window) {
        // A self-update ends at the desktop's installer: the simulator installs nothing. (Start-up
        // installs the real opener; nothing can reach it before the window is shown.)
        SoftwareUpdateManager::shared().setInstallerOpener([](const QString& path) {
            std::fprintf(stderr, "the simulator installs nothing; the verified package is %s\n", qPrintable(path));
            return true;
        });
        if (args.quitWhenMainPainted || args.measureIdleSeconds >= 0 || args.measureVisits >= 0) {
            say("shown %lld\n", sinceStart.elapsed());
            say("sim_setup %lld\n", simSetupMs);
            measureAfterMainPaint(args, window, sinceStart, trace.get(), sim);
            return;
        }
        if (args.quitWhenShown) {
            std::printf("shown %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        if (!args.shots.isEmpty()) runSteps(screenshotWalk(window, args.firstRun, walkLanguage), 0, args.shots);
    };
    const int status = runTarvoStudio(app, options);
    return status;
}
