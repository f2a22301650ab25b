#pragma once
#include "Components/Languageable.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QtTranslations;
namespace Platform {
class TrayHostWatcher;
}

// The application delegate: brings the process-wide services up in a fixed order, owns the tray
// item with its two-item menu, sends the process's output into this run's log file, removes old
// log folders and decides what closing the window and quitting do. Main thread only.
class AppDelegate : public QObject, public Languageable {
    Q_OBJECT
public:
    struct Options {
        // Off in tests: the test program's own output must stay on the terminal.
        bool redirectStandardStreams = true;
        // The run-log root; empty: Platform::Paths::logRoot().
        QString logRoot;
    };

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    AppDelegate() : AppDelegate(Options{}) {}
    ~AppDelegate() override;

    // The delegate of the running application, if one lives.
    static AppDelegate* shared();

    // Whether the desktop shows tray items; tests replace it. Without a tray a hidden window could
    // never be brought back, so closing the window then quits.
    static std::function<bool()>& systemTrayAvailable();

    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* statusMenu() const { return m_statusMenu; }
    QString logFilePath;

    // The start-up sequence, in order; each step's name is kept in startupSteps().
    void applicationDidFinishLaunching();
    const QStringList& startupSteps() const { return m_steps; }

    void setupStatusMenu();
    // Installs the tray item when "TARVO_quit" is at most 1 (and a tray exists), removes it otherwise.
    void updateStatusBar();
    // The tray menu's first item: shows, raises and activates the application's window.
    void showApp();
    // The tray menu's "Close": quits, whatever "TARVO_quit" holds.
    void killApp();
    void setupNetworkMonitor();
    void redirectNSlogToDocumentFolder();
    void checkAndDeleteOlddaysagoLog();
    // While a sheet is up in any window the main window cannot be minimised, and while one is up
    // on the main window itself it cannot be closed either; the last sheet's end gives the buttons
    // back. `sheetWindow`: the window the sheet is on.
    void windowWillBeginSheet(QWidget* sheetWindow);
    void windowDidEndSheet(QWidget* sheetWindow);
    // A small window-modal dialog with the product's name and version.
    void showCustomAboutPanel(QWidget* parent = nullptr);
    // A second start of the application asked this one to come to the front.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    // What the window's close button does: true when it must quit the application ("TARVO_quit"
    // above 1, or no tray item shown to come back from), false when it only hides the window.
    static bool closeQuitsApplication();
    // While the item is wanted but the desktop has no tray: what tells of a tray coming up later
    // (none otherwise).
    Platform::TrayHostWatcher* trayWatcher() const { return m_trayWatcher.get(); }

    // The tray menu follows the application's language.
    void languageChanged(const LanguageType& type) override;

signals:
    void quitRequested();

private:
    void titleStatusMenu();
    void watchForTray();
    void stopWatchingForTray();
    void trayMayHaveAppeared();

    Options m_options;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_statusMenu;
    QStringList m_steps;
    int m_sheetsOnMainWindow = 0;
    std::unique_ptr<Platform::TrayHostWatcher> m_trayWatcher;
    // Qt's own texts in the application's language while the application runs.
    std::unique_ptr<QtTranslations> m_qtTranslations;
};
