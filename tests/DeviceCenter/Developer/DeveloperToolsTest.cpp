/*
 * Drives the developer tools through the running shell: shortcuts, the developer window, raw
 * reports, the update loop test and the performance log lines. Key presses and button clicks go in
 * at the top, and results are read back from the widgets, the stored defaults, the shared logger
 * and a simulated dongle. The developer controller, the logger, the defaults and the loop-test
 * recorder are shared by the whole process, so tests reset or restore what they lean on. The loop
 * test needs a loop mode in the defaults and its switch on before an update starts; the recorder
 * then counts cycles until the series is stopped.
 */
#include "AppDelegate/TAWindowController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Developer/LogViewController.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Manager/TVOTAManager.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/FreshDeveloperTools.h"
#include "support/ShellFixture.h"
#include "support/SimDongle.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <optional>
#include <algorithm>
#include <limits>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

namespace {

using DeveloperTest = ShellFixture;

// Returns the first visible match, in no particular order when several windows share the name, so
// callers use it while a single one is open. Closed windows that still exist are skipped.
QWidget* shownWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name) return w;
    }
    return nullptr;
}

TEST_F(DeveloperTest, ShortcutsOpenTheDeveloperWindowAndLogViewersInThisBuild) {
    openMain();
    ASSERT_TRUE(DeveloperAlert::shortcutsInstalled());
    // Keys as the desktop delivers them: to the window.
    QWindow* main = window->windowHandle();
    // A widget has no window handle until its native window exists, and the key events below are
    // sent to that handle.
    ASSERT_NE(main, nullptr);
    // Ctrl+Shift+1 is another key.
    QTest::keyClick(main, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(visibleWindows(QStringLiteral("DeveloperAlertWindow")), 0);
    QTest::keyClick(main, Qt::Key_1, Qt::ControlModifier);
    QWidget* dev = shownWindow(QStringLiteral("DeveloperAlertWindow"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->windowTitle(), QStringLiteral("Developer Alert"));
    screenshot(dev, QStringLiteral("developer-window"));
    dev->close();
    QTest::keyClick(main, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    // The first window was closed above, so a count of 1 means Ctrl+Alt+L opened one as well.
    EXPECT_EQ(visibleWindows(QStringLiteral("DeveloperAlertWindow")), 1);
    // Each Ctrl+3 opens another viewer.
    QTest::keyClick(main, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(main, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(visibleWindows(QStringLiteral("LogViewController")), 2);
}

TEST_F(DeveloperTest, ReleaseAndPreReleaseBuildsDropTheDeveloperKeys) {
    auto& defaults = Platform::UserDefaults::standard();
    struct Case {
        ReleaseMode mode;
        SERVER_TYPE server;
        bool kept;
    };
    // The keys go in release mode, and also in test mode against the prerelease server. A release
    // server by itself does not drop them, as the debug row shows.
    const Case cases[] = {{ReleaseMode::debug, SERVER_TYPE::release, true}, {ReleaseMode::test, SERVER_TYPE::dev, true},
                          {ReleaseMode::test, SERVER_TYPE::prerelease, false}, {ReleaseMode::release, SERVER_TYPE::release, false}};
    for (const Case& c : cases) {
        // Written again for each row, since a row that drops the keys would leave nothing for the
        // next one to check.
        defaults.setValue(QString::fromLatin1(kLogLevelKey), 2);
        defaults.setValue(QString::fromLatin1(kUpdateDebugKey), 3);
        DeveloperAlert::applyBuildConfiguration(c.mode, c.server);
        EXPECT_EQ(defaults.contains(QString::fromLatin1(kLogLevelKey)), c.kept);
        EXPECT_EQ(defaults.contains(QString::fromLatin1(kUpdateDebugKey)), c.kept);
        // Depends on the mode alone: the test build on the prerelease server loses its stored keys
        // but still has the tools.
        EXPECT_EQ(DeveloperAlert::toolsAvailable(c.mode), c.mode != ReleaseMode::release);
    }
}

// Each Ctrl+1 opens another window around the one controller, centred on the screen; the window
// opened before stays.
TEST_F(DeveloperTest, EachCtrl1OpensAnotherWindowCentredOnTheScreen) {
    openMain();
    QWindow* main = window->windowHandle();
    ASSERT_NE(main, nullptr);
    QTest::keyClick(main, Qt::Key_1, Qt::ControlModifier);
    // A QPointer turns null when the window is deleted, so the later check can tell a surviving
    // window from a destroyed one without touching freed memory.
    const QPointer<QWidget> first = shownWindow(QStringLiteral("DeveloperAlertWindow"));
    ASSERT_TRUE(first);
    const QRect screen = first->screen()->availableGeometry();
    // Two pixels of slack in total absorb the rounding of the centre for odd and even sizes.
    EXPECT_LE((first->geometry().center() - screen.center()).manhattanLength(), 2)
        << "window at " << first->geometry().x() << "," << first->geometry().y() << " on a screen of " << screen.width() << "x"
        << screen.height();
    EXPECT_EQ(first->size(), first->minimumSize()) << "not resizable";
    QTest::keyClick(main, Qt::Key_1, Qt::ControlModifier);
    // Runs pending deleteLater() calls first, so a window that is merely waiting to be deleted
    // cannot be mistaken for one that stays.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleWindows(QStringLiteral("DeveloperAlertWindow")), 2);
    EXPECT_TRUE(first && first->isVisible());
    DeveloperAlert& alert = DeveloperAlert::alert();
    // There is one controller, and the newest window takes it over; the earlier window stays on
    // screen without it.
    EXPECT_NE(alert.window(), first.data()) << "the controller is in the newer window";
    // Closing the window that holds it keeps the controller for the next opening.
    const QPointer<DeveloperAlert> controller(&alert);
    alert.window()->close();
    // If closing the window deleted the controller along with it, the deletion would happen here
    // and the pointer below would be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(controller);
    QTest::keyClick(main, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(&DeveloperAlert::alert(), controller.data());
    EXPECT_TRUE(controller->isVisible());
}

// The controller loads its view once: then the stored level is read, an absent one as verbose, and
// a valid one is applied to the logger and stored again.
struct StoredLevelCase {
    const char* name;
    // No value means the key is absent from the defaults, which is a different case from a stored
    // number that is out of range.
    std::optional<int> stored;
    std::optional<LogLevel> applied;  // none: the logger and the menu stay as they were
};

class OpeningTheDeveloperWindow : public DeveloperTest, public ::testing::WithParamInterface<StoredLevelCase> {};

TEST_P(OpeningTheDeveloperWindow, AppliesTheStoredLevel) {
    const StoredLevelCase c = GetParam();
    openMain();
    // The stored level is read when the view loads, which happens once per controller. A
    // controller left over from an earlier test would skip that step and the row would check
    // nothing.
    dropDeveloperWindowController();
    auto& defaults = Platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(kLogLevelKey);
    const LogLevel before = Logger::share().level();
    // A level that no row applies, so a level set by the opening can be told from one that was
    // left alone.
    Logger::share().setLevel(LogLevel::error);
    if (c.stored) defaults.setValue(key, *c.stored);
    else defaults.remove(key);
    QTest::keyClick(window->windowHandle(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_NE(shownWindow(QStringLiteral("DeveloperAlertWindow")), nullptr);
    DeveloperAlert& alert = DeveloperAlert::alert();
    if (c.applied) {
        EXPECT_EQ(Logger::share().level(), *c.applied);
        // The menu's entries are in the order of the enum, so a level's number doubles as its
        // index.
        EXPECT_EQ(alert.logLevelPopup()->currentText(), alert.logLevelPopup()->itemText(static_cast<int>(*c.applied)));
        EXPECT_EQ(defaults.integer(key), static_cast<int>(*c.applied));
    } else {
        EXPECT_EQ(Logger::share().level(), LogLevel::error);
        // An invalid number is left in the defaults as it was: 7 stays 7, neither clamped nor
        // replaced by a default.
        EXPECT_EQ(defaults.integer(key), *c.stored);
    }
    // Choosing a level stores it and applies it.
    alert.logLevelPopup()->setCurrentIndex(2);
    // The handler is called directly, so the outcome does not hang on whether a programmatic index
    // change triggers it.
    alert.logLevelChanged();
    EXPECT_EQ(defaults.integer(key), 2);
    EXPECT_EQ(Logger::share().level(), LogLevel::warning);
    // The logger outlives this test, so its earlier level is put back for the tests that follow.
    Logger::share().setLevel(before);
}

// The names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, OpeningTheDeveloperWindow,
                         ::testing::Values(StoredLevelCase{"absent_is_verbose", std::nullopt, LogLevel::verbose},
                                           StoredLevelCase{"stored_warning", 2, LogLevel::warning},
                                           StoredLevelCase{"out_of_range", 7, std::nullopt}),
                         [](const ::testing::TestParamInfo<StoredLevelCase>& info) { return std::string(info.param.name); });

TEST_F(DeveloperTest, ClearCacheWipesAtOnce) {
    openMain();
    signIn(QStringLiteral("Mia"));
    auto& defaults = Platform::UserDefaults::standard();
    defaults.setValue(QStringLiteral("global.region"), QStringLiteral("86"));
    QTest::keyClick(window->windowHandle(), Qt::Key_1, Qt::ControlModifier);
    DeveloperAlert& alert = DeveloperAlert::alert();
    ASSERT_TRUE(alert.isVisible());
    click(alert.clearCacheButton());
    EXPECT_EQ(visibleAlert(), nullptr) << "nothing is asked";
    // The wipe takes unrelated settings too, such as the region stored above, and the sign-in goes
    // with it.
    EXPECT_TRUE(defaults.allKeys().isEmpty());
    EXPECT_FALSE(User::isLogin());
}

TEST_F(DeveloperTest, RawReportsGoOutOnlyWithValidBytes) {
    startDelegate();
    auto kivo = sim.plugKivo480(QStringLiteral("K480-dev"));
    // Gives the simulated dongle time to connect; without a connected one there would be nothing
    // to send to.
    advance(3);
    ASSERT_FALSE(DongleManager::shared().getConnectedDongles().empty());
    presentDeveloperAlertAsWindow();
    DeveloperAlert& alert = DeveloperAlert::alert();
    // The field is decimal: 18 is 0x12, the report id that commands to the dongle carry.
    EXPECT_EQ(alert.reportTextField()->text(), QStringLiteral("18"));
    struct Case {
        const char* bytes;
        const char* report;
        bool sent;
    };
    // A report text that is no number is report 0.
    const Case cases[] = {{"5A A5 01", "18", true}, {"5AA", "18", false}, {"5G", "18", false}, {"5A A5 01", "abc", true},
                          {"5A A5 01", "", true}, {"5A A5 01", "3", true}, {"5A A5 01", "+20", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " / " + c.report);
        // Remembers how many reports were written so far, so the search below covers just those
        // that follow this click and not the bytes of an earlier row.
        const auto before = kivo->writtenReports().size();
        alert.textField()->setText(QString::fromLatin1(c.bytes));
        alert.reportTextField()->setText(QString::fromLatin1(c.report));
        click(alert.sendButton());
        advance(0.1);
        const auto written = kivo->writtenReports().mid(before);
        if (c.sent) {
            // Looks for the bytes anywhere in any new report, which leaves room for the framing
            // around them and for other traffic in the same moment.
            EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const QByteArray& r) { return r.contains(QByteArray::fromHex("5AA501")); }));
            EXPECT_TRUE(alert.messageLabel()->text().startsWith(QStringLiteral("Sent")));
        } else {
            EXPECT_FALSE(std::any_of(written.begin(), written.end(), [](const QByteArray& r) { return r.contains(QByteArray::fromHex("5AA501")); }));
            // A refused input must still be explained: the label shows some text, but not one that
            // claims a sending.
            EXPECT_FALSE(alert.messageLabel()->text().isEmpty());
            EXPECT_FALSE(alert.messageLabel()->text().startsWith(QStringLiteral("Sent")));
        }
    }
}

// ---- loop-test recorder ----

struct LineCase {
    double seconds;
    const char* tail;
};

TEST(UpdateDebugManager, CycleLinesCountLinesAndTruncateTheDuration) {
    auto& recorder = UpdateDebugManager::share();
    // The recorder is a singleton, so results and counts from another test have to be cleared
    // before the numbering can start at 1.
    resetLoopTestRecorder();
    recorder.start();
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:05"), Qt::ISODate);
    // Fractions of a second are cut, not rounded: 125.7 s is 2m5s and 59.9 s stays 0m59s. Minutes
    // are not carried into hours, so 3600 s reads 60m0s.
    const LineCase cases[] = {{125.7, "  Time: 2m5s"}, {59.9, "  Time: 0m59s"}, {0, "  Time: 0m0s"}, {3600, "  Time: 60m0s"}};
    int n = 0;
    for (const LineCase& c : cases) {
        recorder.addResult(true, start, start.addMSecs(static_cast<qint64>(c.seconds * 1000)));
        ++n;
        EXPECT_TRUE(recorder.resultList.back().endsWith(QString::fromLatin1(c.tail))) << recorder.resultList.back().toStdString();
        EXPECT_TRUE(recorder.resultList.back().startsWith(QStringLiteral("succ %1: 10:00:05 ~ ").arg(n)));
    }
    // 10:00:05 plus 125.7 s is 10:02:10.7, and the end time loses its fraction as well.
    EXPECT_EQ(recorder.resultList[0], QStringLiteral("succ 1: 10:00:05 ~ 10:02:10  Time: 2m5s"));
    resetLoopTestRecorder();
}

TEST(UpdateDebugManager, ASeriesEndsWithItsClosingLineAndSwitchesTheTestOff) {
    auto& recorder = UpdateDebugManager::share();
    resetLoopTestRecorder();
    int switched = 0;
    // Counts the calls of the change callback: one for switching the test on, and one more when
    // stop() switches it off.
    recorder.startTesttingChange = [&switched] { ++switched; };
    recorder.controlTextDidChange(QStringLiteral("3"));
    recorder.controlTextDidChange(QStringLiteral("abc"));  // ignored
    recorder.controlTextDidChange(QString());              // ignored
    recorder.setIsStartTestting(true);
    // Opens the series with its first cycle, so updateCount is 1 before any result has been added.
    recorder.start();
    EXPECT_EQ(recorder.totalCount, 3);
    EXPECT_EQ(recorder.updateCount, 1);
    const QDateTime t = QDateTime::currentDateTime();
    recorder.addResult(true, t, t.addSecs(10));
    recorder.addResult(false, t, t.addSecs(20));
    // Ends the series after two of the three cycles; the closing line is added whether or not the
    // count was reached.
    recorder.stop();
    ASSERT_EQ(recorder.resultList.size(), 3);
    EXPECT_TRUE(recorder.resultList[1].startsWith(QStringLiteral("fail 2: ")));
    EXPECT_EQ(recorder.resultList[2], QStringLiteral("succ本轮测试已结束"));
    EXPECT_FALSE(recorder.isStartTestting());
    EXPECT_EQ(switched, 2);
    // The first four characters, succ or fail, are a marker for the row's colour and are cut from
    // the shown text: "succ 1: ..." is shown as " 1: ...". The closing line carries the marker
    // too.
    EXPECT_EQ(UpdateDebugManager::rowText(recorder.resultList[2]), QStringLiteral("本轮测试已结束"));
    EXPECT_TRUE(UpdateDebugManager::rowFailed(recorder.resultList[1]));
    EXPECT_EQ(UpdateDebugManager::rowText(recorder.resultList[0]).left(3), QStringLiteral(" 1:"));
    resetLoopTestRecorder();
}

TEST(UpdateDebugManager, OnlyAWholeDecimalCountIsTaken) {
    struct Case {
        const char* text;
        qint64 count;  // the series' count after typing the text over a count of 10
    };
    // The count is a 64-bit integer: what does not fit in one is no count.
    const Case cases[] = {
        {"3", 3},   {"+4", 4},   {"-2", -2},  {"0", 0},     {"007", 7},
        {" 5", 10}, {"5 ", 10},  {"5\n", 10}, {"\t5", 10},  {"5a", 10},
        {"0x5", 10}, {"5.0", 10}, {"", 10},   {"+", 10},    {"99999999999", 99999999999LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 10},
        {"99999999999999999999", 10},
    };
    auto& recorder = UpdateDebugManager::share();
    for (const auto& c : cases) {
        // Brings the count back to 10, so a refused text shows up as 10 and not as the number of
        // the row before.
        resetLoopTestRecorder();
        recorder.controlTextDidChange(QString::fromUtf8(c.text));
        // totalCount is read once start() has run, because it belongs to the series and not to the
        // text field.
        recorder.start();
        EXPECT_EQ(recorder.totalCount, c.count) << '"' << c.text << '"';
    }
    resetLoopTestRecorder();
}

TEST_F(DeveloperTest, TheLoopTestIsActiveOnlyInLoopModesWhileSwitchedOn) {
    startDelegate();
    auto& recorder = UpdateDebugManager::share();
    auto& defaults = Platform::UserDefaults::standard();
    for (int mode : {0, 1, 2, 3}) {
        defaults.setValue(QString::fromLatin1(kUpdateDebugKey), mode);
        // Switched off first, because the switch keeps its value from the previous round; off must
        // win in each mode, including 2 and 3.
        recorder.setIsStartTestting(false);
        EXPECT_FALSE(recorder.isTestLoopUpdate());
        recorder.setIsStartTestting(true);
        EXPECT_EQ(recorder.isTestLoopUpdate(), mode >= 2) << mode;
    }
    // The switch is shared, and left on it could make an update in a later test count as a loop
    // cycle.
    recorder.setIsStartTestting(false);
}

TEST_F(DeveloperTest, TheDeveloperWindowArmsTheLoopTestAndShowsItsResults) {
    startDelegate();
    Platform::UserDefaults::standard().setValue(QString::fromLatin1(kUpdateDebugKey), 0);
    presentDeveloperAlertAsWindow();
    DeveloperAlert& alert = DeveloperAlert::alert();
    // The controller may have loaded its view in an earlier test with another mode, so the stored
    // one is read again explicitly.
    alert.loadUpdateDebug();
    EXPECT_FALSE(alert.updateTestView()->isVisible());
    alert.updateDebugPopup()->setCurrentIndex(2);
    alert.updateDebugChanged();
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QString::fromLatin1(kUpdateDebugKey)), 2);
    EXPECT_TRUE(alert.updateTestView()->isVisible());
    // Filled in before the button is pressed, since arming the test disables the field.
    alert.updateTestCountField()->setText(QStringLiteral("2"));
    click(alert.updateStopBtn());
    EXPECT_EQ(alert.updateStopBtn()->text(), QStringLiteral("停止测试"));
    EXPECT_FALSE(alert.updateTestCountField()->isEnabled());
    EXPECT_TRUE(UpdateDebugManager::share().isTestLoopUpdate());

    auto& recorder = UpdateDebugManager::share();
    // The recorder is driven by hand from here on, so the window and the table can be checked
    // without running an update.
    recorder.start();
    const QDateTime t = QDateTime::currentDateTime();
    recorder.addResult(true, t, t.addSecs(125));
    QWidget* results = showUpdateDebugResultViewAsWindow();
    auto* table = results->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("本轮测试总次数：2"));
    // Added while the results window is already open: the table has to follow the recorder, not
    // just show what existed when it was built.
    recorder.addResult(false, t, t.addSecs(30));
    recorder.stop();
    // One good cycle, one failed cycle and the closing line. The failed row is red, and the
    // closing row is white because its marker is succ.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("本轮测试已结束"));
    EXPECT_EQ(table->item(2, 0)->foreground().color(), QColor(Qt::white));
    // The end of the series switches the test off and resets the button.
    EXPECT_EQ(alert.updateStopBtn()->text(), QStringLiteral("开启测试"));
    EXPECT_TRUE(alert.updateTestCountField()->isEnabled());
    screenshot(results, QStringLiteral("loop-test-results"));
}

TEST(PerformanceLog, LinesReadInWholeMegabytes) {
    // 157286400 is exactly 150 × 1048576, while 1048575 is one byte short of a megabyte and is cut
    // to 0.
    EXPECT_EQ(memoryUsageLine(157286400), QStringLiteral("【性能指标监测】Memory used: 150 MB"));
    EXPECT_EQ(memoryUsageLine(1048575), QStringLiteral("【性能指标监测】Memory used: 0 MB"));
    EXPECT_EQ(cpuUsageLine(12.5, 9), QStringLiteral("【性能指标监测】CPU Usage: 12.5%  Total thread count:9"));
}

// The CPU share is a single-precision sum, written in the shortest form that reads back as the same
// float, always with its decimal part.
TEST(PerformanceLog, CpuShareInItsShortestDecimalForm) {
    // 0.1f widened to double is about 0.10000000149, so formatting it as a double would show the
    // extra digits; it has to read 0.1 just as the double 0.1 does. Whole values keep their .0.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {0.1, "0.1"}, {0.1f, "0.1"}, {12.5, "12.5"}, {100.0, "100.0"}, {3.0, "3.0"}, {0.05, "0.05"}};
    for (const auto& [percent, shown] : cases) {
        EXPECT_EQ(cpuUsageLine(percent, 4), QStringLiteral("【性能指标监测】CPU Usage: %1%  Total thread count:4").arg(QLatin1String(shown)))
            << percent;
    }
}

} // namespace

namespace {

// A finished cycle of a running series leaves the next one waiting 5 s; the developer's stop
// must keep it from starting.
class LoopRepeatTest : public ShellFixture {
protected:
    // Connects a dongle, arms a series of three and completes its first cycle, leaving the repeat
    // timer pending. The checks are EXPECT because GoogleTest's ASSERT macros need a function
    // returning void; a null result tells the caller that the setup failed.
    std::shared_ptr<Dongle> armAndFinishOneCycle() {
        startDelegate();
        sim.plugKivo480(QStringLiteral("K480-loop"));
        advance(3);
        const auto dongles = DongleManager::shared().getConnectedDongles();
        EXPECT_FALSE(dongles.empty());
        if (dongles.empty()) return nullptr;
        backend.addFile(QStringLiteral("fw.bin"), QByteArray(4096, '\x5A'));
        Platform::UserDefaults::standard().setValue(QString::fromLatin1(kUpdateDebugKey), 2);
        presentDeveloperAlertAsWindow();
        DeveloperAlert& alert = DeveloperAlert::alert();
        alert.updateTestCountField()->setText(QStringLiteral("3"));
        // Pressed after the mode and the count are set and before the update starts, so that the
        // update opens a series.
        click(alert.updateStopBtn());
        EXPECT_TRUE(UpdateDebugManager::share().isTestLoopUpdate());
        TVOTAManager::shared().startUpdate(dongles.front(), backend.fileUrl(QStringLiteral("fw.bin")).toString(), false, true);
        EXPECT_TRUE(TVOTAManager::shared().isUpdating());
        EXPECT_EQ(UpdateDebugManager::share().totalCount, 3);
        // The cycle ends well; the recorder notes it and the next cycle waits.
        TVOTAManager::shared().otaFinish();
        EXPECT_EQ(UpdateDebugManager::share().resultList.size(), 1);
        // Between two cycles no update is running, although the series itself is still open.
        EXPECT_FALSE(TVOTAManager::shared().isUpdating());
        return dongles.front();
    }
};

TEST_F(LoopRepeatTest, WithoutAStopTheNextCycleStartsAfterFiveSeconds) {
    ASSERT_TRUE(armAndFinishOneCycle());
    // 4.9 s stays just under the 5 s wait and the next 0.2 s passes it, so the repeat is shown to
    // come neither early nor late.
    advance(4.9);
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    advance(0.2);
    EXPECT_TRUE(TVOTAManager::shared().isUpdating());
    // The repeat counts as the second cycle of the same series, not as the first of a new one.
    EXPECT_EQ(UpdateDebugManager::share().updateCount, 2);
}

TEST_F(LoopRepeatTest, StoppingTheTestCancelsThePendingRepeat) {
    ASSERT_TRUE(armAndFinishOneCycle());
    // Stops in the middle of the wait, when the repeat is already scheduled and has 3 s left.
    advance(2);
    click(DeveloperAlert::alert().updateStopBtn());
    EXPECT_EQ(DeveloperAlert::alert().updateStopBtn()->text(), QStringLiteral("开启测试"));
    // 2 s + 6 s is well past the 5 s mark, so a repeat that was still pending would have started
    // by now and raised the count to 2.
    advance(6);
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    EXPECT_EQ(UpdateDebugManager::share().updateCount, 1);
}

} // namespace
