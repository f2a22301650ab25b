/*
 * Provides the developer panel, the shortcuts that open it and a once-a-minute log of memory and
 * processor use. Start-up code calls loadApplicationConfigByMode, which installs the shortcuts
 * where the tools are available, connects the update manager to the loop-test recorder and starts
 * the measuring timer. The panel is one shared widget that moves into a new window at each opening
 * and is handed back when that window closes. Its choices are kept in the user defaults, while the
 * state of a loop test lives in UpdateDebugManager, which reports changes back to the panel.
 */
#include "DeviceCenter/Developer/DeveloperAlert.h"

#include "Config/Config.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Developer/LogViewController.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"
#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Extension/StringExtension.h"
#include "Manager/TVOTAManager.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <charconv>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

// Set once the event filter is installed, so that repeated configuration calls do not add a second
// one and open two windows per key press.
bool g_shortcuts = false;

// Ctrl+1 or Ctrl+Alt+L open the developer window, Ctrl+3 a log viewer, in any window of the
// application; the key still reaches its widget.
class DeveloperShortcuts : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every key press reaches a window once, before it travels to a widget and its parents.
        if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
        // Valid only because the check above let nothing but key presses through.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool ctrl = mods.testFlag(Qt::ControlModifier);
        const bool alt = mods.testFlag(Qt::AltModifier);
        const bool shift = mods.testFlag(Qt::ShiftModifier);
        // Ctrl+1 is ignored with Shift but accepted with Alt; Ctrl+Alt+L works with or without
        // Shift.
        if ((ctrl && !shift && key->key() == Qt::Key_1) || (ctrl && alt && key->key() == Qt::Key_L)) presentDeveloperAlertAsWindow();
        if (ctrl && !shift && key->key() == Qt::Key_3) showLogAlertAsWindow();
        return false;
    }
};

// Resident memory of the process in bytes, or -1 when it cannot be read. The kernel gives
// kilobytes: "VmRSS: 20480 kB" is cut to "20480" and becomes 20,971,520.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Number of threads from the same status file, -1 when it cannot be read.
int logThreadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// Processor time used by the process in clock ticks; -1 when it cannot be read.
qint64 cpuTicks() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one.
    const int close = all.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = all.mid(close + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the command name.
    if (fields.size() < 13) return -1;
    // The list starts at field 3 of the line, the process state, so fields 14 and 15 are at 11 and
    // 12.
    return fields[11].toLongLong() + fields[12].toLongLong();
}

void listenPerformanceParams() {
    auto* timer = new QTimer(qApp);
    timer->setInterval(60 * 1000);
    // The previous sample, ticks and wall-clock milliseconds, shared with the lambda so that each
    // run can replace it. Taking one here lets the first time-out already report a full interval.
    auto last = std::make_shared<std::pair<qint64, qint64>>(cpuTicks(), QDateTime::currentMSecsSinceEpoch());
    QObject::connect(timer, &QTimer::timeout, qApp, [last] {
        const qint64 rss = residentBytes();
        if (rss >= 0) print(memoryUsageLine(rss));
        const qint64 ticks = cpuTicks();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Needs two readable samples and a clock that moved forward; this also keeps the division
        // below from zero. A failed reading is stored as -1, so the interval after it is skipped
        // as well.
        if (ticks >= 0 && last->first >= 0 && now > last->second) {
            const double seconds = double(ticks - last->first) / double(::sysconf(_SC_CLK_TCK));
            // The factor 100000 is 1,000 milliseconds per second times 100 percent: 3 processor
            // seconds within 60,000 ms give 5 percent. Several busy threads can take the figure
            // above 100.
            print(cpuUsageLine(seconds * 100000.0 / double(now - last->second), logThreadCount()));
        }
        *last = {ticks, now};
    });
    timer->start();
}

QPushButton* button(QWidget* parent, const QString& title, const QString& name) {
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// Whole megabytes, rounded down: 20,971,520 bytes read as 20 MB, anything under 1,048,576 as 0.
QString memoryUsageLine(qint64 residentBytes) {
    return QStringLiteral("【性能指标监测】Memory used: %1 MB").arg(residentBytes / 1048576);
}

// The percentage is a single-precision sum; it is written in the shortest decimal form that reads back
// as the same float, always with a decimal part ("0.0", "0.1", "12.5").
QString cpuUsageLine(double percent, int threads) {
    char text[64];
    // to_chars writes no terminating zero; the returned pointer marks the end of the text.
    const auto result = std::to_chars(text, text + sizeof text, float(percent));
    QString number = QString::fromLatin1(text, int(result.ptr - text));
    // "5" becomes "5.0". An exponent form is left alone, and the letter n catches "nan" and "inf",
    // which take no decimal part.
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) && !number.contains(QLatin1Char('n')))
        number += QStringLiteral(".0");
    return QStringLiteral("【性能指标监测】CPU Usage: %1%  Total thread count:%2").arg(number).arg(threads);
}

void DeveloperAlert::applyBuildConfiguration(ReleaseMode mode, SERVER_TYPE server) {
    if (toolsAvailable(mode) && !g_shortcuts) {
        // The application object owns the filter, and being installed there it sees the events of
        // every window.
        qApp->installEventFilter(new DeveloperShortcuts(qApp));
        g_shortcuts = true;
    }
    // In these set-ups a log level or update mode stored by an earlier run is dropped, so the
    // panel starts from the defaults.
    if (mode == ReleaseMode::release || server == SERVER_TYPE::prerelease) {
        auto& defaults = Platform::UserDefaults::standard();
        defaults.remove(QString::fromLatin1(kUpdateDebugKey));
        defaults.remove(QString::fromLatin1(kLogLevelKey));
    }
}

void DeveloperAlert::loadApplicationConfigByMode() {
    applyBuildConfiguration(tarvo_release_mode(), tarvo_server_type());
    // The hooks let the update manager drive a loop test through the recorder. They capture
    // nothing and look the recorder up at each call, so installing them again on a later call is
    // harmless.
    TVOTAManager::LoopTestHooks hooks;
    hooks.isTestLoopUpdate = [] { return UpdateDebugManager::share().isTestLoopUpdate(); };
    hooks.start = [] { UpdateDebugManager::share().start(); };
    hooks.stop = [] { UpdateDebugManager::share().stop(); };
    hooks.addResult = [](bool ok, const QDateTime& s, const QDateTime& e) { UpdateDebugManager::share().addResult(ok, s, e); };
    hooks.updateCount = [] { return UpdateDebugManager::share().updateCount; };
    hooks.setUpdateCount = [](qint64 n) { UpdateDebugManager::share().updateCount = n; };
    hooks.totalCount = [] { return UpdateDebugManager::share().totalCount; };
    TVOTAManager::shared().setLoopTestHooks(std::move(hooks));
    // The hooks are replaced at each call, but a second timer would log every figure twice.
    static bool performanceLog = false;
    if (!performanceLog) {
        performanceLog = true;
        listenPerformanceParams();
    }
}

bool DeveloperAlert::shortcutsInstalled() { return g_shortcuts; }

// The QPointer turns null by itself when the widget is destroyed, which is how alert() knows to
// build a new one.
QPointer<DeveloperAlert>& DeveloperAlert::sharedAlert() {
    static QPointer<DeveloperAlert> shared;
    return shared;
}

DeveloperAlert& DeveloperAlert::alert() {
    QPointer<DeveloperAlert>& shared = sharedAlert();
    if (!shared) shared = new DeveloperAlert();
    return *shared;
}

// Builds the widgets and connects them before setupUI and the two load steps fill in the values,
// since those steps use the widgets made here.
DeveloperAlert::DeveloperAlert() : QWidget(nullptr) {
    setObjectName(QStringLiteral("DeveloperAlert"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    m_logLevelPopup = new QComboBox(this);
    m_logLevelPopup->setObjectName(QStringLiteral("logLevelPopup"));
    m_updateDebugPopup = new QComboBox(this);
    m_updateDebugPopup->setObjectName(QStringLiteral("updateDebugPopup"));
    grid->addWidget(new QLabel(QStringLiteral("Log level"), this), 0, 0);
    grid->addWidget(m_logLevelPopup, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Update mode"), this), 1, 0);
    grid->addWidget(m_updateDebugPopup, 1, 1);

    m_updateTestView = new QWidget(this);
    m_updateTestView->setObjectName(QStringLiteral("updateTestView"));
    auto* loop = new QHBoxLayout(m_updateTestView);
    loop->setContentsMargins(0, 0, 0, 0);
    m_updateTestCountField = new QLineEdit(m_updateTestView);
    m_updateTestCountField->setObjectName(QStringLiteral("updateTestCountField"));
    m_updateTestCountField->setFixedWidth(60);
    m_updateStopBtn = button(m_updateTestView, QStringLiteral("开启测试"), QStringLiteral("updateStopBtn"));
    loop->addWidget(new QLabel(QStringLiteral("Cycles"), m_updateTestView));
    loop->addWidget(m_updateTestCountField);
    loop->addWidget(m_updateStopBtn);
    loop->addStretch(1);
    grid->addWidget(m_updateTestView, 2, 0, 1, 2);

    m_textField = new QLineEdit(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setPlaceholderText(QStringLiteral("5A A5 01 …"));
    m_reportTextField = new QLineEdit(this);
    m_reportTextField->setObjectName(QStringLiteral("reportTextField"));
    m_reportTextField->setFixedWidth(50);
    m_sendButton = button(this, QStringLiteral("Send"), QStringLiteral("sendButton"));
    auto* raw = new QHBoxLayout();
    raw->addWidget(m_textField, 1);
    raw->addWidget(new QLabel(QStringLiteral("Report"), this));
    raw->addWidget(m_reportTextField);
    raw->addWidget(m_sendButton);
    grid->addLayout(raw, 3, 0, 1, 2);

    m_clearCacheButton = button(this, QStringLiteral("Clear cache"), QStringLiteral("clearCacheButton"));
    m_logButton = button(this, QStringLiteral("Logs"), QStringLiteral("logButton"));
    m_resultButton = button(this, QStringLiteral("Loop results"), QStringLiteral("resultButton"));
    m_closeButton = button(this, QStringLiteral("Close"), QStringLiteral("closeButton"));
    auto* actions = new QHBoxLayout();
    actions->addWidget(m_clearCacheButton);
    actions->addWidget(m_logButton);
    actions->addWidget(m_resultButton);
    actions->addStretch(1);
    actions->addWidget(m_closeButton);
    grid->addLayout(actions, 4, 0, 1, 2);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    grid->addWidget(m_messageLabel, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(m_updateStopBtn, &QPushButton::clicked, this, [this] { updateStopTest(); });
    connect(m_sendButton, &QPushButton::clicked, this, [this] { sendData(); });
    connect(m_clearCacheButton, &QPushButton::clicked, this, [this] { clearCache(); });
    connect(m_logButton, &QPushButton::clicked, this, [] { showLogAlertAsWindow(); });
    connect(m_resultButton, &QPushButton::clicked, this, [] { showUpdateDebugResultViewAsWindow(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });
    // textChanged also fires for text set by code, so the count that setupUI fills in passes
    // through the recorder too.
    connect(m_updateTestCountField, &QLineEdit::textChanged, this,
            [](const QString& text) { UpdateDebugManager::share().controlTextDidChange(text); });

    setupUI();
    loadLogLevel();
    loadUpdateDebug();
}

void DeveloperAlert::setupUI() {
    m_logLevelPopup->clear();
    m_logLevelPopup->addItems({QStringLiteral("Verbose"), QStringLiteral("Info"), QStringLiteral("Warning"), QStringLiteral("Error")});
    // activated fires only on a choice by the user. The setCurrentIndex calls of the load steps
    // therefore do not run the change handlers.
    connect(m_logLevelPopup, qOverload<int>(&QComboBox::activated), this, [this](int) { logLevelChanged(); });
    m_updateDebugPopup->clear();
    m_updateDebugPopup->addItems({QStringLiteral("下载文件升级"), QStringLiteral("选择文件升级"), QStringLiteral("下载文件循环升级"),
                                  QStringLiteral("选择文件循环升级")});
    connect(m_updateDebugPopup, qOverload<int>(&QComboBox::activated), this, [this](int) { updateDebugChanged(); });
    m_updateTestCountField->setText(QString::number(UpdateDebugManager::share().totalCount));
    // The recorder outlives the panel and keeps this callback, hence the guarded pointer. There is
    // one slot: a panel built later takes it over.
    UpdateDebugManager::share().startTesttingChange = [self = QPointer(this)] {
        if (self) self->updateUpdateUI();
    };
    m_reportTextField->setText(QStringLiteral("18"));
}

void DeveloperAlert::loadLogLevel() {
    // An absent level reads as verbose: the first opening switches the logger to verbose and stores it.
    const qint64 stored = Platform::UserDefaults::standard().integer(QString::fromLatin1(kLogLevelKey));
    // The raw levels 0 to 3 are also the rows of the popup. A stored number outside that range
    // leaves both logger and popup as they are.
    if (stored < 0 || stored > 3) return;
    const auto level = logLevelFromRaw(static_cast<int>(stored));
    if (!level) return;
    Logger::share().setLevel(*level);
    m_logLevelPopup->setCurrentIndex(static_cast<int>(*level));
}

void DeveloperAlert::loadUpdateDebug() {
    const qint64 mode = Platform::UserDefaults::standard().integer(QString::fromLatin1(kUpdateDebugKey));
    m_updateDebugPopup->setCurrentIndex(static_cast<int>(mode));
    // Rows 2 and 3 are the two loop modes, the only ones with a cycle count and a start button.
    // updateDebugChanged applies the same rule, so a change to the order of the entries must reach
    // both.
    m_updateTestView->setVisible(mode == 2 || mode == 3);
}

// A loop test can start or end while the panel is hidden, so the button is brought up to date at
// each showing.
void DeveloperAlert::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateUpdateUI();
}

// Takes the state from the recorder, never from the button. The count is locked while a test runs,
// so it cannot be edited under a running series.
void DeveloperAlert::updateUpdateUI() {
    const bool on = UpdateDebugManager::share().isStartTestting();
    m_updateStopBtn->setText(on ? QStringLiteral("停止测试") : QStringLiteral("开启测试"));
    m_updateStopBtn->setStyleSheet(on ? QStringLiteral("color: red;") : QStringLiteral("color: white;"));
    m_updateTestCountField->setEnabled(!on);
}

// Applies the level at once and stores the row number, which loadLogLevel reads back as the raw
// level. A row without a level changes nothing.
void DeveloperAlert::logLevelChanged() {
    const int index = m_logLevelPopup->currentIndex();
    if (auto level = logLevelFromRaw(index)) {
        Logger::share().setLevel(*level);
        Platform::UserDefaults::standard().setValue(QString::fromLatin1(kLogLevelKey), index);
    }
}

void DeveloperAlert::updateDebugChanged() {
    const int index = m_updateDebugPopup->currentIndex();
    Platform::UserDefaults::standard().setValue(QString::fromLatin1(kUpdateDebugKey), index);
    m_updateTestView->setVisible(index == 2 || index == 3);
}

// One button both starts and stops: it flips the recorder's flag, then reads it again to decide
// what follows.
void DeveloperAlert::updateStopTest() {
    auto& recorder = UpdateDebugManager::share();
    recorder.setIsStartTestting(!recorder.isStartTestting());
    // Switched off mid-series: the repeat waiting out its pause must not start another update.
    if (!recorder.isStartTestting()) TVOTAManager::shared().cancelLoopRepeat();
    updateUpdateUI();
}

// Closes the surrounding window when there is one, whose closeEvent then releases the panel.
// Without a parent, window() returns the panel itself and it is closed directly.
void DeveloperAlert::closeWindow() {
    if (QWidget* w = window(); w && w != this) w->close();
    else close();
}

void DeveloperAlert::clearCache() {
    DeviceCache::shared().clearCache();
    // The sign-in first (its token lives in the keyring), then every stored value.
    UserStore::clearUserDataForLogout();
    auto& defaults = Platform::UserDefaults::standard();
    // The key list is fetched once, before the first removal. The log level and update mode stored
    // by this panel go with the rest.
    for (const QString& key : defaults.allKeys()) defaults.remove(key);
    defaults.sync();
    showMessage(QStringLiteral("Every stored setting was removed."), false);
}

void DeveloperAlert::sendData() {
    const QString text = m_textField->text();
    const auto dongles = DongleManager::shared().getConnectedDongles();
    // Must come before front() below, which needs a non-empty list. It is also checked before the
    // text, so with no dongle the user sees that message even for bad input.
    if (dongles.empty()) {
        showMessage(QStringLiteral("No dongle connected: nothing sent."), true);
        return;
    }
    const auto bytes = StringExtension::hexStringToData(text);
    if (!bytes) {
        showMessage(QStringLiteral("Not hexadecimal bytes: nothing sent."), true);
        return;
    }
    // A decimal number with an optional sign; any other text, the empty one too, is report 0. The
    // number only chooses the interface (3 and 5 the firmware one): the bytes go out as typed.
    bool ok = false;
    int report = m_reportTextField->text().toInt(&ok, 10);
    if (!ok) report = 0;
    // With several dongles connected, only the first in the list gets the bytes. The result
    // decides both the wording and the colour of the message.
    const bool written = dongles.front()->writeData(*bytes, report);
    showMessage(written ? QStringLiteral("Sent %1 bytes as report %2.").arg(bytes->size()).arg(report)
                        : QStringLiteral("The dongle refused the report."),
                !written);
}

// Each message replaces the one before; the colour marks errors.
void DeveloperAlert::showMessage(const QString& text, bool error) {
    m_messageLabel->setText(text);
    m_messageLabel->setStyleSheet(error ? QStringLiteral("color: #FF3D3D;") : QStringLiteral("color: #BABABA;"));
}

namespace {
// A window around the shared controller. Closing it hands the controller back instead of taking it
// along: the controller lives for the run.
class DeveloperAlertWindow : public QWidget {
public:
    DeveloperAlertWindow() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
        // The window destroys itself after an accepted close, and its children with it, which is
        // why closeEvent must let the controller go first.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("DeveloperAlertWindow"));
        setWindowTitle(QStringLiteral("Developer Alert"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // A refused close leaves the window open, so it keeps its controller.
        if (!event->isAccepted()) return;
        // Finds nothing when a later window has already taken the controller.
        for (auto* controller : findChildren<DeveloperAlert*>(Qt::FindDirectChildrenOnly)) {
            controller->hide();
            // Without a parent the controller survives the window and waits, hidden, for the next
            // opening.
            controller->setParent(nullptr);
        }
    }
};

// The screen the developer works on: that of the active window, else the primary one.
QScreen* workingScreen() {
    if (QWidget* active = QApplication::activeWindow(); active && active->screen()) return active->screen();
    return QGuiApplication::primaryScreen();
}
} // namespace

QWidget* presentDeveloperAlertAsWindow() {
    DeveloperAlert& controller = DeveloperAlert::alert();
    // Every opening is another window around the same controller; a window opened before stays,
    // without the controller.
    auto* window = new DeveloperAlertWindow();
    // Changing the parent takes the controller out of the window and layout that held it. It also
    // hides the widget, which is why show() is called below.
    controller.setParent(window);
    window->layout()->addWidget(&controller);
    controller.show();
    // At least 500 by 200, more if the content asks for it: a hint of 420 by 260 gives 500 by 260.
    const QSize size(std::max(500, controller.sizeHint().width()), std::max(200, controller.sizeHint().height()));
    window->setFixedSize(size);
    // There may be no screen at all; the window then keeps its size and is placed by the platform.
    if (QScreen* screen = workingScreen()) {
        // Centred in the area left free by panels and docks.
        window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
    }
    window->show();
    window->raise();
    window->activateWindow();
    // The window deletes itself on closing, so a caller must not keep this pointer beyond that.
    return window;
}
