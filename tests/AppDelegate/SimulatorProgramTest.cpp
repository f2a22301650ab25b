#include "common/LanguageType.h"
#include "support/LogMarkers.h"
#include "support/TestUtil.h"
#include "support/sim/SimScenes.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern char** environ;

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

// The simulator program as a newcomer starts it: its usage text, its refusal of what it does not
// know, one line where there is no display, and the screens --screenshots saves.
namespace {

struct SimRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the simulator with `arguments`, each list in a process of its own, side by side; `display`
// false: as from a text console (no display of any kind). `environment` is set on top of the test's.
std::vector<SimRun> runSimulators(const std::vector<QStringList>& runs, bool display, int timeoutMs = TestUtil::kPatienceMs,
                                  const QMap<QString, QString>& environment = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) env.remove(QString::fromLatin1(name));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = environment.begin(); it != environment.end(); ++it) env.insert(it.key(), it.value());
    std::vector<std::unique_ptr<QProcess>> sims;
    for (const QStringList& arguments : runs) {
        sims.push_back(std::make_unique<QProcess>());
        sims.back()->setProcessEnvironment(env);
        sims.back()->start(QStringLiteral(TARVO_SIM_BINARY), arguments);
    }
    std::vector<SimRun> results;
    for (std::size_t i = 0; i < sims.size(); ++i) {
        QProcess& sim = *sims[i];
        SimRun run;
        if (!sim.waitForFinished(timeoutMs)) {
            sim.kill();
            sim.waitForFinished();
            ADD_FAILURE() << "the simulator did not end: " << runs[i].join(QLatin1Char(' ')).toStdString();
        }
        run.status = sim.exitStatus() == QProcess::NormalExit ? sim.exitCode() : -1;
        run.out = QString::fromUtf8(sim.readAllStandardOutput());
        run.err = QString::fromUtf8(sim.readAllStandardError());
        results.push_back(run);
    }
    return results;
}

SimRun runSimulator(const QStringList& arguments, bool display, int timeoutMs = TestUtil::kPatienceMs,
                    const QMap<QString, QString>& environment = {}) {
    return runSimulators({arguments}, display, timeoutMs, environment).front();
}

// A whole walk, each step with the suite's patience: bounded only against a hang.
constexpr int kWalkMs = 20 * TestUtil::kPatienceMs;

// The pictures a walk saved in `folder`, by name (without ".png").
QStringList picturesIn(const QString& folder) {
    QStringList saved = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (QString& name : saved) name.chop(4);
    return saved;
}

QImage picture(const QTemporaryDir& folder, const QString& name) {
    return QImage(folder.filePath(name + QStringLiteral(".png"))).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// --help prints the usage and starts nothing (no display is needed for it): every option (the
// window's -geometry too), every scene --list-scenes lists, the default scene and the language keys.
TEST(SimulatorProgram, HelpTellsEverythingAndStartsNothing) {
    const SimRun help = runSimulator({QStringLiteral("--help")}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    for (const char* option : {"--scene <name>", "--language <key>", "--first-run", "--offline", "--screenshots <folder>", "--keep-output",
                               "--list-scenes", "--help", "--quit-when-shown", "--measure-idle <seconds>", "--backend-process",
                               "-geometry <width>x<height>"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    }
    EXPECT_TRUE(help.out.contains(QLatin1String("default kivo480-dialon"))) << help.out.toStdString();
    const SimRun list = runSimulator({QStringLiteral("--list-scenes")}, false);
    EXPECT_EQ(list.status, 0);
    const QStringList listed = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), SimScenes::all().size());
    for (const SimScenes::Info& scene : SimScenes::all()) {
        EXPECT_TRUE(help.out.contains(scene.name + QLatin1Char(' '))) << scene.name.toStdString();
        EXPECT_TRUE(help.out.contains(scene.description)) << scene.name.toStdString();
    }
    for (const LanguageType& language : LanguageType::supportTypes()) {
        EXPECT_TRUE(help.out.contains(QLatin1Char(' ') + language.fileKey)) << language.fileKey.toStdString();
    }
}

// What the simulator does not know ends it at once with status 2 and says what.
TEST(SimulatorProgram, RefusesWhatItDoesNotKnow) {
    struct Row {
        QStringList arguments;
        const char* says;
        bool usage;  // the usage text follows
    };
    const Row rows[] = {
        {{QStringLiteral("--bogus")}, "unknown option --bogus", true},
        {{QStringLiteral("--scene")}, "--scene needs <name>", true},
        {{QStringLiteral("--measure-idle"), QStringLiteral("soon")}, "--measure-idle: cannot use \"soon\"", true},
        {{QStringLiteral("--scene"), QStringLiteral("no-such-scene")}, "unknown scene no-such-scene", false},
        {{QStringLiteral("--language"), QStringLiteral("xx")}, "unknown language xx", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        const SimRun run = runSimulator(row.arguments, false);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("tarvo-studio-sim: ") + QLatin1String(row.says))) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(QLatin1String("usage: tarvo-studio-sim")), row.usage) << run.err.toStdString();
    }
}

// Without a display it says so in one line and fails, as the application does, instead of Qt's abort.
TEST(SimulatorProgram, WithoutADisplaySaysSoInOneLine) {
    const SimRun run = runSimulator({QStringLiteral("--scene"), QStringLiteral("empty")}, false);
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("tarvo-studio-sim: needs a graphical session"))) << lines[0].toStdString();
}

// --screenshots saves every screen the scene can show, each once it shows what it is for, and ends
// with status 0 only when every one came.
struct ShotsCase {
    const char* scene;
    QStringList expected;
};

void PrintTo(const ShotsCase& c, std::ostream* os) { *os << c.scene; }

class SimulatorScreenshots : public ::testing::TestWithParam<ShotsCase> {};

TEST_P(SimulatorScreenshots, SavesEveryScreenOfTheScene) {
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/shots-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const SimRun run = runSimulator({QStringLiteral("--scene"), QString::fromLatin1(GetParam().scene), QStringLiteral("--screenshots"), folder.path()},
                                 true, kWalkMs);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("did not come"))) << run.err.toStdString();
    const QStringList saved = picturesIn(folder.path());
    EXPECT_EQ(saved, GetParam().expected) << run.err.toStdString();
    for (const QString& name : saved) EXPECT_FALSE(QImage(folder.filePath(name + QStringLiteral(".png"))).isNull()) << name.toStdString();
}

const QStringList kPages{QStringLiteral("01-launch-logo"),   QStringLiteral("10-main-devices"),  QStringLiteral("11-main-pairing"),
                         QStringLiteral("12-main-updates"),  QStringLiteral("13-main-settings"), QStringLiteral("14-main-help"),
                         QStringLiteral("15-main-account"),  QStringLiteral("20-main-updates-checking")};
const QStringList kSignIn{QStringLiteral("27-sign-in-password"), QStringLiteral("28-sign-in-code"), QStringLiteral("29-sign-up")};
const QStringList kEnd{QStringLiteral("30-region-chooser"), QStringLiteral("40-developer-window"), QStringLiteral("41-log-viewer"),
                       QStringLiteral("42-loop-test-results")};

INSTANTIATE_TEST_SUITE_P(
    Scenes, SimulatorScreenshots,
    ::testing::Values(
        // A headset with an EQ tab and a reset, signed out.
        ShotsCase{"kivo480-dialon", kPages +
                                        QStringList{QStringLiteral("22-device-settings"), QStringLiteral("23-device-eq"),
                                                    QStringLiteral("24-sheet-device-reset"), QStringLiteral("25-sheet-about")} +
                                        kSignIn + kEnd},
        // A Parlon2 on a Kivo470: neither an EQ tab nor a reset.
        ShotsCase{"kivo470-parlon2", kPages + QStringList{QStringLiteral("22-device-settings"), QStringLiteral("25-sheet-about")} + kSignIn + kEnd},
        // An update on offer and its sheet; a Kivo480's own page.
        ShotsCase{"update-kivo480", kPages +
                                        QStringList{QStringLiteral("21-sheet-update"), QStringLiteral("22-device-settings"),
                                                    QStringLiteral("24-sheet-device-reset"), QStringLiteral("25-sheet-about")} +
                                        kSignIn + kEnd},
        // Signed in: the account's edit sheet instead of the sign-in screens.
        ShotsCase{"account", kPages +
                                 QStringList{QStringLiteral("22-device-settings"), QStringLiteral("23-device-eq"), QStringLiteral("24-sheet-device-reset"),
                                             QStringLiteral("25-sheet-about"), QStringLiteral("26-sheet-account-edit")} +
                                 kEnd}),
    [](const ::testing::TestParamInfo<ShotsCase>& info) {
        std::string name = info.param.scene;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

namespace {
// The box where two pictures differ, empty when they are alike (or of different sizes: the whole).
QRect differingBox(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] != lineB[x]) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}
} // namespace

// A desktop slow to bring a sheet to its window (and first putting it elsewhere) and a backend
// slow with the Account page's customer-support address change when the pictures come, never what
// they show: the walk waits for each sheet drawn at its place in its window and for every answer
// its screen asked for, and the pointer rests off the window, so its pictures are those of the
// same scene on a quick desktop, but for the ones that show the time of day or a running spinner.
// The logo's picture is of a moment of its animation: the two differ at most inside the logo.
TEST(SimulatorProgram, PicturesWaitForTheirSheetsAndAnswers) {
    QTemporaryDir quick(TestUtil::tempRoot() + QStringLiteral("/quick-XXXXXX"));
    QTemporaryDir slow(TestUtil::tempRoot() + QStringLiteral("/slow-XXXXXX"));
    ASSERT_TRUE(quick.isValid() && slow.isValid());
    const std::vector<SimRun> runs =
        runSimulators({{QStringLiteral("--scene"), QStringLiteral("account"), QStringLiteral("--screenshots"), quick.path()},
                       {QStringLiteral("--scene"), QStringLiteral("slow-desktop"), QStringLiteral("--screenshots"), slow.path()}},
                      true, kWalkMs);
    for (const SimRun& run : runs) ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList pictures = picturesIn(quick.path());
    ASSERT_EQ(picturesIn(slow.path()), pictures);
    const QStringList timely{QStringLiteral("20-main-updates-checking"), QStringLiteral("41-log-viewer"), QStringLiteral("42-loop-test-results")};
    // The logo's own size: its frames play there.
    const QSize logo(155, 57);
    const QString moment = QStringLiteral("01-launch-logo");
    const QRect logoDiffers = differingBox(picture(slow, moment), picture(quick, moment));
    EXPECT_TRUE(logoDiffers.width() <= logo.width() && logoDiffers.height() <= logo.height())
        << "the logo's pictures differ beyond the logo: " << logoDiffers.width() << "x" << logoDiffers.height();
    for (const QString& name : pictures) {
        if (timely.contains(name) || name == moment) continue;
        EXPECT_TRUE(picture(slow, name) == picture(quick, name)) << name.toStdString() << " differs from the quick desktop's";
    }
}

// A sheet that never comes to its window is no picture: the walk names it, says why, saves the
// rest and ends with status 1.
TEST(SimulatorProgram, ASheetNeverDrawnInItsWindowFailsTheWalkByName) {
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/lost-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const SimRun run = runSimulator({QStringLiteral("--scene"), QStringLiteral("lost-sheet"), QStringLiteral("--screenshots"), folder.path()},
                                    true, kWalkMs);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const QStringList missed = run.err.split(QLatin1Char('\n')).filter(QStringLiteral("did not come"));
    ASSERT_EQ(missed.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(missed[0].startsWith(QLatin1String("screenshot 24-sheet-device-reset: the reset question did not come (a sheet was not "
                                                   "drawn in its window)")))
        << missed[0].toStdString();
    EXPECT_TRUE(picturesIn(folder.path()).contains(QStringLiteral("42-loop-test-results"))) << run.err.toStdString();
}

// The first run walks in the run's language: its language step starts in English as always, the
// run's language is the one picked, and the steps after it show in that language.
TEST(SimulatorProgram, TheFirstRunIsWalkedInTheRunsLanguage) {
    QTemporaryDir french(TestUtil::tempRoot() + QStringLiteral("/fr-XXXXXX"));
    QTemporaryDir german(TestUtil::tempRoot() + QStringLiteral("/de-XXXXXX"));
    ASSERT_TRUE(french.isValid() && german.isValid());
    const auto walk = [](const QTemporaryDir& folder, const char* language) {
        return QStringList{QStringLiteral("--first-run"), QStringLiteral("--language"), QString::fromLatin1(language), QStringLiteral("--screenshots"),
                           folder.path()};
    };
    const std::vector<SimRun> runs = runSimulators({walk(french, "fr"), walk(german, "de")}, true, kWalkMs);
    for (const SimRun& run : runs) ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString language = QStringLiteral("02-launch-language");
    ASSERT_FALSE(picture(french, language).isNull());
    EXPECT_TRUE(picture(french, language) == picture(german, language));
    for (const QString& name : {QStringLiteral("03-launch-language-picked"), QStringLiteral("04-launch-region")}) {
        ASSERT_FALSE(picture(french, name).isNull()) << name.toStdString();
        EXPECT_FALSE(picture(french, name) == picture(german, name)) << name.toStdString() << " is not in the run's language";
    }
}

// A sanitizer's report reaches the simulator's standard error, also once the application records
// its own output in the run log (which goes with the simulator's temporary folder): a run the
// sanitizer fails says why where it was started.
TEST(SimulatorProgram, SanitizerReportsReachItsStandardError) {
#if defined(__SANITIZE_ADDRESS__)
    QString options = qEnvironmentVariable("ASAN_OPTIONS");
    options.replace(QLatin1String("detect_leaks=0"), QLatin1String("detect_leaks=1"));
    // The exit figures, a report asked of every run here, which ends it.
    options += QLatin1String(":atexit=1");
    const SimRun run = runSimulator({QStringLiteral("--scene"), QStringLiteral("empty"), QStringLiteral("--quit-when-shown")}, true,
                                    TestUtil::kPatienceMs, {{QStringLiteral("ASAN_OPTIONS"), options}});
    EXPECT_TRUE(run.err.contains(QLatin1String("AddressSanitizer exit stats"))) << run.err.toStdString();
    if (run.status != 0) {
        EXPECT_TRUE(run.err.contains(QLatin1String("Sanitizer"))) << run.status;
    }
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}

// Started with its standard streams closed (as some launchers start programs), the simulator takes
// the application's own start: its window comes (the walk saves its first picture) and it answers
// SIGTERM by ending.
TEST(SimulatorProgram, StartedWithItsStreamsClosedShowsItsWindowAndAnswersSigterm) {
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/closed-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QByteArray program = QByteArrayLiteral(TARVO_SIM_BINARY);
    const QByteArray shots = folder.path().toLocal8Bit();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--screenshots"), const_cast<char*>(shots.constData()), nullptr};
    std::vector<QByteArray> variables;
    for (char** e = environ; *e; ++e) {
        if (!QByteArray(*e).startsWith("QT_QPA_PLATFORM=")) variables.emplace_back(*e);
    }
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (QByteArray& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool ended = false;
    const auto hasEnded = [&] {
        ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
        return ended;
    };
    const bool shown = TestUtil::waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("01-launch-logo.png"))) || hasEnded(); },
                                           TestUtil::kPatienceMs);
    EXPECT_TRUE(shown && !ended) << "no window came";
    if (!ended) ::kill(pid, SIGTERM);
    EXPECT_TRUE(TestUtil::waitUntil(hasEnded, TestUtil::kPatienceMs)) << "SIGTERM did not end it";
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

namespace {

struct MarkedWalk {
    QString scene;
    bool firstRun = false;
};

void PrintTo(const MarkedWalk& walk, std::ostream* os) { *os << walk.scene.toStdString() << (walk.firstRun ? " (first run)" : ""); }

// Every scene the simulator has, and the first run (whose region guess meets an HTML error page).
std::vector<MarkedWalk> markedWalks() {
    std::vector<MarkedWalk> walks;
    for (const SimScenes::Info& scene : SimScenes::all()) walks.push_back({scene.name});
    walks.push_back({SimScenes::all().front().name, true});
    return walks;
}

class SimulatorMarkedWalk : public ::testing::TestWithParam<MarkedWalk> {};

} // namespace

// The walk of a scene in marker mode: the backend hands out markers in every value, key, message,
// address and error page, and the link opener prints them. The walk still reaches every screen,
// and the run log holds none of the markers in any form (folded, regrouped, in any script).
TEST_P(SimulatorMarkedWalk, LeavesNoMarkerInTheRunLog) {
    QTemporaryDir folder(TestUtil::tempRoot() + QStringLiteral("/marked-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const quint64 seed = LogMarkers::testSeed();
    QStringList arguments{QStringLiteral("--scene"),   GetParam().scene,
                          QStringLiteral("--screenshots"), folder.filePath(QStringLiteral("shots")),
                          QStringLiteral("--markers"), QString::number(seed),
                          QStringLiteral("--run-log"), folder.filePath(QStringLiteral("log"))};
    if (GetParam().firstRun) arguments << QStringLiteral("--first-run");
    const SimRun run = runSimulator(arguments, true, kWalkMs);
    // The answers stay valid for the application: every screen comes (a sheet a scene's desktop
    // never draws aside).
    for (const QString& line : run.err.split(QLatin1Char('\n')).filter(QStringLiteral("did not come")))
        EXPECT_TRUE(line.contains(QLatin1String("a sheet was not drawn in its window"))) << line.toStdString();
    const QString log = TestUtil::filesText(folder.filePath(QStringLiteral("log")));
    ASSERT_TRUE(log.contains(QLatin1String("/app/"))) << "no request in the run log\n" << run.err.toStdString();
    const QStringList leaked = LogMarkers(seed).leaks(log);
    EXPECT_TRUE(leaked.isEmpty()) << leaked.size() << " of " << log.count(QLatin1Char('\n')) << " run-log lines hold a marker (seed "
                                  << seed << "):\n"
                                  << leaked.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Walks, SimulatorMarkedWalk, ::testing::ValuesIn(markedWalks()),
                         [](const ::testing::TestParamInfo<MarkedWalk>& info) {
                             std::string name = info.param.scene.toStdString() + (info.param.firstRun ? "_first_run" : "");
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
