#pragma once
#include "AppDelegate/AppDelegate.h"
#include "AppDelegate/TarvoApplication.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/SimHidBackend.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

class TAWindowController;
class MainViewController;
class DeviceTile;
class SimDongle;
class SimHeadsetLink;

// The application's screens on simulated hardware, the local fake backend and the fake clock, with
// fresh stored settings and the English language for every test. The tray is present unless a test
// says otherwise.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The start-up sequence without taking over the test program's output.
    AppDelegate& startDelegate();
    // The window as the application shows it; `returning` skips the first-run choice.
    TAWindowController& openWindow(bool returning);
    // The main window of a returning user, after the logo.
    MainViewController& openMain();
    // How a test runs the whole application (`runTarvoStudio`): its own single-instance name, this
    // test's log folder, the test program's own output kept.
    StartupOptions runOptions(const QString& instance) const;
    void advance(double seconds) { SimHidBackend::advance(clock, Platform::seconds(seconds)); }
    // Clicks the widget's centre with the left button.
    static void click(QWidget* widget);
    // Windows currently shown whose object name is `name`.
    static int visibleWindows(const QString& name);
    // The visible standard alert, if one is up.
    static class CustomAlertViewController* visibleAlert();
    static void signIn(const QString& nickname);
    // A Kivo480 with a Dialon behind it, plugged in (`dialonDongle`, `dialonLink`); true once the
    // device side knows the headset.
    bool plugKivo480WithDialon();
    // Saves a screenshot under the build folder for review.
    static void screenshot(QWidget* widget, const QString& name);
    // A click delivered by the window system where the user points, in window coordinates: it
    // lands on whatever is under the pointer there.
    void clickAt(QPoint windowPoint);
    QPoint centreOf(const QWidget* widget) const;
    // Fake time in small steps with real time for the local backend's answers, until `done`.
    bool pump(const std::function<bool()>& done, double fakeLimit = 15);
    // `seconds` passing on the fake clock in the same steps, for what time alone brings about.
    void runClock(double seconds);
    // The backend offers every device a newer firmware (2.0.0), with these release notes when given.
    void offerFirmwareUpdate(const QString& updateDesc = {});
    // plugKivo480WithDialon(), then the Dialon's tile on the main window's devices page.
    DeviceTile* bringUpDialon(MainViewController& main);
    // With a beta offered to every device: bringUpDialon(), the Software Updates page, and the beta
    // code entry opened from the first row's "Beta" link by a click in the window; null when not shown.
    class UpdateBetaView* openBetaCodeEntry(MainViewController& main);

    FakeScheduler clock;
    SimHidBackend sim;
    FakeBackend backend;
    bool trayAvailable = true;
    // True: the application records printed output (its own, Qt's, the programs it starts) in the
    // run log, as a plain start does; the test keeps its own streams with KeptStandardStreams.
    bool recordPrintedOutput = false;
    QString logRoot;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<TAWindowController> window;
    std::shared_ptr<SimDongle> dialonDongle;
    std::shared_ptr<SimHeadsetLink> dialonLink;
};
