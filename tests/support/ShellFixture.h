#pragma once
#include "AppDelegate/AppDelegate.h"
#include "AppDelegate/TarvoApplication.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/SimHidBackend.h"

#include <QPointer>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class TAWindowController;
class MainViewController;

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
    // Saves a screenshot under the build folder for review.
    static void screenshot(QWidget* widget, const QString& name);

    FakeScheduler clock;
    SimHidBackend sim;
    FakeBackend backend;
    bool trayAvailable = true;
    QString logRoot;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<TAWindowController> window;
};
