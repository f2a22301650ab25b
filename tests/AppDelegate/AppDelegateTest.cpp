#include "AppDelegate/AppDelegate.h"
#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "Config/BuildInfo.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Extensions/ImageAssets.h"
#include "Platform/SingleInstance.h"
#include "Platform/TrayHostWatcher.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QAction>
#include <QColor>
#include <QLabel>
#include <csignal>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUuid>
#include <QLockFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <barrier>
#include <QThread>
#include <optional>
#include <vector>

namespace {

using AppDelegateTest = ShellFixture;

TEST_F(AppDelegateTest, StartsTheServicesInOrderAndKeepsRunningInTheTrayOnFirstStart) {
    AppDelegate& app = startDelegate();
    EXPECT_EQ(app.startupSteps(), (QStringList{"defaults", "appearance", "network", "notifications", "statusBar", "runLog", "region",
                                               "dongles", "developer", "logCleanup"}));
    auto& defaults = Platform::UserDefaults::standard();
    EXPECT_EQ(defaults.integer(QStringLiteral("TARVO_quit")), 1);
    EXPECT_TRUE(defaults.contains(QStringLiteral("showAlert")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("showAlert")));
    // This run's log file is made and handed to the logger.
    ASSERT_FALSE(app.logFilePath.isEmpty());
    EXPECT_TRUE(app.logFilePath.startsWith(logRoot));
    EXPECT_TRUE(QFile::exists(app.logFilePath));
    Logger::info(QStringLiteral("first line of the run"));
    TestUtil::flushRunLog();
    QFile file(app.logFilePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("first line of the run"));
    EXPECT_NE(DongleManager::sharedIfCreated(), nullptr);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    // The tray menu: the product's name, then Close.
    ASSERT_NE(app.statusItem(), nullptr);
    const auto actions = app.statusMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Tarvo Studio"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Close"));
}

// What "TARVO_quit" and the tray decide: the tray item, and whether the window's close button quits.
struct QuitCase {
    std::optional<int> stored;
    bool tray;
    bool itemShown;
    bool closeQuits;
};

class QuitTable : public ShellFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTable, TrayItemAndCloseButtonFollowTheStoredChoice) {
    const QuitCase c = GetParam();
    trayAvailable = c.tray;
    if (c.stored) Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), *c.stored);
    MainViewController& main = openMain();
    EXPECT_EQ(delegate->statusItem() != nullptr, c.itemShown);
    // Absent is stored as 1 at start.
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), c.stored.value_or(1));
    (void)main;
    window->close();
    TestUtil::processEvents();
    if (c.closeQuits) {
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->mainViewController(), &main);
    } else {
        // Hidden, not closed: the tray item brings it back.
        EXPECT_FALSE(window->isVisible());
        delegate->statusMenu()->actions()[0]->trigger();
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(AppDelegate::closeQuitsApplication(), c.closeQuits);
}

INSTANTIATE_TEST_SUITE_P(Shell, QuitTable,
                         ::testing::Values(QuitCase{std::nullopt, true, true, false}, QuitCase{1, true, true, false},
                                           QuitCase{2, true, false, true},
                                           // No tray on this desktop: a hidden window could never come back.
                                           QuitCase{std::nullopt, false, false, true}, QuitCase{1, false, false, true},
                                           QuitCase{2, false, false, true}));

// A tray whose panel starts after the application: its item comes up when the desktop announces
// it, and the close button hides the window only while that item is shown, to bring it back.
TEST_F(AppDelegateTest, ATrayThatComesUpLaterGetsTheItemAndOnlyThenTheCloseButtonHides) {
    trayAvailable = false;
    MainViewController& main = openMain();
    (void)main;
    EXPECT_EQ(delegate->statusItem(), nullptr);
    ASSERT_NE(delegate->trayWatcher(), nullptr);
    // An announcement that brings no usable tray (a watcher without a host to show items) changes
    // nothing, and the application keeps listening.
    emit delegate->trayWatcher()->trayMayHaveAppeared();
    TestUtil::processEvents();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_TRUE(AppDelegate::closeQuitsApplication());
    ASSERT_NE(delegate->trayWatcher(), nullptr);

    // Nothing is looked for while the desktop says nothing.
    trayAvailable = true;
    advance(60);
    EXPECT_EQ(delegate->statusItem(), nullptr);

    emit delegate->trayWatcher()->trayMayHaveAppeared();
    TestUtil::processEvents();
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->statusItem()->isVisible());
    EXPECT_EQ(delegate->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(delegate->trayWatcher(), nullptr);
    // The close button in the title bar: the window hides behind the item, which brings it back.
    window->windowHandle()->close();
    TestUtil::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(AppDelegate::closeQuitsApplication());
    delegate->statusMenu()->actions()[0]->trigger();
    EXPECT_TRUE(window->isVisible());

    // The tray goes away again: closing quits, as nothing could bring a hidden window back.
    trayAvailable = false;
    EXPECT_TRUE(AppDelegate::closeQuitsApplication());
}

// Listening for a tray lasts only while the item is wanted: choosing to quit with the window
// (settings) ends it, choosing the tray again starts it again.
TEST_F(AppDelegateTest, ListensForATrayOnlyWhileTheItemIsWanted) {
    trayAvailable = false;
    startDelegate();
    ASSERT_NE(delegate->trayWatcher(), nullptr);
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 2);
    delegate->updateStatusBar();
    EXPECT_EQ(delegate->trayWatcher(), nullptr);
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 1);
    delegate->updateStatusBar();
    ASSERT_NE(delegate->trayWatcher(), nullptr);
}

TEST_F(AppDelegateTest, SignOutRemovesTheKeySoTheNextStartStoresOneAgain) {
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 2);
    startDelegate();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    UserStore::clearUserDataForLogout();
    // Between the sign-out and the next start the close button hides, as for 1.
    EXPECT_FALSE(AppDelegate::closeQuitsApplication());
    delegate.reset();
    startDelegate();
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), 1);
    EXPECT_NE(delegate->statusItem(), nullptr);
}

TEST_F(AppDelegateTest, TogglingTheChoiceNeverLeavesTwoTrayItems) {
    startDelegate();
    for (int i = 0; i < 3; ++i) {
        Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 2);
        delegate->updateStatusBar();
        EXPECT_EQ(delegate->findChildren<QSystemTrayIcon*>().size(), 0);
        Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 1);
        delegate->updateStatusBar();
        EXPECT_EQ(delegate->findChildren<QSystemTrayIcon*>().size(), 1);
    }
}

TEST_F(AppDelegateTest, TrayCloseQuitsEvenWhileTheWindowOnlyHides) {
    startDelegate();
    QSignalSpy quit(delegate.get(), &AppDelegate::quitRequested);
    delegate->statusMenu()->actions()[1]->trigger();
    EXPECT_EQ(quit.count(), 1);
    TestUtil::processEvents();
}

TEST_F(AppDelegateTest, TheTrayMenuFollowsTheLanguage) {
    startDelegate();
    ASSERT_NE(delegate->statusMenu(), nullptr);
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(delegate->statusMenu()->actions()[1]->text(), QStringLiteral("Schließen"));
    LanguageType::setCurrentLanguage(LanguageType::en);
    TestUtil::processEvents();
    EXPECT_EQ(delegate->statusMenu()->actions()[1]->text(), QStringLiteral("Close"));
    EXPECT_EQ(delegate->statusMenu()->actions()[0]->text(), QStringLiteral("Tarvo Studio"));
}

// The contrast of two colours as the accessibility guidelines measure it (1 to 21).
double contrastRatio(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether two pictures of the same size show the same thing (each channel within `tolerance`).
bool sameImage(QImage a, QImage b, int tolerance = 8) {
    if (a.isNull() || a.size() != b.size()) return false;
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                return false;
        }
    }
    return true;
}

// The tray item is seen on the light panels (Xfce, MATE and LXQt by default) and on the dark ones:
// on each, a tenth of the icon's square at least stands out from the panel by 3:1 or more.
TEST_F(AppDelegateTest, TheTrayIconIsSeenOnLightAndOnDarkPanels) {
    AppDelegate& app = startDelegate();
    ASSERT_NE(app.statusItem(), nullptr);
    const QPixmap icon = app.statusItem()->icon().pixmap(QSize(22, 22), 1.0);
    ASSERT_FALSE(icon.isNull());
    struct Panel {
        const char* name;
        QRgb colour;
    };
    const Panel panels[] = {{"white", qRgb(0xFF, 0xFF, 0xFF)},     {"light grey", qRgb(0xED, 0xED, 0xED)},
                            {"silver", qRgb(0xD6, 0xD6, 0xD6)},    {"charcoal", qRgb(0x2A, 0x2A, 0x2A)},
                            {"dark grey", qRgb(0x3C, 0x3C, 0x3C)}, {"black", qRgb(0x00, 0x00, 0x00)}};
    QImage strip(icon.width() * int(std::size(panels)), icon.height(), QImage::Format_RGB32);
    for (int i = 0; i < int(std::size(panels)); ++i) {
        const Panel& panel = panels[i];
        SCOPED_TRACE(panel.name);
        QImage shown(icon.size(), QImage::Format_RGB32);
        shown.fill(panel.colour);
        QPainter(&shown).drawPixmap(0, 0, icon);
        int standingOut = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) standingOut += contrastRatio(shown.pixel(x, y), panel.colour) >= 3.0 ? 1 : 0;
        }
        EXPECT_GE(standingOut, shown.width() * shown.height() / 10);
        QPainter(&strip).drawImage(i * icon.width(), 0, shown);
    }
    if (const QString dir = qEnvironmentVariable("TARVO_SHELL_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        strip.scaled(strip.size() * 4).save(dir + QStringLiteral("/tray-icon-on-panels.png"));
    }
}

// The window shows the application's own icon (the desktop entry's), not Qt's generic one.
TEST_F(AppDelegateTest, TheWindowShowsTheApplicationsOwnIcon) {
    StartupOptions options = runOptions(QStringLiteral("window-icon"));
    options.handleTerminationSignals = true;
    QImage shownIcon;
    options.windowShown = [&shownIcon](TAWindowController& w) {
        shownIcon = w.windowIcon().pixmap(QSize(64, 64), 1.0).toImage();
        ::raise(SIGTERM);
    };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    ASSERT_FALSE(shownIcon.isNull()) << "the window has no icon";
    EXPECT_TRUE(sameImage(shownIcon, ImageAssets::image(QStringLiteral("appIcon"), QSize(64, 64), 1.0).toImage()));
}

// Outside a desktop session, or with a display that cannot be opened, the application says why it
// cannot start in one line and fails, instead of aborting.
struct SessionCase {
    const char* name;
    const char* display;  // null: unset
    QStringList arguments;
    const char* says;
    const char* waylandDisplay = nullptr;  // null: unset
    const char* platform = nullptr;        // QT_QPA_PLATFORM; null: unset
    bool runtimeFolder = false;            // XDG_RUNTIME_DIR set (to a folder without a Wayland display)
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class StartupWithoutADisplay : public ::testing::TestWithParam<SessionCase> {};

TEST_P(StartupWithoutADisplay, SaysSoInOneLineAndFails) {
    const SessionCase c = GetParam();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"}) env.remove(QString::fromLatin1(name));
    if (c.runtimeFolder) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), TestUtil::tempRoot());
    if (c.display) env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    if (c.waylandDisplay) env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
    if (c.platform) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
    env.insert(QStringLiteral("HOME"), TestUtil::tempRoot());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), TestUtil::tempRoot() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), TestUtil::tempRoot() + QStringLiteral("/state"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TARVO_APP_BINARY), c.arguments);
    ASSERT_TRUE(app.waitForFinished(120000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(app.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String(c.says))) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupWithoutADisplay,
    ::testing::Values(SessionCase{"NoSession", nullptr, {}, "needs a graphical session"},
                      SessionCase{"DisplayThatDoesNotExist", ":59999", {}, "cannot open the display :59999"},
                      SessionCase{"DisplayArgumentThatDoesNotExist", ":0", {QStringLiteral("-display"), QStringLiteral(":59998")},
                                  "cannot open the display :59998"},
                      // The display given on the command line, as Qt takes it, also without DISPLAY.
                      SessionCase{"DisplayArgumentWithoutDISPLAY", nullptr, {QStringLiteral("-display"), QStringLiteral(":59997")},
                                  "cannot open the display :59997"},
                      SessionCase{"DoubleDashDisplayArgumentWithoutDISPLAY", nullptr, {QStringLiteral("--display"), QStringLiteral(":59996")},
                                  "cannot open the display :59996"},
                      // A Wayland session without a usable Wayland display plugin, and no X display.
                      SessionCase{"WaylandWithoutX", nullptr, {}, "needs a graphical session", "wayland-59995"},
                      SessionCase{"WaylandWithARuntimeFolderWithoutX", nullptr, {}, "needs a graphical session", "wayland-59995", nullptr, true},
                      // A display plugin asked for that is not installed.
                      SessionCase{"PlatformThatIsNotInstalled", nullptr, {QStringLiteral("-platform"), QStringLiteral("nosuchplatform")},
                                  "needs a graphical session"},
                      SessionCase{"PlatformInTheEnvironmentThatIsNotInstalled", nullptr, {}, "needs a graphical session", nullptr,
                                  "nosuchplatform"}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// --help and --version print on standard output and end with status 0 before anything starts: no
// display is needed, and no settings or run log are made. The first of the two given is answered;
// Qt's own options and other arguments beside them change nothing.
TEST(InformationOptions, HelpAndVersionPrintAndEndWithoutStartingAnything) {
    const QString version = QStringLiteral("Tarvo Studio %1 (build %2)\n")
                                .arg(QString::fromUtf8(BuildInfo::kShortVersion), QString::fromUtf8(BuildInfo::kBuildNumber));
    struct Row {
        QStringList arguments;
        bool help;  // else the version
    };
    const Row rows[] = {
        {{QStringLiteral("--help")}, true},
        {{QStringLiteral("--version")}, false},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, false},
        {{QStringLiteral("--help"), QStringLiteral("--version")}, true},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")}, true},
        {{QStringLiteral("--unknown"), QStringLiteral("--version")}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        const QString home = TestUtil::tempRoot() + QStringLiteral("/info-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TARVO_APP_BINARY), row.arguments);
        ASSERT_TRUE(app.waitForFinished(120000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        EXPECT_EQ(QString::fromUtf8(app.readAllStandardError()), QString());
        if (row.help) {
            EXPECT_TRUE(out.startsWith(QLatin1String("Usage: tarvo-studio [-geometry <geometry>]\n"
                                                     "       tarvo-studio [--help | --version]\n")))
                << out.toStdString();
            for (const char* option : {"  --help ", "  --version ", "  -geometry <geometry>\n"})
                EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
        } else {
            EXPECT_EQ(out, version);
        }
        EXPECT_FALSE(QDir(home).exists()) << "something was written below the home folder";
    }
    // Into a full device (or a pipe nobody reads) the answer cannot be written: status 1, and one
    // line on standard error says so.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) return;
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess app;
        app.setStandardOutputFile(QStringLiteral("/dev/full"));
        app.start(QStringLiteral(TARVO_APP_BINARY), {option});
        ASSERT_TRUE(app.waitForFinished(120000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(app.exitCode(), 1) << option.toStdString();
        EXPECT_EQ(QString::fromUtf8(app.readAllStandardError()),
                  QStringLiteral("tarvo-studio: the answer could not be written to standard output: No space left on device\n"))
            << option.toStdString();
    }
}

// A -geometry the program cannot read is said at once where the user started it, whole, while it
// starts on (its standard error is the run log's from then on); the run log keeps only its shape.
namespace {
// The program started as a user starts it, on the offscreen display, with a home, settings, state,
// cache and runtime folder of its own below `home`.
void startInAHomeOfItsOwn(QProcess& app, const QString& home, const QStringList& arguments) {
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TARVO_APP_BINARY), arguments);
}

QString newHome(const char* kind) {
    return TestUtil::tempRoot() + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8);
}
} // namespace

TEST(InformationOptions, AnUnreadableGeometryIsSaidAtOnceWhereTheProgramWasStarted) {
    struct Row {
        QString text;
        bool streamTakesNothing; // standard error a pipe that is full and nobody reads: the start goes on
    };
    const Row rows[] = {{QStringLiteral("Lumenfog"), false},
                        {QStringLiteral("1280x800+12345678+ann@example.org"), false},
                        {QStringLiteral("Lumenfog"), true}};
    for (const Row& row : rows) {
        const QString& text = row.text;
        SCOPED_TRACE(text.toStdString() + (row.streamTakesNothing ? " (a stream that takes nothing)" : ""));
        const QString home = newHome("geometry");
        QProcess app;
        int pipeRead = -1;
        if (row.streamTakesNothing) {
            ASSERT_TRUE(QDir().mkpath(home));
            const QByteArray fifo = QFile::encodeName(home + QStringLiteral("/stderr"));
            ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
            pipeRead = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int pipeWrite = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(pipeRead, 0);
            ASSERT_GE(pipeWrite, 0);
            const QByteArray block(4096, 'x');
            while (::write(pipeWrite, block.constData(), block.size()) > 0) {}
            ::close(pipeWrite);
            app.setStandardErrorFile(QFile::decodeName(fifo), QIODevice::Append);
        }
        startInAHomeOfItsOwn(app, home, {QStringLiteral("-geometry"), text});
        const auto end = qScopeGuard([&app, pipeRead] {
            if (pipeRead >= 0) {
                // Room again, for whatever the quit says.
                char drain[4096];
                while (::read(pipeRead, drain, sizeof drain) > 0) {}
            }
            app.terminate();
            if (!app.waitForFinished(TestUtil::kPatienceMs)) app.kill();
            app.waitForFinished();
            if (pipeRead >= 0) ::close(pipeRead);
        });
        if (!row.streamTakesNothing) {
            const QByteArray said = "tarvo-studio: " + CommandLine::WindowGeometry::refusal(text).toLocal8Bit() + '\n';
            QByteArray err;
            TestUtil::waitUntil([&] {
                err += app.readAllStandardError();
                return err.contains(said) || app.state() == QProcess::NotRunning;
            });
            EXPECT_TRUE(err.contains(said)) << err.toStdString();
            EXPECT_EQ(app.state(), QProcess::Running) << "said only once it ended";
        }
        // The run log's copy, once the window is made: the option by its shape.
        const QString shape = CommandLine::WindowGeometry::refusalForLog(text);
        EXPECT_TRUE(shape.startsWith(QStringLiteral("-geometry <text, %1 characters> is not ").arg(text.size()))) << shape.toStdString();
        QString log;
        const bool logged = TestUtil::waitUntil([&] {
            log.clear();
            QDirIterator files(home + QStringLiteral("/state"), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile f(files.next());
                if (f.open(QIODevice::ReadOnly)) log += QString::fromUtf8(f.readAll());
            }
            return log.contains(shape) || app.state() == QProcess::NotRunning;
        });
        EXPECT_TRUE(logged && log.contains(shape)) << log.toStdString();
        EXPECT_FALSE(log.contains(text)) << log.toStdString();
    }
}

// A second start whose running copy takes its connection but does not say within 8 seconds that its
// window is shown says so in one line and ends with status 1, as the manual page says.
TEST(InformationOptions, ASecondStartWhoseRunningCopyDoesNotAnswerEndsWithStatusOne) {
    const QString home = newHome("silent");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/run")));
    // The running copy: this process, whose event loop does not run while the second start waits.
    Platform::SingleInstance running(home + QStringLiteral("/run/tarvo-studio.instance"));
    ASSERT_TRUE(running.becomePrimary());
    running.setShownCheck([] { return true; });
    QProcess app;
    startInAHomeOfItsOwn(app, home, {});
    ASSERT_TRUE(app.waitForFinished(TestUtil::kPatienceMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("did not show its window within 8 seconds"))) << err.toStdString();
}

TEST_F(AppDelegateTest, ASecondStartRaisesTheRunningWindowAndExitsZero) {
    const QString name = TestUtil::tempRoot() + QStringLiteral("/instance-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The running copy, with an event loop of its own, says its window is shown when asked.
    auto* first = new Platform::SingleInstance(name);
    ASSERT_TRUE(first->becomePrimary());
    std::atomic<int> raised = 0;
    first->setShownCheck([] { return true; });
    QObject::connect(first, &Platform::SingleInstance::activationRequested, first, [&raised] { ++raised; }, Qt::DirectConnection);
    QThread running;
    first->moveToThread(&running);
    running.start();
    const auto stopRunning = qScopeGuard([&] {
        QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
        running.quit();
        running.wait();
    });

    // The real start-up function, started a second time, hands over without opening anything.
    StartupOptions options;
    options.instanceName = name;
    options.handleTerminationSignals = false;
    bool windowShown = false;
    options.windowShown = [&windowShown](TAWindowController&) { windowShown = true; };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(raised.load(), 1);

    // A stale socket of a crashed run does not block the next start.
    const QString stale = name + QStringLiteral("-stale");
    QFile leftover(stale);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    Platform::SingleInstance later(stale);
    EXPECT_TRUE(later.becomePrimary());
}

// A running copy that does not answer (its window frozen, its disk stalled) still accepts the
// connection: that is no hand-over. The later start says why and does not start a second copy.
TEST(SingleInstanceRace, ASecondStartSaysWhyWhenTheRunningCopyDoesNotAnswer) {
    const QString name = TestUtil::tempRoot() + QStringLiteral("/silent-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    Platform::SingleInstance running(name);
    ASSERT_TRUE(running.becomePrimary());
    running.setShownCheck([] { return true; });
    // Its event loop does not run while the later start waits: it cannot answer.
    Platform::SingleInstance later(name);
    later.setAnswerWait(300);
    EXPECT_FALSE(later.becomePrimary());
    EXPECT_TRUE(later.refusal().contains(QLatin1String("did not show its window"))) << later.refusal().toStdString();
    EXPECT_TRUE(later.refusal().contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid()))) << later.refusal().toStdString();
}

// Starts at the same instant, on threads of their own released together: exactly one becomes the
// application in every round; the others find it and leave.
TEST(SingleInstanceRace, ExactlyOneOfTwoSimultaneousStartsBecomesTheApplication) {
    constexpr int kRounds = 20;
    constexpr int kStarts = 2;
    for (int round = 0; round < kRounds; ++round) {
        const QString name = TestUtil::tempRoot() + QStringLiteral("/race-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        std::barrier go(kStarts);
        std::barrier done(kStarts);
        std::atomic<int> primaries = 0;
        std::vector<std::unique_ptr<QThread>> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back(QThread::create([&] {
                Platform::SingleInstance instance(name);
                instance.setAnswerWait(100); // the winner answers nobody: it waits for the others
                go.arrive_and_wait();
                if (instance.becomePrimary()) ++primaries;
                // The winner runs on until every start has decided.
                done.arrive_and_wait();
            }));
            starts.back()->start();
        }
        for (auto& start : starts) ASSERT_TRUE(start->wait(QDeadlineTimer(60000)));
        EXPECT_EQ(primaries.load(), 1) << "round " << round;
    }
}

// A run that crashed left its lock (and socket file) behind: the next start is not blocked by it.
TEST(SingleInstanceRace, TheLockOfACrashedRunDoesNotBlockTheNextStart) {
    const QString name = TestUtil::tempRoot() + QStringLiteral("/crashed-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // A process that has ended, as a crashed run has.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // Its lock, as the lock file holds it, with that process as the owner.
    QByteArray content;
    {
        QLockFile sample(name + QStringLiteral("-sample.lock"));
        ASSERT_TRUE(sample.tryLock(0));
        QFile file(name + QStringLiteral("-sample.lock"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
    }
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    Platform::SingleInstance later(name);
    QFile lock(later.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    QFile socket(name);
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    EXPECT_TRUE(later.becomePrimary());
    // A lock of a running copy does block: the second start of this process is refused.
    Platform::SingleInstance second(name);
    second.setAnswerWait(100);
    EXPECT_FALSE(second.becomePrimary());
}

TEST_F(AppDelegateTest, ReopeningBringsTheHiddenWindowBack) {
    openMain();
    window->close();
    TestUtil::processEvents();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, TheWholeStartUpRunsToTheWindowAndQuitsThroughTheNormalPath) {
    StartupOptions options = runOptions(QStringLiteral("run"));
    options.handleTerminationSignals = true;
    bool launchFirst = false;
    options.windowShown = [&launchFirst](TAWindowController& w) {
        launchFirst = w.launchViewController() != nullptr && w.mainViewController() == nullptr;
        // The normal quit path, as SIGTERM takes it.
        ::raise(SIGTERM);
    };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    EXPECT_TRUE(launchFirst);
}

TEST_F(AppDelegateTest, StartUpWritesItsSettingsOnceTheWindowIsShownAndTheyOutlastTheRun) {
    auto& defaults = Platform::UserDefaults::standard();
    const QString path = defaults.filePath();
    defaults.remove(QStringLiteral("langeuageKey"));
    StartupOptions options = runOptions(QStringLiteral("held-writes"));
    options.handleTerminationSignals = true;
    // The file's text as the next run reads it. (Another store on the same file in this process
    // would share the run's unwritten changes, and write them.)
    const auto onDisk = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // What the file holds as the window first shows (the run's hook hears of it only afterwards,
    // from the event loop).
    struct FirstShow : QObject {
        std::function<QString()> read;
        std::optional<QString> seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && !seen && qobject_cast<TAWindowController*>(watched)) seen = read();
            return false;
        }
    } firstShow;
    firstShow.read = onDisk;
    qApp->installEventFilter(&firstShow);
    QVariant quitHere;
    options.windowShown = [&](TAWindowController&) {
        quitHere = Platform::UserDefaults::standard().object(QStringLiteral("TARVO_quit"));
        ::raise(SIGTERM);
    };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    qApp->removeEventFilter(&firstShow);
    ASSERT_TRUE(firstShow.seen) << "the window never showed";
    const QString shownOnDisk = *firstShow.seen;
    // Start-up's values are there for the run at once, and not yet written as the window appears.
    EXPECT_EQ(quitHere.toInt(), 1);
    for (const char* key : {"TARVO_quit", "showAlert", "langeuageKey"}) EXPECT_FALSE(shownOnDisk.contains(QLatin1String(key))) << key;
    // After the run the next one finds them.
    const QString after = onDisk();
    EXPECT_TRUE(after.contains(QStringLiteral("TARVO_quit=1")));
    EXPECT_TRUE(after.contains(QStringLiteral("showAlert=false")));
    EXPECT_TRUE(after.contains(QStringLiteral("langeuageKey=")));
}

TEST_F(AppDelegateTest, QuittingWithADonglePluggedInClosesItBeforeTheRunEnds) {
    auto kivo = sim.plugKivo480(QStringLiteral("SN-AT-QUIT"));
    StartupOptions options = runOptions(QStringLiteral("dongle-at-quit"));
    options.handleTerminationSignals = true;
    std::weak_ptr<Dongle> dongle;
    bool opened = false;
    options.windowShown = [this, &dongle, &opened](TAWindowController&) {
        for (int i = 0; i < 100 && DongleManager::shared().getConnectedDongles().empty(); ++i) advance(0.1);
        if (!DongleManager::shared().getConnectedDongles().empty()) dongle = DongleManager::shared().getConnectedDongles().front();
        opened = sim.openCount() > 0 && !dongle.expired();
        // The normal quit path, as SIGTERM takes it.
        ::raise(SIGTERM);
    };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    // Before anything of the test fixture is torn down: the run itself closed the dongle and let go
    // of it, while the logger and the HID backend it uses still existed.
    ASSERT_TRUE(opened) << "the dongle never came up";
    EXPECT_EQ(sim.openCount(), 0) << "the dongle's interface is still open after the run";
    EXPECT_TRUE(dongle.expired()) << "the dongle outlived the run";
    EXPECT_FALSE(DongleManager::sharedIfCreated());
}

// The About dialog the Help page opens shows the application's own icon, as the desktop entry and
// the window do.
TEST_F(AppDelegateTest, TheAboutDialogShowsTheApplicationsOwnIcon) {
    MainViewController& main = openMain();
    clickAt(centreOf(main.cell(4)));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    ASSERT_NE(help, nullptr);
    clickAt(centreOf(help->aboutView()->aboutButton()));
    QWidget* about = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&about] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("AboutPanel") && w->isVisible()) about = w;
        }
        return about != nullptr;
    }));
    auto* icon = about->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(sameImage(icon->pixmap().toImage(), ImageAssets::image(QStringLiteral("appIcon"), QSize(64, 64)).toImage(), 0));
    // Not the globe of the first run's language step.
    EXPECT_FALSE(sameImage(icon->pixmap().toImage(), ImageAssets::image(QStringLiteral("languageLogo"), QSize(64, 64)).toImage()));
    screenshot(about, QStringLiteral("about-icon"));
}

TEST_F(AppDelegateTest, TheAboutDialogNamesTheProductAndItsVersion) {
    openMain();
    delegate->showCustomAboutPanel(window.get());
    QWidget* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("AboutPanel") && w->isVisible()) about = w;
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowModality(), Qt::WindowModal);
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutName"))->text(), QStringLiteral("Tarvo Studio"));
    EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text().startsWith(QStringLiteral("Version: ")));
    screenshot(about, QStringLiteral("about"));
}

// The window's size option is the application window's, also where a tray icon is shown before the
// window: taken out of the arguments before Qt reads them (Qt gives it to the first window shown,
// the tray icon's), it sizes and places the window, and every other argument stays for Qt.
TEST_F(AppDelegateTest, TheGeometryOptionSizesTheWindowAndNotTheTrayIcon) {
    trayAvailable = true;
    QByteArrayList arguments{"tarvo-studio", "-display", ":0", "-geometry", "1280x800+40+30", "-reverse"};
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    StartupOptions options = runOptions(QStringLiteral("geometry"));
    options.windowGeometry = CommandLine::takeWindowGeometry(argc, argv.data());
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[1], "-display");
    EXPECT_STREQ(argv[2], ":0");
    EXPECT_STREQ(argv[3], "-reverse");
    EXPECT_EQ(argv[4], nullptr);

    QSize shownSize;
    QPoint framedAt;
    bool trayShown = false;
    options.windowShown = [&](TAWindowController& w) {
        shownSize = w.size();
        // X11 places the window's frame there.
        framedAt = w.frameGeometry().topLeft();
        trayShown = AppDelegate::shared() && AppDelegate::shared()->statusItem() && AppDelegate::shared()->statusItem()->isVisible();
        terminateTarvoStudio();
    };
    EXPECT_EQ(runTarvoStudio(*qApp, options), 0);
    EXPECT_TRUE(trayShown) << "no tray icon: the case where Qt gave the option to it is not tried";
    EXPECT_EQ(shownSize, QSize(1280, 800));
    EXPECT_EQ(framedAt, QPoint(40, 30));
}

// What the option says, in X11's words, and what it does to the window (offscreen: a screen with no
// window frames).
struct GeometryCase {
    const char* name;
    const char* argument;
    bool read;
    QSize size; // empty: the window's own 960 x 640
    std::optional<QPoint> fromScreenCorner; // where the window's top left ends, from the screen's top left
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryOption : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryOption, SizesAndPlacesTheWindowAsX11Does) {
    const GeometryCase c = GetParam();
    const auto geometry = CommandLine::WindowGeometry::parse(QString::fromLatin1(c.argument));
    ASSERT_EQ(geometry.has_value(), c.read);
    if (!c.read) return;
    QWidget window;
    window.setMinimumSize(900, 620);
    window.resize(960, 640);
    window.move(7, 9);
    geometry->applyTo(window);
    EXPECT_EQ(window.size(), c.size.isEmpty() ? QSize(960, 640) : c.size);
    const QRect screen = window.screen()->geometry();
    const QSize size = window.size();
    const QPoint expected = !c.fromScreenCorner ? QPoint(7, 9)
                            : QPoint(c.fromScreenCorner->x() >= 0 ? screen.x() + c.fromScreenCorner->x()
                                                                 : screen.x() + screen.width() - size.width() + c.fromScreenCorner->x() + 1,
                                     c.fromScreenCorner->y() >= 0 ? screen.y() + c.fromScreenCorner->y()
                                                                 : screen.y() + screen.height() - size.height() + c.fromScreenCorner->y() + 1);
    EXPECT_EQ(window.pos(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, GeometryOption,
    ::testing::Values(GeometryCase{"SizeAndPlace", "1280x800+0+0", true, QSize(1280, 800), QPoint(0, 0)},
                      GeometryCase{"SizeOnly", "1280x800", true, QSize(1280, 800), std::nullopt},
                      GeometryCase{"CapitalX", "1000X700", true, QSize(1000, 700), std::nullopt},
                      GeometryCase{"PlaceOnly", "+25+35", true, {}, QPoint(25, 35)},
                      // "-0-0": the bottom-right corner; "-10" leaves 10 pixels to the right edge.
                      GeometryCase{"FromTheRightAndTheBottom", "-10-0", true, {}, QPoint(-11, -1)},
                      GeometryCase{"SmallerThanTheLeast", "300x200", true, QSize(900, 620), std::nullopt},
                      GeometryCase{"Words", "big", false, {}, std::nullopt},
                      GeometryCase{"Nothing", "", false, {}, std::nullopt},
                      GeometryCase{"HalfASize", "1280x", false, {}, std::nullopt},
                      GeometryCase{"HalfAPlace", "1280x800+5", false, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// Counted from the right or the bottom, the distance is the frame's, as X11 counts it: once the
// desktop has framed the window (offscreen: a frame a few pixels wide), the frame's right and bottom
// edges keep the distance given to the screen's edges, not the client area's.
TEST(GeometryOptionOnScreen, TheFrameKeepsTheDistanceToTheRightAndBottomEdges) {
    struct Case {
        const char* argument;
        std::optional<int> left, top, right, bottom; // the frame's distance to each screen edge
    };
    for (const Case& c : {Case{"-0-0", {}, {}, 0, 0}, Case{"-10-20", {}, {}, 10, 20}, Case{"500x300+30-0", 30, {}, {}, 0},
                          Case{"-15+25", {}, 25, 15, {}}}) {
        SCOPED_TRACE(c.argument);
        const auto geometry = CommandLine::WindowGeometry::parse(QString::fromLatin1(c.argument));
        ASSERT_TRUE(geometry.has_value());
        // Smaller than the screen, so that the whole frame fits on it.
        QWidget window;
        window.resize(400, 250);
        geometry->applyTo(window);
        window.show();
        ASSERT_TRUE(TestUtil::waitUntil([&window] { return window.isVisible() && window.frameGeometry().size() != window.size(); }))
            << "the window got no frame: there is nothing to place";
        const QRect screen = window.screen()->geometry();
        const auto distances = [&window, &screen] {
            const QRect frame = window.frameGeometry();
            return std::array<int, 4>{frame.x() - screen.x(), frame.y() - screen.y(), screen.x() + screen.width() - frame.x() - frame.width(),
                                      screen.y() + screen.height() - frame.y() - frame.height()};
        };
        const auto placed = [&] {
            const std::array<int, 4> d = distances();
            const std::optional<int> wanted[4] = {c.left, c.top, c.right, c.bottom};
            for (int i = 0; i < 4; ++i) {
                if (wanted[i] && d[size_t(i)] != *wanted[i]) return false;
            }
            return true;
        };
        EXPECT_TRUE(TestUtil::waitUntil(placed)) << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
                                                 << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on "
                                                 << screen.width() << "x" << screen.height();
        EXPECT_EQ(window.size(), geometry->width >= 0 ? QSize(geometry->width, geometry->height) : QSize(400, 250));
    }
}

} // namespace
