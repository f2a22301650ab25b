#include "common/LanguageType.h"
#include "support/TestUtil.h"
#include "support/sim/SimScenes.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The simulator program as a newcomer starts it: its usage text, its refusal of what it does not
// know, one line where there is no display, and the screens --screenshots saves.
namespace {

struct SimRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the simulator with `arguments`; `display` false: as from a text console (no display of any kind).
SimRun runSimulator(const QStringList& arguments, bool display, int timeoutMs = TestUtil::kPatienceMs) {
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) env.remove(QString::fromLatin1(name));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(TARVO_SIM_BINARY), arguments);
    SimRun run;
    if (!sim.waitForFinished(timeoutMs)) {
        sim.kill();
        sim.waitForFinished();
        ADD_FAILURE() << "the simulator did not end: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    run.status = sim.exitStatus() == QProcess::NormalExit ? sim.exitCode() : -1;
    run.out = QString::fromUtf8(sim.readAllStandardOutput());
    run.err = QString::fromUtf8(sim.readAllStandardError());
    return run;
}

} // namespace

// --help prints the usage and starts nothing (no display is needed for it): every option, every
// scene --list-scenes lists, the default scene and the language keys.
TEST(SimulatorProgram, HelpTellsEverythingAndStartsNothing) {
    const SimRun help = runSimulator({QStringLiteral("--help")}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    for (const char* option : {"--scene <name>", "--language <key>", "--first-run", "--offline", "--screenshots <folder>", "--keep-output",
                               "--list-scenes", "--help", "--quit-when-shown", "--measure-idle <seconds>", "--backend-process"}) {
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
    // A whole walk, each step with the suite's patience: bounded only against a hang.
    const SimRun run = runSimulator({QStringLiteral("--scene"), QString::fromLatin1(GetParam().scene), QStringLiteral("--screenshots"), folder.path()},
                                 true, 20 * TestUtil::kPatienceMs);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("did not come"))) << run.err.toStdString();
    QStringList saved = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (QString& name : saved) name.chop(4);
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
