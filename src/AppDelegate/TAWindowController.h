#pragma once
#include <QMainWindow>
#include <QPointer>
#include <functional>

class LaunchViewController;
class MainViewController;

// The window's content scenes: the launch screen first, then the main window.
enum class PageScene { launch, main };

// The application's one window. It opens on the launch screen; the launch screen asks
// switchController(main) for the main window, which then stays for the rest of the run.
class TAWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit TAWindowController(QWidget* parent = nullptr);
    ~TAWindowController() override;

    // The window of the running application, if one lives.
    static TAWindowController* shared();
    static QWidget* currentWindow();

    // Makes `scene` the window's content. The main window is made once: asking again (a second
    // tap at the end of the launch screen) changes nothing.
    static void switchController(PageScene scene);

    // What a window or a step of it does as it shows: once the event loop is back, unless the
    // keyboard is in `holder` already (or `holder` is no longer shown), the keyboard goes to the
    // control `first` names, with no ring until a key is used.
    static void keyboardToFirstControl(QWidget* holder, std::function<QWidget*()> first);

    LaunchViewController* launchViewController() const;
    MainViewController* mainViewController() const;
    PageScene scene() const { return m_scene; }

signals:
    // Each time the window becomes visible, once the window has shown what it holds (from the
    // event loop).
    void shown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMain();

    // On a later run the main window follows the logo: it is built, hidden, while the logo shows.
    QPointer<MainViewController> m_prepared;
    PageScene m_scene = PageScene::launch;
    QPointer<LaunchViewController> m_launch;
    QPointer<MainViewController> m_main;
};
