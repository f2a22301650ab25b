// tarvo-studio-sim: the real application - the same start-up, the same windows - on the simulated
// dongles and headsets and the local fake backend, for looking at screens and taking screenshots.
// `tarvo-studio-sim --help` prints its options, scenes (SimScenes::all()) and language keys.
//
// Settings, the run log and the keyring live in a private temporary home, removed when the program
// ends; the backend is a local server, which is the run's development server. In every scene the
// devices and the application without an offer are up to date.
//
// --screenshots walks the screens as a user would open them and saves one PNG of each: every step
// waits for what its picture shows (the rows filled, the page open, every answer it asked for come,
// the sheet drawn in its window), never for a set time, and a step whose screen does not come
// within the tests' patience is saved as it stands, said on standard error by its name and ends the
// run with status 1.
// --backend-process serves the fake backend from a process of its own (the same scene scripted
// there), so the application's process holds only what the application itself loads: the server
// and its TLS libraries are not in it (the benchmarks). Not for self-update, whose package is signed
// by a key made in the process that builds the scene.
#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "Components/ActivityIndicator.h"
#include "Components/HandCursorButton.h"
#include "Components/NetworkMonitor.h"
#include "Components/QVMFlatButton.h"
#include "Config/Config.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/EQModeView.h"
#include "Controller/Device/View/Kivo480SettingsView.h"
#include "Controller/Device/View/Parl2SettingsView.h"
#include "Controller/Device/View/Parl3SettingsView.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/AlertView/UpdateSheet.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Developer/LogViewController.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "common/View/InputAwareApplication.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Platform/Dispatch.h"
#include "Platform/DisplayCheck.h"
#include "Platform/Paths.h"
#include "Platform/Scheduler.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/HeapInUse.h"
#include "support/AnimationWait.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/SimDongle.h"
#include "support/SimHidBackend.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "support/sim/SimScenes.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_SIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_SIM_SANITIZED 1
#endif
#endif
#if TARVO_SIM_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

const QString kDefaultScene = QStringLiteral("kivo480-dialon");

// The simulator's own reports (figures, screenshots, wake-up traces) go where it was started, also
// once the application records its standard streams in the run log, as a plain start does.
FILE* g_simOut = stdout;
FILE* g_simErr = stderr;
void keepOwnStreams() {
    auto kept = [](int fd, FILE* fallback) {
        const int copy = ::fcntl(PrintedOutput::originalStream(fd), F_DUPFD_CLOEXEC, 3);
        FILE* stream = copy >= 0 ? ::fdopen(copy, "w") : nullptr;
        if (!stream) return fallback;
        std::setvbuf(stream, nullptr, _IOLBF, 0);
        return stream;
    };
    g_simOut = kept(STDOUT_FILENO, stdout);
    g_simErr = kept(STDERR_FILENO, stderr);
#if TARVO_SIM_SANITIZED
    // A sanitizer's report (a leak found at the exit among them) says why the run failed: it goes
    // where the simulator was started, not into the run log, which goes with the temporary folder.
    if (g_simErr != stderr) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(::fileno(g_simErr))));
#endif
}

// The simulator's backend process, which the application's figures leave out.
pid_t g_backendPid = -1;

struct Args {
    QString scene = kDefaultScene;
    QString shots;
    QString language;
    bool help = false;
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
    std::optional<quint64> markers;
    QString runLog;

    bool measuring() const { return quitWhenShown || quitWhenMainPainted || measureIdleSeconds >= 0 || measureVisits >= 0; }
};

// One option of the program: its name, the name of its value (none for a switch), what it does,
// and how it sets the arguments (false: the value cannot be used). The usage text and the parsing
// both read this one table.
struct Option {
    const char* name;
    const char* value;
    const char* help;
    std::function<bool(Args&, const QString&)> set;
    bool forBenchmarks = false;
};

bool toCount(const QString& text, int& out, int least) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < least) return false;
    out = n;
    return true;
}

const std::vector<Option>& options() {
    static const std::vector<Option> table{
        {"--scene", "<name>", "the devices plugged in and what the backend offers (the scenes below)",
         [](Args& a, const QString& v) { a.scene = v; return true; }},
        {"--language", "<key>", "open the application in this language (the keys below)",
         [](Args& a, const QString& v) { a.language = v; return true; }},
        {"--first-run", nullptr, "start as on the first run: the language and region choice first",
         [](Args& a, const QString&) { a.firstRun = true; return true; }},
        {"--offline", nullptr, "the application finds the network unusable for the whole run (the local backend still answers)",
         [](Args& a, const QString&) { a.offline = true; return true; }},
        {"--screenshots", "<folder>", "save a PNG of each screen in <folder> and quit (status 1 when a screen did not come)",
         [](Args& a, const QString& v) { a.shots = v; return !v.isEmpty(); }},
        {"--keep-output", nullptr, "leave standard output and error on the terminal instead of the run log",
         [](Args& a, const QString&) { a.keepOutput = true; return true; }},
        {"--markers", "<seed>", "the backend and the link opener hand out markers made from <seed> in every answer and line",
         [](Args& a, const QString& v) {
             bool ok = false;
             a.markers = v.toULongLong(&ok);
             return ok;
         }},
        {"--run-log", "<folder>", "at the end, copy the run log's files into <folder>, which is kept",
         [](Args& a, const QString& v) { a.runLog = v; return !v.isEmpty(); }},
        {"--list-scenes", nullptr, "print the scenes and exit",
         [](Args& a, const QString&) { a.listScenes = true; return true; }},
        {"--help", nullptr, "print this text and exit",
         [](Args& a, const QString&) { a.help = true; return true; }},
        {"--quit-when-shown", nullptr, "print \"shown <ms>\" once the window is on screen, and quit",
         [](Args& a, const QString&) { a.quitWhenShown = true; return true; }, true},
        {"--quit-when-main-painted", nullptr, "print \"painted <ms>\" once the main window has been painted, and quit",
         [](Args& a, const QString&) { a.quitWhenMainPainted = true; return true; }, true},
        {"--measure-idle", "<seconds>", "after the main window's first paint, wait and print the wake-ups and resident memory",
         [](Args& a, const QString& v) { return toCount(v, a.measureIdleSeconds, 0); }, true},
        {"--page", "<row>", "the sidebar row --measure-idle waits on (0 Devices ... 5 Account)",
         [](Args& a, const QString& v) { return toCount(v, a.page, 0) && a.page < MainViewController::kRowCount; }, true},
        {"--hide", nullptr, "hide the window to the tray before --measure-idle waits",
         [](Args& a, const QString&) { a.hide = true; return true; }, true},
        {"--measure-visits", "<n>", "open every sidebar row n times and print the resident memory",
         [](Args& a, const QString& v) { return toCount(v, a.measureVisits, 0); }, true},
        {"--trace-wakeups", nullptr, "with --measure-idle, print what woke the main thread (standard error)",
         [](Args& a, const QString&) { a.traceWakeups = true; return true; }, true},
        {"--backend-process", nullptr, "serve the fake backend from a process of its own (not for self-update)",
         [](Args& a, const QString&) { a.backendProcess = true; return true; }, true},
    };
    return table;
}

// Qt's own options, which the application object takes out of the arguments: with a value (unless
// given as -name=value), or without one.
bool isQtOption(const QString& argument, bool* takesValue) {
    static const QStringList withValue{QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"), QStringLiteral("display"), QStringLiteral("geometry"),
                                       QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"), QStringLiteral("qwindowicon"),
                                       QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session"),
                                       QStringLiteral("name"), QStringLiteral("title")};
    static const QStringList withoutValue{QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                          QStringLiteral("sync"), QStringLiteral("widgetcount")};
    if (!argument.startsWith(QLatin1Char('-'))) return false;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const bool joined = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    *takesValue = !joined && withValue.contains(name);
    return withValue.contains(name) || withoutValue.contains(name);
}

// The arguments, or what is wrong with them.
std::optional<Args> parse(const QStringList& list, QString* error) {
    Args a;
    for (int i = 1; i < list.size(); ++i) {
        const QString& s = list[i];
        const auto option = std::find_if(options().begin(), options().end(), [&s](const Option& o) { return s == QLatin1String(o.name); });
        if (option == options().end()) {
            bool takesValue = false;
            if (isQtOption(s, &takesValue)) {
                if (takesValue) ++i;
                continue;
            }
            *error = QStringLiteral("unknown option %1").arg(s);
            return std::nullopt;
        }
        QString value;
        if (option->value) {
            if (i + 1 >= list.size()) {
                *error = QStringLiteral("%1 needs %2").arg(s, QLatin1String(option->value));
                return std::nullopt;
            }
            value = list[++i];
        }
        if (!option->set(a, value)) {
            *error = QStringLiteral("%1: cannot use \"%2\"").arg(s, value);
            return std::nullopt;
        }
    }
    return a;
}

QString languageKeys() {
    QStringList keys;
    for (const LanguageType& l : LanguageType::supportTypes()) keys << l.fileKey;
    return keys.join(QLatin1Char(' '));
}

QString usage() {
    QString text = QStringLiteral(
        "usage: tarvo-studio-sim [options]\n"
        "The real Tarvo Studio on simulated dongles and headsets and a local fake backend.\n"
        "Its settings, run log and keyring live in a temporary folder removed on exit.\n\n");
    const auto list = [&text](bool benchmarks) {
        for (const Option& o : options()) {
            if (o.forBenchmarks != benchmarks) continue;
            const QString flag = QLatin1String(o.name) + (o.value ? QLatin1Char(' ') + QLatin1String(o.value) : QString());
            text += QStringLiteral("  %1 %2\n").arg(flag, -25).arg(QString::fromUtf8(o.help));
        }
    };
    text += QStringLiteral("Options:\n");
    list(false);
    text += QStringLiteral("  -geometry <width>x<height>[{+-}<x>{+-}<y>]\n"
                           "                            open the window, and the pictures, at that size and place\n"
                           "                            (X11's form; \"-\" counts from the right or the bottom edge)\n");
    text += QStringLiteral("For the benchmarks (bench/):\n");
    list(true);
    text += QStringLiteral("\nScenes (default %1):\n").arg(kDefaultScene);
    for (const SimScenes::Info& info : SimScenes::all()) text += QStringLiteral("  %1 %2\n").arg(info.name, -16).arg(info.description);
    text += QStringLiteral("\nLanguages: %1\n").arg(languageKeys());
    text += QStringLiteral("Qt's own options (-platform, -display, ...) are passed on to Qt.\n");
    return text;
}

std::optional<LanguageType> languageWithKey(const QString& fileKey) {
    for (const LanguageType& l : LanguageType::supportTypes()) {
        if (l.fileKey == fileKey) return l;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the screenshot walk

template <class T>
T* shown() {
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    }
    return nullptr;
}

// The window's sheets (window-modal dialogs of their own) shown now.
QList<QDialog*> sheetsOf(const QWidget* window) {
    QList<QDialog*> sheets;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog != window && dialog->isVisible() && dialog->parentWidget() && dialog->parentWidget()->window() == window) {
            sheets << dialog;
        }
    }
    return sheets;
}

// The window's sheets have been drawn where they belong, as the user sees them: each is on screen
// (exposed and painted since it was shown) inside its window, a window's sheet at the top centre
// where the application puts it. A sheet the window system has not mapped yet, or left elsewhere,
// is not in the window's picture.
class SheetsDrawn : public QObject {
public:
    SheetsDrawn() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QDialog*>(watched)) m_painted.insert(watched);
        else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QDialog*>(watched)) m_painted.remove(watched);
        return false;
    }
    // Where each sheet of `window` stands now, or nothing when one is not drawn in it.
    std::optional<QList<QRect>> where(const QWidget* window) const {
        QList<QRect> places;
        const QRect area = window->geometry();
        for (QDialog* sheet : sheetsOf(window)) {
            const QRect at = sheet->geometry();
            if (!sheet->windowHandle() || !sheet->windowHandle()->isExposed() || !m_painted.contains(sheet) || !area.contains(at))
                return std::nullopt;
            if (sheet->windowType() == Qt::Sheet && (at.top() != area.top() || std::abs(at.center().x() - area.center().x()) > 1))
                return std::nullopt;
            places << at;
        }
        return places;
    }

private:
    QSet<const QObject*> m_painted;
};

// The window as the user sees it: its content with its sheets over it.
QPixmap pictureOf(QWidget* window) {
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    for (QDialog* sheet : sheetsOf(window)) painter.drawPixmap(sheet->geometry().topLeft() - window->geometry().topLeft(), sheet->grab());
    return picture;
}

// The device's page shows what its device answered: every value its panel asked the device for
// (and, for a Dialon, the list of prompt languages) has come.
bool valuesRead(const DeviceDetailViewController* page) {
    if (const auto* p = page->dialonSettingViewIfBuilt()) return p->valuesRead();
    if (const auto* p = page->parl3SettingsViewIfBuilt()) return p->valuesRead();
    if (const auto* p = page->parl2SettingsViewIfBuilt()) return p->valuesRead();
    if (const auto* p = page->kivo480SettingsViewIfBuilt()) return !p->dongle() || p->valuesRead();
    return false;
}

// Which part of "the device's page with the values read" is still false, in words.
QString deviceSettingsMissing(const DeviceDetailViewController* page) {
    if (!page) return QStringLiteral("no device's page is open");
    if (!page->isSettings()) return QStringLiteral("the device's page is not on its settings");
    if (page->dialonSettingViewIfBuilt()) return QStringLiteral("the Dialon panel's values (and its prompt languages) not all read");
    if (page->parl3SettingsViewIfBuilt()) return QStringLiteral("the Parlon3 panel's prompt language not read");
    if (page->parl2SettingsViewIfBuilt()) return QStringLiteral("the Parlon2 panel's values not all read");
    if (page->kivo480SettingsViewIfBuilt()) return QStringLiteral("the Kivo480 panel's values not all read");
    return QStringLiteral("no settings panel built on the device's page");
}

// Ends a sheet the way its own way out does.
void closeSheet(QDialog* sheet) {
    if (auto* update = qobject_cast<UpdateSheet*>(sheet)) update->dismiss();
    else if (auto* alert = qobject_cast<CustomAlertViewController*>(sheet)) alert->reject();
    else sheet->done(QDialog::Rejected);
}

// One step of the walk: what the user does, then, once what the picture shows is there, the picture.
struct Step {
    QString name;                       // the picture's name; empty: no picture
    std::function<void()> act;          // may be empty
    std::function<bool()> ready;        // what the picture shows is there; empty: at once
    QString waitsFor;                   // said when it does not come
    std::function<QWidget*()> window = {};  // a window of its own to save; empty: the main window with its sheets
    std::function<bool()> applies = {};     // empty: always; else asked when the step is reached
    bool underWay = false;                  // the picture shows work under way (answers still coming)
    std::function<QString()> stillFalse = {};  // which part of `ready` is still false, for the line; empty: `waitsFor`
};

// Work the application started that what a screen shows may wait on: a request without its
// complete answer (however long the backend keeps it), a task on a serial queue (the answers'
// decoding among them), or a device command awaiting its answer (or an answer of the simulated
// devices on its way to the application).
bool workUnderWay() {
    return TestUtil::answersPending() || Platform::SerialQueue::outstandingTasks() > 0 || SimHidBackend::deviceWorkUnderWay();
}

// The same in words, for a step that gave up.
QString workInWords() {
    QStringList work;
    if (TestUtil::answersPending()) work << QStringLiteral("a request without its whole answer");
    if (const std::size_t tasks = Platform::SerialQueue::outstandingTasks()) work << QStringLiteral("%1 tasks on serial queues").arg(tasks);
    if (SimHidBackend::deviceWorkUnderWay()) work << SimHidBackend::deviceWorkDescription();
    return work.join(QStringLiteral(", "));
}

// How long a picture whose everything else has come may keep changing (a spinner turning, the time
// of day) before it is saved as it stands.
constexpr int kStillWithinMs = 10000;

// A step waits for what it checks, not for a time: while its own condition is still false and the
// devices are still answering what the application asked (a report of theirs reaching it), its
// patience (TestUtil::kPatienceMs) starts again, so a loaded machine's slow answers are waited for.
// It gives up after the patience without any answer, and after kStepMostMs however they come.
constexpr int kStepMostMs = 4 * TestUtil::kPatienceMs;

class ScreenshotWalk : public QObject {
public:
    ScreenshotWalk(std::vector<Step> steps, QPointer<TAWindowController> window, QString folder)
        : QObject(qApp), m_steps(std::move(steps)), m_window(std::move(window)), m_folder(std::move(folder)) {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
    }
    void start() {
        parkPointer();
        QTimer::singleShot(0, this, [this] { next(); });
    }

private:
    // The pointer rests off the window for the whole walk, as a user's hand off the mouse: no picture
    // shows a control drawn under the pointer, however the walk's timing falls. Off every screen
    // where the window system allows it, else at the screen's corner farthest from the window.
    void parkPointer() {
        const QScreen* screen = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect desk = screen->virtualGeometry();
        const QPoint away = desk.bottomRight() + QPoint(desk.width(), desk.height());
        QCursor::setPos(away);
        if (!desk.contains(QCursor::pos())) return;
        const QPoint centre = m_window ? m_window->frameGeometry().center() : desk.center();
        QPoint corner = desk.topLeft();
        for (const QPoint c : {desk.topRight(), desk.bottomLeft(), desk.bottomRight()}) {
            if ((c - centre).manhattanLength() > (corner - centre).manhattanLength()) corner = c;
        }
        QCursor::setPos(corner);
    }
    void next() {
        while (m_index < m_steps.size() && m_steps[m_index].applies && !m_steps[m_index].applies()) ++m_index;
        if (m_index >= m_steps.size() || !m_window) {
            QCoreApplication::exit(m_missed == 0 ? 0 : 1);
            return;
        }
        if (m_steps[m_index].act) m_steps[m_index].act();
        unsettle();
        m_waiting.start();
        m_stepStarted.start();
        m_reportsSeen = SimHidBackend::reportsArrived();
        m_timedOut.clear();
        (void)SimHidBackend::takeTimedOutCommands();
        m_poll.start();
    }
    // The step's picture as it shows now: its own window, else the main window with its sheets.
    QImage take(const Step& step) const {
        QWidget* own = step.window ? step.window() : nullptr;
        return (own ? own->grab() : pictureOf(m_window)).toImage();
    }
    void unsettle() {
        m_settled.reset();
        m_lastTake = QImage();
        m_thereSince.invalidate();
    }
    // What the step's picture shows is there and has settled: the step's own condition, no
    // animation running, every answer the screen asked for arrived and no device command awaiting
    // its answer (unless the picture is of work under way), and the window's sheets drawn in it,
    // all of it alike at two polls in a row and the picture itself alike at both, so what an answer
    // or a sheet's arrival queued has been shown too. A picture that keeps changing once all else
    // has come (a spinner, the time of day) is taken as it stands after kStillWithinMs.
    bool settled(const Step& step) {
        const bool there = (!step.ready || step.ready()) && !TestUtil::animating() && (step.underWay || !workUnderWay());
        if (!there) {
            unsettle();
            return false;
        }
        const std::optional<QList<QRect>> sheets = step.window ? std::optional<QList<QRect>>(QList<QRect>{}) : m_sheets.where(m_window);
        // Work under way shows only for a moment (the logo while the start's requests run): its
        // picture is taken at the first poll that finds it there with its sheets drawn, so a busy
        // machine's slow polls never let the moment pass.
        if (step.underWay && sheets) {
            m_lastTake = take(step);
            return true;
        }
        if (!sheets) {
            unsettle();
            return false;
        }
        if (!m_thereSince.isValid()) m_thereSince.start();
        const QImage now = take(step);
        const bool alike = m_settled == sheets && !m_lastTake.isNull() && now == m_lastTake;
        m_settled = sheets;
        m_lastTake = now;
        if (!alike && m_thereSince.hasExpired(kStillWithinMs)) {
            std::fprintf(g_simErr, "screenshot %s: still changing after %d ms; saved as it stands\n", qPrintable(step.name), kStillWithinMs);
            return true;
        }
        return alike;
    }
    // The device's answers still coming while the step's own condition is false: the patience
    // starts again at each.
    void noteAnswers(const Step& step) {
        m_timedOut << SimHidBackend::takeTimedOutCommands();
        m_timedOut.removeDuplicates();
        const quint64 reports = SimHidBackend::reportsArrived();
        if (reports == m_reportsSeen) return;
        m_reportsSeen = reports;
        if (step.ready && !step.ready() && SimHidBackend::deviceWorkUnderWay()) m_waiting.start();
    }
    // What was still false when the step gave up, each part in words.
    QString stillFalse(const Step& step) {
        QStringList parts;
        if (!m_window) return QStringLiteral("the main window is gone");
        const bool ready = !step.ready || step.ready();
        if (!ready) parts << (step.stillFalse ? step.stillFalse() : step.waitsFor + QStringLiteral(" not shown"));
        if (TestUtil::animating()) parts << QStringLiteral("a slide or fade still running");
        if (!step.underWay && workUnderWay()) parts << QStringLiteral("work still under way: ") + workInWords();
        if (!m_timedOut.isEmpty()) parts << QStringLiteral("device commands ended by their time-out, unanswered: ") + m_timedOut.join(QStringLiteral(", "));
        // A sheet is looked for in its window once what the step waits for is there.
        if (ready && !step.window && !m_sheets.where(m_window)) parts << QStringLiteral("a sheet was not drawn in its window");
        if (parts.isEmpty()) parts << QStringLiteral("the picture was not alike at two polls in a row");
        return parts.join(QStringLiteral("; "));
    }
    void poll() {
        const Step& step = m_steps[m_index];
        const bool there = m_window && settled(step);
        if (!there) noteAnswers(step);
        if (!there && !m_waiting.hasExpired(TestUtil::kPatienceMs) && !m_stepStarted.hasExpired(kStepMostMs)) return;
        m_poll.stop();
        if (!there) {
            ++m_missed;
            std::fprintf(g_simErr, "screenshot %s: %s did not come (%s); saved as it stands\n",
                         qPrintable(step.name.isEmpty() ? QStringLiteral("(step %1)").arg(m_index) : step.name), qPrintable(step.waitsFor),
                         qPrintable(stillFalse(step)));
        }
        if (!step.name.isEmpty() && m_window) {
            // The picture found settled, else the window as it stands.
            const QImage picture = there && !m_lastTake.isNull() ? m_lastTake : take(step);
            const QString file = m_folder + QLatin1Char('/') + step.name + QStringLiteral(".png");
            if (picture.save(file)) std::fprintf(g_simErr, "screenshot %s\n", qPrintable(file));
            else {
                ++m_missed;
                std::fprintf(g_simErr, "screenshot %s: cannot be written\n", qPrintable(file));
            }
        }
        ++m_index;
        QTimer::singleShot(0, this, [this] { next(); });
    }

    std::vector<Step> m_steps;
    QPointer<TAWindowController> m_window;
    QString m_folder;
    std::size_t m_index = 0;
    int m_missed = 0;
    QTimer m_poll;
    QElapsedTimer m_waiting;      // the patience: since the step began, or the devices' last answer while it waits on them
    QElapsedTimer m_stepStarted;
    quint64 m_reportsSeen = 0;    // the devices' reports that had reached the application at the last poll
    QStringList m_timedOut;       // device commands of the step that ended by their time-out
    SheetsDrawn m_sheets;
    std::optional<QList<QRect>> m_settled;  // the sheets' places at the last poll where all else was there
    QImage m_lastTake;                      // the picture at that poll
    QElapsedTimer m_thereSince;             // since when all else has been there, the picture aside
};

// What the walk needs to know of the run.
struct WalkScene {
    bool firstRun = false;
    LanguageType language = LanguageType::en;  // the language the walk goes on in after the first-run screens
    int devices = 0;                            // the tiles the Devices page shows
    bool offline = false;
    bool offer = false;                         // something on the Updates page can be updated
    bool tooManyDongles = false;                // a dongle beyond the maximum comes a moment after the start
};

std::vector<Step> screenshotSteps(TAWindowController& window, const WalkScene& scene) {
    std::vector<Step> steps;
    QPointer<TAWindowController> w(&window);
    auto main = [w]() -> MainViewController* { return w ? w->mainViewController() : nullptr; };
    auto page = [main](int row) -> QWidget* { return main() ? main()->page(row) : nullptr; };
    auto open = [main](int row) {
        if (MainViewController* m = main()) m->tableViewSelectionDidChange(row);
    };
    auto launch = [w]() -> LaunchViewController* { return w ? w->launchViewController() : nullptr; };
    const bool signedIn = !UserStore::token().isEmpty();

    // The logo shows while the start's first requests are under way, and only for a moment.
    steps.push_back({QStringLiteral("01-launch-logo"), {}, [launch] { return launch() && launch()->isVisible(); }, QStringLiteral("the logo"), {}, {},
                     true});
    if (scene.firstRun) {
        steps.push_back({QStringLiteral("02-launch-language"), {},
                         [launch] { return launch() && launch()->scene() == TAScene::language && launch()->languageView()->isVisible(); },
                         QStringLiteral("the language list")});
        // The run's language is picked, so the steps after it show in that language.
        const LanguageType language = scene.language;
        steps.push_back({QStringLiteral("03-launch-language-picked"),
                         [launch, language] {
                             LaunchViewController* l = launch();
                             for (QVMFlatButton* row : l ? l->languageRows() : QList<QVMFlatButton*>{}) {
                                 if (row->title() == language.description()) l->cellButtonClicked(row);
                             }
                         },
                         [launch, language] {
                             return launch() && launch()->selectLanguage() && launch()->selectLanguage()->fileKey == language.fileKey;
                         },
                         QStringLiteral("the chosen language")});
        steps.push_back({QStringLiteral("04-launch-region"),
                         [launch] {
                             if (auto* l = launch()) l->languageConfirmButtonClick();
                         },
                         [launch] { return launch() && launch()->scene() == TAScene::region && launch()->regionView()->isVisible(); },
                         QStringLiteral("the region list")});
        steps.push_back({QString(),
                         [launch] {
                             auto* l = launch();
                             if (l && l->regionRows().size() > 3) l->cellButtonClicked(l->regionRows()[3]);
                             if (l) l->regionConfirmButtonClick();
                         },
                         {}, QString()});
    }
    steps.push_back({QString(), {}, [w, main] { return w && w->scene() == PageScene::main && main() && main()->isVisible(); },
                     QStringLiteral("the main window")});

    // The sidebar's pages, each once what it lists is there.
    const int devices = scene.devices;
    steps.push_back({QStringLiteral("10-main-devices"), [open] { open(0); },
                     [page, devices] {
                         auto* p = qobject_cast<DeviceViewController*>(page(0));
                         return p && p->isVisible() && int(p->tiles().size()) == devices && !p->tilesAnimating();
                     },
                     QStringLiteral("a tile for each device")});
    if (scene.tooManyDongles) {
        steps.push_back({QStringLiteral("16-too-many-dongles"), {}, [w] { return w && !sheetsOf(w).isEmpty(); },
                         QStringLiteral("the maximum-number alert")});
        steps.push_back({QString(),
                         [w] {
                             for (QDialog* sheet : sheetsOf(w)) closeSheet(sheet);
                         },
                         [w] { return w && sheetsOf(w).isEmpty(); }, QStringLiteral("the alert to close")});
    }
    // Every row, each with its answer or its failed check (offline: never answered, so the rows alone).
    const bool offline = scene.offline;
    auto rowsFilled = [page, devices, offline] {
        auto* p = qobject_cast<UpdatesController*>(page(2));
        if (!p || !p->isVisible() || int(p->devices().size()) != devices + 1 || p->cells().size() != p->devices().size()) return false;
        const auto cells = p->cells();
        return offline || std::none_of(cells.begin(), cells.end(), [](UpdatesDeviceCell* c) {
                   return c->look() == UpdatesDeviceCell::Look::unknown && !c->checkFailed();
               });
    };
    // Whether a beta is on offer is asked beside each row's check, and a row shows the answer from
    // the page's next filling on: the page is opened once before the Pairing page, until every
    // device's answer has come, and its picture is taken at the next visit, each row showing its
    // "Beta" link as answered.
    auto betaAnswered = [page, offline] {
        auto* p = qobject_cast<UpdatesController*>(page(2));
        if (!p) return false;
        return offline || std::all_of(p->devices().begin(), p->devices().end(), [](const UpdatesController::Item& item) {
                   return item.software || !item.updatable || item.updatable->exitBetaVersion().has_value();
               });
    };
    auto betaShown = [page, offline] {
        auto* p = qobject_cast<UpdatesController*>(page(2));
        if (!p || p->cells().size() != p->devices().size()) return false;
        const auto cells = p->cells();
        for (std::size_t i = 0; i < cells.size() && !offline; ++i) {
            const UpdatesController::Item& item = p->devices()[i];
            if (item.software || !item.updatable) continue;
            if (cells[i]->betaBtn()->isVisible() != item.updatable->exitBetaVersion().value_or(false)) return false;
        }
        return true;
    };
    steps.push_back({QString(), [open] { open(2); }, [rowsFilled, betaAnswered] { return rowsFilled() && betaAnswered(); },
                     QStringLiteral("every row's beta answer")});
    steps.push_back({QStringLiteral("11-main-pairing"), [open] { open(1); },
                     [page, devices] {
                         auto* p = qobject_cast<NewPairingController*>(page(1));
                         if (!p || !p->isVisible() || int(p->cards().size()) != devices) return false;
                         const auto cards = p->cards();
                         return std::none_of(cards.begin(), cards.end(), [](NewPairingDeviceCell* c) { return c->isLoading() || c->titleProgressing(); });
                     },
                     QStringLiteral("a card for each device")});
    steps.push_back({QStringLiteral("12-main-updates"), [open] { open(2); }, [rowsFilled, betaShown] { return rowsFilled() && betaShown(); },
                     QStringLiteral("every row with its versions and its beta answer")});
    steps.push_back({QStringLiteral("13-main-settings"), [open] { open(3); }, [page] { return page(3) && page(3)->isVisible(); },
                     QStringLiteral("the Settings page")});
    steps.push_back({QStringLiteral("14-main-help"), [open] { open(4); }, [page] { return page(4) && page(4)->isVisible(); },
                     QStringLiteral("the Help page")});
    steps.push_back({QStringLiteral("15-main-account"), [open] { open(5); },
                     [page, signedIn] {
                         auto* p = qobject_cast<AccountViewController*>(page(5));
                         return p && p->isVisible() && (!signedIn || !p->serialNumbers().isEmpty());
                     },
                     signedIn ? QStringLiteral("the registered products") : QStringLiteral("the Account page")});

    // A check for updates while it runs, and its end.
    steps.push_back({QStringLiteral("20-main-updates-checking"),
                     [open, main] {
                         open(2);
                         if (MainViewController* m = main()) m->checkUpdateButtonTapped();
                     },
                     [main] { return main() && main()->updateBtnIndicator()->isVisible(); }, QStringLiteral("the check's spinner"), {}, {},
                     true});
    steps.push_back({QString(), {}, [main, rowsFilled] { return main() && !main()->updateBtnIndicator()->isVisible() && rowsFilled(); },
                     QStringLiteral("the check's end")});
    if (scene.offer) {
        steps.push_back({QStringLiteral("21-sheet-update"),
                         [page] {
                             auto* p = qobject_cast<UpdatesController*>(page(2));
                             if (!p) return;
                             for (UpdatesDeviceCell* cell : p->cells()) {
                                 if (cell->look() == UpdatesDeviceCell::Look::updateAvailable) {
                                     cell->updateBtn()->click();
                                     return;
                                 }
                             }
                         },
                         [w] {
                             if (!w || sheetsOf(w).isEmpty()) return false;
                             // The release notes' area grows to the notes over a moment: the picture
                             // shows it at its height.
                             const auto sheets = sheetsOf(w);
                             return std::all_of(sheets.begin(), sheets.end(), [](QDialog* sheet) {
                                 auto* notes = qobject_cast<UpdateReleaseNotesAlert*>(sheet);
                                 return !notes || notes->notesAreaSettled();
                             });
                         },
                         QStringLiteral("the update's sheet at its height")});
        steps.push_back({QString(),
                         [w] {
                             for (QDialog* sheet : sheetsOf(w)) closeSheet(sheet);
                         },
                         [w] { return w && sheetsOf(w).isEmpty(); }, QStringLiteral("the sheet to close")});
    }

    // A device's page, the headset's where there is one, and its EQ tab where it has one.
    auto detail = [] { return shown<DeviceDetailViewController>(); };
    steps.push_back({QStringLiteral("22-device-settings"),
                     [open, page] {
                         open(0);
                         auto* p = qobject_cast<DeviceViewController*>(page(0));
                         if (!p) return;
                         DeviceTile* chosen = nullptr;
                         for (std::size_t i = 0; i < p->devices().size() && i < p->tiles().size(); ++i) {
                             auto* tile = qobject_cast<DeviceTile*>(p->tiles()[i]);
                             if (tile && (!chosen || std::dynamic_pointer_cast<Headset>(p->devices()[i]))) chosen = tile;
                             if (chosen && std::dynamic_pointer_cast<Headset>(p->devices()[i])) break;
                         }
                         if (chosen) chosen->mainImageButton()->click();
                     },
                     [detail] { return detail() && detail()->isSettings() && valuesRead(detail()); },
                     QStringLiteral("the device's page with the values read"), {},
                     [devices] { return devices > 0; }, false,
                     [detail] { return deviceSettingsMissing(detail()); }});
    steps.push_back({QStringLiteral("23-device-eq"),
                     [detail] {
                         // From the keyboard: the pointer stays where it rests.
                         if (DeviceDetailViewController* d = detail()) QTest::keyClick(d->eqModeBox(), Qt::Key_Space);
                     },
                     [detail] {
                         DeviceDetailViewController* d = detail();
                         return d && !d->isSettings() && d->modeViewIfBuilt() && d->modeViewIfBuilt()->isStandardMode().has_value();
                     },
                     QStringLiteral("the headset's EQ mode"), {},
                     [detail] { return detail() && !detail()->eqModeBox()->isHidden(); }});
    // Its reset question (a Dialon's or a Kivo480's page), answered Cancel.
    steps.push_back({QStringLiteral("24-sheet-device-reset"),
                     [detail] {
                         if (DeviceDetailViewController* d = detail()) d->resetButton()->click();
                     },
                     [w] { return w && !sheetsOf(w).isEmpty(); }, QStringLiteral("the reset question"), {},
                     [detail] { return detail() && detail()->resetButton()->isVisible(); }});
    steps.push_back({QString(),
                     [w] {
                         for (QDialog* sheet : sheetsOf(w)) closeSheet(sheet);
                     },
                     [w] { return w && sheetsOf(w).isEmpty(); }, QStringLiteral("the question to close"), {},
                     [w] { return w && !sheetsOf(w).isEmpty(); }});
    steps.push_back({QString(),
                     [detail] {
                         if (DeviceDetailViewController* d = detail()) d->exist();
                     },
                     [detail] { return !detail(); }, QStringLiteral("the device's page to close"), {}, [detail] { return detail() != nullptr; }});

    // Sheets: About from Help; the account's edit sheet.
    auto about = [w]() -> QDialog* {
        for (QDialog* sheet : sheetsOf(w)) {
            if (sheet->objectName() == QLatin1String("AboutPanel")) return sheet;
        }
        return nullptr;
    };
    steps.push_back({QStringLiteral("25-sheet-about"),
                     [open, page] {
                         open(4);
                         if (auto* help = qobject_cast<HelpViewController*>(page(4))) help->aboutView()->aboutButton()->click();
                     },
                     [about] { return about() != nullptr; }, QStringLiteral("the About panel")});
    steps.push_back({QString(),
                     [about] {
                         if (QDialog* a = about()) a->accept();
                     },
                     [about] { return !about(); }, QStringLiteral("the About panel to close")});
    if (signedIn) {
        auto account = [page] { return qobject_cast<AccountViewController*>(page(5)); };
        steps.push_back({QStringLiteral("26-sheet-account-edit"),
                         [open, account] {
                             open(5);
                             if (AccountViewController* a = account()) a->infoView->editButton->click();
                         },
                         [account] { return account() && account()->editInfoView && account()->editInfoView->isVisible(); },
                         QStringLiteral("the edit sheet")});
        steps.push_back({QString(),
                         [account] {
                             if (AccountViewController* a = account(); a && a->editInfoView) ViewPopup::hide(a->editInfoView);
                         },
                         [account] { return account() && (!account()->editInfoView || !account()->editInfoView->isVisible()); },
                         QStringLiteral("the edit sheet to close")});
    } else {
        // The sign-in screens: password, code sign-in (from "Forgot password"), sign-up.
        auto closeSignIn = [] {
            for (QWidget* screen : std::initializer_list<QWidget*>{shown<LoginForCodeViewController>(), shown<LoginViewController>(),
                                                                   shown<VerifyAccountViewController>()}) {
                if (screen) ViewControllerPopup::dismissPopupViewController(screen);
            }
        };
        auto noSignIn = [] { return !shown<LoginForCodeViewController>() && !shown<LoginViewController>() && !shown<VerifyAccountViewController>(); };
        steps.push_back({QStringLiteral("27-sign-in-password"),
                         [open, main] {
                             open(0);
                             if (MainViewController* m = main()) m->loginButtonTapped();
                         },
                         [] { return shown<LoginViewController>() != nullptr; }, QStringLiteral("the sign-in screen")});
        steps.push_back({QStringLiteral("28-sign-in-code"),
                         [] {
                             if (auto* login = shown<LoginViewController>()) login->forgetPasswordButton()->click();
                         },
                         [] { return shown<LoginForCodeViewController>() != nullptr; }, QStringLiteral("the code sign-in screen")});
        steps.push_back({QString(), closeSignIn, noSignIn, QStringLiteral("the sign-in screens to close")});
        steps.push_back({QStringLiteral("29-sign-up"),
                         [main] {
                             if (MainViewController* m = main()) m->signUpButtonTapped();
                         },
                         [] { return shown<VerifyAccountViewController>() != nullptr; }, QStringLiteral("the sign-up screen")});
        steps.push_back({QString(), closeSignIn, noSignIn, QStringLiteral("the sign-up screen to close")});
    }

    // The region chooser, as a sign-in without a region shows it.
    steps.push_back({QStringLiteral("30-region-chooser"),
                     [open, main] {
                         open(0);
                         TestAccess::dropSharedGlobalVar();
                         Platform::UserDefaults::standard().remove(QStringLiteral("global.region"));
                         if (MainViewController* m = main()) m->loginButtonTapped();
                     },
                     [] {
                         auto* chooser = shown<LaunchViewController>();
                         return chooser && chooser->regionView()->isVisible() && !chooser->regionRows().isEmpty();
                     },
                     QStringLiteral("the region list")});

    // The developer tools, each a window of its own.
    auto developer = std::make_shared<QPointer<QWidget>>();
    auto own = [developer] { return developer->data(); };
    steps.push_back({QStringLiteral("40-developer-window"), [developer] { *developer = presentDeveloperAlertAsWindow(); },
                     [developer] { return *developer && (*developer)->isVisible(); }, QStringLiteral("the developer window"), own});
    steps.push_back({QStringLiteral("41-log-viewer"),
                     [developer] {
                         // A line of each level, so the picture shows every level's symbol.
                         Logger::verbose(QStringLiteral("Log viewer sample: report read"));
                         Logger::info(QStringLiteral("Log viewer sample: Dongle480 connected, headset Dialon found"));
                         Logger::error(QStringLiteral("Log viewer sample: update file missing"));
                         Logger::warning(QStringLiteral("Log viewer sample: battery low"));
                         Logger::flush();
                         *developer = showLogAlertAsWindow();
                     },
                     [developer] {
                         auto* viewer = qobject_cast<LogViewController*>(developer->data());
                         return viewer && viewer->isVisible() && viewer->logTextView()->toPlainText().contains(QLatin1String("battery low"));
                     },
                     QStringLiteral("the sample lines in the log viewer"), own});
    steps.push_back({QStringLiteral("42-loop-test-results"),
                     [developer] {
                         auto& r = UpdateDebugManager::share();
                         r.controlTextDidChange(QStringLiteral("3"));
                         r.start();
                         const QDateTime t = QDateTime::currentDateTime();
                         r.addResult(true, t.addSecs(-400), t.addSecs(-275));
                         r.addResult(true, t.addSecs(-270), t.addSecs(-150));
                         r.addResult(false, t.addSecs(-145), t.addSecs(-100));
                         r.stop();
                         *developer = showUpdateDebugResultViewAsWindow();
                     },
                     [developer] { return *developer && (*developer)->isVisible(); }, QStringLiteral("the loop-test results"), own});
    return steps;
}

// The resident set of a process, in kB; 0 when it has gone.
long residentKBOf(const QString& pid) {
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The resident set of the application, in kB: this process and every process it started, and
// theirs (the simulator's backend process aside).
long residentKB() {
    std::multimap<QString, QString> children; // by parent
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1) children.emplace(QString::fromLatin1(after[1]), pid);
    }
    long total = 0;
    QStringList pending{QString::number(::getpid())};
    while (!pending.isEmpty()) {
        const QString pid = pending.takeLast();
        if (pid == QString::number(g_backendPid)) continue;
        total += residentKBOf(pid);
        for (auto [it, end] = children.equal_range(pid); it != end; ++it) pending.append(it->second);
    }
    return total;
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
        std::fprintf(g_simErr, "-- clock timers fired, by delay (ms): count\n");
        for (const auto& [delay, n] : m_timers) std::fprintf(g_simErr, "   %6lld: %d\n", static_cast<long long>(delay), n);
        std::fprintf(g_simErr, "-- events, by kind and receiver: count\n");
        for (const auto& [what, n] : m_events) std::fprintf(g_simErr, "   %s: %d\n", qPrintable(what), n);
        std::fprintf(g_simErr, "-- wake-ups of each thread\n");
        for (const auto& [tid, now] : threadSwitches()) {
            const auto before = m_threads.find(tid);
            const long was = before == m_threads.end() ? 0 : before->second.second;
            std::fprintf(g_simErr, "   %s %s: %ld\n", qPrintable(tid), qPrintable(now.first), now.second - was);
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
    std::fprintf(g_simOut, format, value);
    std::fflush(g_simOut);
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
                           SimHidBackend& sim, FakeBackend& backend) {
    QPointer<TAWindowController> w(&window);
    new MainPaintWatch([args, w, &sinceStart, trace, &sim, &backend] {
        say("painted %lld\n", sinceStart.elapsed());
        if (args.quitWhenMainPainted || !w) {
            QCoreApplication::quit();
            return;
        }
        MainViewController* main = w->mainViewController();
        if (args.measureVisits >= 0) {
            // The simulated devices' records of every report they are sent are the simulator's
            // memory, not the application's.
            sim.forgetRecords();
            say("rss_before_kB %lld\n", residentKB());
            for (int round = 0; round < args.measureVisits; ++round) {
                for (int row = 1; row <= MainViewController::kRowCount; ++row) {
                    main->tableViewSelectionDidChange(row % MainViewController::kRowCount);
                    QCoreApplication::processEvents();
                    w->repaint();
                    // What a switch gives up for deletion (the window's layout makes a geometry
                    // animation for its central widget at each) goes now, as the event loop lets it
                    // go after a click; left to the loop's end it would read as drift.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
                // The backend served from this process keeps a record of every request it answered:
                // the simulator's memory, not the application's.
                backend.clearRequests();
                // Every page has been made once by now: what follows is what visits alone add.
                if (round == 0) say("rss_first_round_kB %lld\n", residentKB());
                // The heap in use after each round, so a steady drift shows however many rounds.
                const std::string heapLine = "heap_round_" + std::to_string(round + 1) + "_kB %lld\n";
                say(heapLine.c_str(), static_cast<long long>(heapInUse() / 1024));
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

// The backend process: this program started again as "<program> --serve-backend <parent pid>
// <scene> <home>", with descriptor 3 the pipe to write its port into. It ends with its parent and
// never touches the parent's home or standard output.
constexpr const char* kServeBackend = "--serve-backend";
int serveBackend(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (QByteArray(argv[2]).toLong() != ::getppid()) return 0;
    constexpr int kPortFd = 3;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    QCoreApplication app(argc, argv);
    const QString sceneName = QString::fromLocal8Bit(argv[3]);
    const QString home = QString::fromLocal8Bit(argv[4]);
    Platform::UserDefaults::resetStandard(home + QStringLiteral("/backend-process.conf"));
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    FakeBackend backend;
    SimHidBackend sim;
    SimScene scene;
    quint16 port = SimScenes::build(sceneName, sim, backend, scene) ? backend.port() : 0;
    if (::write(kPortFd, &port, sizeof port) != sizeof port) port = 0;
    ::close(kPortFd);
    if (port != 0) app.exec();
    // Nothing of the parent's (its temporary home) is cleaned up from here.
    ::_exit(0);
}

// Starts the fake backend of `scene` in a process of its own (this program, started again) and
// answers the port it serves on (0 when it could not start).
quint16 serveBackendInChild(const QString& sceneName, const QString& home, pid_t* started) {
    int ports[2];
    if (::pipe2(ports, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ports[1], 3);
    QByteArray program("/proc/self/exe");
    QByteArray parent = QByteArray::number(::getpid());
    QByteArray scene = sceneName.toLocal8Bit();
    QByteArray folder = home.toLocal8Bit();
    QByteArray option(kServeBackend);
    char* argv[] = {program.data(), option.data(), parent.data(), scene.data(), folder.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ports[1]);
    quint16 port = 0;
    if (failed == 0) {
        *started = pid;
        if (::read(ports[0], &port, sizeof port) != sizeof port) port = 0;
    }
    ::close(ports[0]);
    return port;
}

// Copies every file below `from` into `to`, keeping the folders between.
bool copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = QDir().mkpath(to);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(file);
        ok = QDir().mkpath(QFileInfo(target).path()) && QFile::copy(file, target) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == kServeBackend) return serveBackend(argc, argv);
    // The simulator's own set-up (its home, backend and devices), apart from what the application's
    // start costs (loading, the application object): printed as "sim_setup" with "shown".
    QElapsedTimer simSetup;
    simSetup.start();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const std::optional<Args> parsed = parse(arguments, &error);
    if (!parsed) {
        std::fprintf(stderr, "tarvo-studio-sim: %s\n\n%s", qPrintable(error), qPrintable(usage()));
        return 2;
    }
    const Args& args = *parsed;
    if (args.help) {
        std::printf("%s", qPrintable(usage()));
        return 0;
    }
    if (args.listScenes) {
        for (const SimScenes::Info& info : SimScenes::all()) std::printf("%-16s %s\n", qPrintable(info.name), qPrintable(info.description));
        return 0;
    }
    const auto known = std::find_if(SimScenes::all().begin(), SimScenes::all().end(), [&args](const SimScenes::Info& i) { return i.name == args.scene; });
    if (known == SimScenes::all().end()) {
        std::fprintf(stderr, "tarvo-studio-sim: unknown scene %s (--list-scenes lists them)\n", qPrintable(args.scene));
        return 2;
    }
    if (!args.language.isEmpty() && !languageWithKey(args.language)) {
        std::fprintf(stderr, "tarvo-studio-sim: unknown language %s (one of: %s)\n", qPrintable(args.language), qPrintable(languageKeys()));
        return 2;
    }
    // The application's own start from here: closed streams opened, what is printed kept for the run
    // log, a crash ended within a second. (Started with its streams closed, the display's connection
    // would otherwise take descriptor 1 and lose it to the recording.)
    PrintedOutput::beginProcess();
    // Without a display Qt would abort with its own long message: one line instead, as the
    // application says it.
    if (const QString line = Platform::displayRefusal(argc, argv); !line.isEmpty()) {
        std::fprintf(stderr, "tarvo-studio-sim: %s\n", line.toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-sim-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "tarvo-studio-sim: cannot make a temporary folder in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    const QByteArray base = home.path().toUtf8();
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DATA_HOME", base + "/data");
    quint16 backendPort = 0;
    if (args.backendProcess) {
        if (args.scene == QLatin1String("self-update")) {
            std::fprintf(stderr, "tarvo-studio-sim: --backend-process cannot serve the self-update scene\n");
            return 2;
        }
        if (args.markers) {
            std::fprintf(stderr, "tarvo-studio-sim: --backend-process cannot hand out markers\n");
            return 2;
        }
        backendPort = serveBackendInChild(args.scene, home.path(), &g_backendPid);
        if (backendPort == 0) {
            std::fprintf(stderr, "tarvo-studio-sim: the backend process did not start\n");
            return 1;
        }
    }
    qint64 simSetupMs = simSetup.elapsed();
    // The window's size option is the application window's, as the application takes it.
    const QString windowGeometry = CommandLine::takeWindowGeometry(argc, argv);
    CommandLine::sayWhenNoGeometry("tarvo-studio-sim", windowGeometry);
    Platform::answerDisplayGoneAsQtConnects("tarvo-studio-sim", argc, argv);
    InputAwareApplication app(argc, argv);
    PrintedOutput::setDisplayGoneCheck(nullptr);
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

    WalkScene walk;
    walk.firstRun = args.firstRun;
    walk.offline = args.offline;
    if (!args.language.isEmpty()) {
        const LanguageType language = *languageWithKey(args.language);
        LanguageType::setCurrentLanguage(language);
        walk.language = language;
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

    if (args.markers) SimScenes::useMarkers(*args.markers, backend, home.path());
    SimHidBackend sim;
    SimScene scene;
    if (!SimScenes::build(args.scene, sim, backend, scene)) {
        std::fprintf(stderr, "tarvo-studio-sim: unknown scene %s (--list-scenes lists them)\n", qPrintable(args.scene));
        return 2;
    }
    // What the Devices page shows: each dongle plugged in now and the headset behind it. A dongle
    // the scene plugs in later is one too many.
    for (const auto& dongle : scene.dongles) walk.devices += dongle->headset() ? 2 : 1;
    walk.offer = !scene.offeredFirmware.isEmpty() || !scene.offeredApplication.isEmpty();
    walk.tooManyDongles = args.scene == QLatin1String("three-dongles");

    simSetupMs += simSetup.elapsed();
    QElapsedTimer sinceStart;
    sinceStart.start();
    StartupOptions options;
    options.instanceName = home.path() + QStringLiteral("/instance.sock");
    options.windowGeometry = windowGeometry;
    // Measuring and screenshots record printed output as a plain start does.
    options.delegate.redirectStandardStreams = !args.keepOutput;
    if (args.keepOutput) PrintedOutput::giveBackStandardStreams();
    keepOwnStreams();
    if (!args.shots.isEmpty() && !QDir().mkpath(args.shots)) {
        std::fprintf(stderr, "tarvo-studio-sim: cannot make the folder %s\n", qPrintable(args.shots));
        return 1;
    }
    std::unique_ptr<WakeupTrace> trace;
    if (args.traceWakeups) trace = std::make_unique<WakeupTrace>();
    options.windowShown = [&args, &sinceStart, simSetupMs, &walk, &trace, &sim, &backend](TAWindowController& window) {
        // A self-update ends at the desktop's installer: the simulator installs nothing. (Start-up
        // installs the real opener; nothing can reach it before the window is shown.)
        SoftwareUpdateManager::shared().setInstallerOpener([](const QString& path) {
            std::fprintf(stderr, "the simulator installs nothing; the verified package is %s\n", qPrintable(path));
            return true;
        });
        if (args.quitWhenMainPainted || args.measureIdleSeconds >= 0 || args.measureVisits >= 0) {
            say("shown %lld\n", sinceStart.elapsed());
            say("sim_setup %lld\n", simSetupMs);
            measureAfterMainPaint(args, window, sinceStart, trace.get(), sim, backend);
            return;
        }
        if (args.quitWhenShown) {
            say("shown %lld\n", sinceStart.elapsed());
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        if (!args.shots.isEmpty()) {
            (new ScreenshotWalk(screenshotSteps(window, walk), QPointer<TAWindowController>(&window), args.shots))->start();
        }
    };
    // What the simulator does once the application has ended, whichever way: its run log copied where
    // asked. False when it could not be.
    const auto keepRunLog = [&args] {
        if (args.runLog.isEmpty() || copyFolder(Platform::Paths::logRoot(), args.runLog)) return true;
        std::fprintf(stderr, "tarvo-studio-sim: cannot copy the run log into %s\n", qPrintable(args.runLog));
        return false;
    };
    // Ended from inside the event loop (a lost display): the same, and its temporary folder removed,
    // as its return would.
    options.endedFromInside = [&keepRunLog, &home] {
        PrintedOutput::flush();
        keepRunLog();
        home.remove();
    };
    const int status = runTarvoStudio(app, options);
    if (!keepRunLog()) return 1;
    return status;
}
