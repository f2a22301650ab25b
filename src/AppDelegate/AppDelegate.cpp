#include "AppDelegate/AppDelegate.h"

#include "AppDelegate/DarkAppearance.h"
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "AppStyle/NSFont.h"
#include "Components/NetworkMonitor.h"
#include "Components/NotificationManager.h"
#include "Components/QtTranslations.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Updates/UpdateScreens.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Manager/FirmwareDownloader.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/TrayHostWatcher.h"
#include "Platform/UserDefaults.h"
#include "Stability/ConsoleLog.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "common/GlobalVar.h"
#include "common/View/WindowButtons.h"
#include "common/ViewController/WindowSheet.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/Typography.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <any>
#include <utility>

namespace {
AppDelegate* g_shared = nullptr;
const QString kQuitKey = QStringLiteral("TARVO_quit");
} // namespace

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    g_shared = this;
    addLanguageChangeHandler(this);
}

AppDelegate::~AppDelegate() {
    m_trayWatcher.reset();
    if (m_statusItem) delete m_statusItem.data();
    if (m_statusMenu) delete m_statusMenu.data();
    if (g_shared == this) g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() { return g_shared; }

std::function<bool()>& AppDelegate::systemTrayAvailable() {
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

void AppDelegate::applicationDidFinishLaunching() {
    auto& defaults = Platform::UserDefaults::standard();
    m_steps.clear();
    // 1-2: a first start (or the first after a sign-out) keeps running in the tray.
    if (defaults.integer(kQuitKey) == 0) defaults.setValue(kQuitKey, 1);
    defaults.setValue(QStringLiteral("showAlert"), false);
    m_steps << QStringLiteral("defaults");
    // 3
    DarkAppearance::apply();
    // Qt's own texts (file chooser, context menus) speak the application's language. Before the
    // first run has chosen one, the language the first reading will decide on; nothing is stored here.
    const bool chosen = defaults.contains(QStringLiteral("langeuageKey"));
    m_qtTranslations = std::make_unique<QtTranslations>(
        chosen ? LanguageType::currentLanguage() : LanguageType::matchPreferredLanguage(LanguageType::systemPreferredLanguage()));
    m_steps << QStringLiteral("appearance");
    // 4
    setupNetworkMonitor();
    m_steps << QStringLiteral("network");
    // 5: start-up does not wait for the answer.
    NotificationManager::shared().requestAuthorization([](bool granted) {
        if (granted) {
            NotificationManager::shared().setNotificationDelegate();
        } else {
            TARVO_CONSOLE_LOG(QStringLiteral("Notification permission denied."));
        }
    });
    m_steps << QStringLiteral("notifications");
    // 6
    updateStatusBar();
    m_steps << QStringLiteral("statusBar");
    // 7: from here on the process's own output lands in this run's file.
    redirectNSlogToDocumentFolder();
    m_steps << QStringLiteral("runLog");
    // Resend count-downs of earlier versions, kept under a digest of the account, go.
    CountdownService::removeAccountKeyedEntries();
    // 8
    GlobalVar::shareInstance();
    m_steps << QStringLiteral("region");
    // 9: the dongle models must be known before discovery makes the first dongle; the update
    // orchestrator takes the firmware traffic the dongles receive.
    registerDongleModels();
    // The screens that the device side and the sign-in forms open by themselves.
    UpdateScreens::install();
    Dongle::setSppErrorAlertPresenter([] { ConnectSppErrorAlert::present(TAHelper::getCurrentVC()); });
    UserAuthentication::regionChooser() = [](QWidget* presenter, std::function<void()> confirm) {
        LaunchViewController::presentRegionChooser(presenter, std::move(confirm));
    };
    TVOTAManager::shared();
    DongleManager::shared();
    m_steps << QStringLiteral("dongles");
    // 10
    DeveloperAlert::loadApplicationConfigByMode();
    m_steps << QStringLiteral("developer");
    // 11: the current run's folder was made just now and is never old.
    checkAndDeleteOlddaysagoLog();
    // Downloads an earlier run was ended in (an exit from inside, a crash, a kill) leave their files.
    FirmwareDownloader::removeLeftovers(Platform::Paths::cacheDir());
    m_steps << QStringLiteral("logCleanup");
    // 13: the sheets of every window.
    auto& center = Platform::NotificationCenter::defaultCenter();
    const auto sheetWindow = [](const Platform::Notification& notification) -> QWidget* {
        const auto* window = std::any_cast<QPointer<QWidget>>(&notification.object);
        return window ? window->data() : nullptr;
    };
    center.addObserver(QLatin1String(WindowSheet::kWillBeginSheet), this,
                       [this, sheetWindow](const Platform::Notification& n) { windowWillBeginSheet(sheetWindow(n)); });
    center.addObserver(QLatin1String(WindowSheet::kDidEndSheet), this,
                       [this, sheetWindow](const Platform::Notification& n) { windowDidEndSheet(sheetWindow(n)); });
    // 12, 14, 15: no crash-report or analytics service is used; the About dialog is on the Help page.
    // Paste needs nothing installed: the field with the keyboard takes Ctrl+V itself (Qt's line and
    // text edits claim the platform's paste keys before any shortcut sees them), and pressed on a
    // control that cannot paste it goes by unused, as the application binds Ctrl+V to nothing.
    Logger::info(QStringLiteral("Tarvo Studio started"));
}

void AppDelegate::windowWillBeginSheet(QWidget* sheetWindow) {
    QWidget* main = TAWindowController::shared();
    if (!main) return;
    WindowButtons::setMinimiseEnabled(main, false);
    // A sheet on the main window itself keeps it from closing: its close button goes too.
    if (sheetWindow == main) {
        ++m_sheetsOnMainWindow;
        WindowButtons::setCloseEnabled(main, false);
    }
}

void AppDelegate::windowDidEndSheet(QWidget* sheetWindow) {
    QWidget* main = TAWindowController::shared();
    if (!main) return;
    // A sheet that ends while another is still up leaves the buttons off.
    if (sheetWindow == main && m_sheetsOnMainWindow > 0) --m_sheetsOnMainWindow;
    if (WindowSheet::shownCount() == 0) {
        m_sheetsOnMainWindow = 0;
        WindowButtons::setMinimiseEnabled(main, true);
    }
    if (m_sheetsOnMainWindow == 0) WindowButtons::setCloseEnabled(main, true);
}

void AppDelegate::setupStatusMenu() {
    // A new item replaces the old one, so toggling never leaves two items in the tray.
    if (m_statusItem) delete m_statusItem.data();
    if (m_statusMenu) delete m_statusMenu.data();
    m_statusMenu = new QMenu();
    QAction* show = m_statusMenu->addAction(QString());
    connect(show, &QAction::triggered, this, [this] { showApp(); });
    QAction* close = m_statusMenu->addAction(QString());
    connect(close, &QAction::triggered, this, [this] { killApp(); });
    m_statusItem = new QSystemTrayIcon(QIcon(ImageAssets::image(QStringLiteral("menubar"), QSize(22, 22))), this);
    m_statusItem->setContextMenu(m_statusMenu);
    titleStatusMenu();
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) showApp();
    });
    if (systemTrayAvailable()()) m_statusItem->show();
}

void AppDelegate::titleStatusMenu() {
    if (!m_statusMenu || !m_statusItem) return;
    const QList<QAction*> actions = m_statusMenu->actions();
    if (actions.size() < 2) return;
    actions[0]->setText(localizable(QStringLiteral("Tarvo Studio")));
    actions[1]->setText(localizable(QStringLiteral("Close")));
    m_statusItem->setToolTip(localizable(QStringLiteral("Tarvo Studio")));
}

void AppDelegate::languageChanged(const LanguageType& type) {
    // Chinese, Japanese and Korean text already on screen takes the forms of the new language.
    NSFont::followLanguage(type);
    titleStatusMenu();
}

void AppDelegate::updateStatusBar() {
    if (UserStore::quit() <= 1 && systemTrayAvailable()()) {
        stopWatchingForTray();
        setupStatusMenu();
        return;
    }
    if (m_statusItem) delete m_statusItem.data();
    if (m_statusMenu) delete m_statusMenu.data();
    // A tray that comes up later (its panel started after the application) gets the item then.
    if (UserStore::quit() <= 1) watchForTray();
    else stopWatchingForTray();
}

void AppDelegate::watchForTray() {
    // The desktop tells when a tray comes up (its panel started after the application); nothing
    // is looked for in between.
    if (m_trayWatcher) return;
    m_trayWatcher = std::make_unique<Platform::TrayHostWatcher>();
    connect(m_trayWatcher.get(), &Platform::TrayHostWatcher::trayMayHaveAppeared, this, &AppDelegate::trayMayHaveAppeared);
}

void AppDelegate::stopWatchingForTray() {
    // It may be the one whose announcement is being delivered: it goes once that is done.
    if (m_trayWatcher) m_trayWatcher.release()->deleteLater();
}

void AppDelegate::trayMayHaveAppeared() {
    if (UserStore::quit() > 1 || m_statusItem) {
        stopWatchingForTray();
        return;
    }
    // Not every announcement brings a tray this application can show its item in: it keeps
    // listening until one does.
    if (!systemTrayAvailable()()) return;
    stopWatchingForTray();
    setupStatusMenu();
}

void AppDelegate::showApp() {
    QWidget* window = TAWindowController::currentWindow();
    if (!window) {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (w->isWindow() && !qobject_cast<QMenu*>(w)) {
                window = w;
                break;
            }
        }
    }
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::killApp() {
    emit quitRequested();
    terminateTarvoStudio();
}

void AppDelegate::setupNetworkMonitor() { NetworkMonitor::shared().startMonitoring(); }

void AppDelegate::redirectNSlogToDocumentFolder() {
    const QString root = m_options.logRoot.isEmpty() ? Platform::Paths::logRoot() : m_options.logRoot;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_options.redirectStandardStreams) {
        logFilePath = RunLog::start(root, now).value_or(QString());
        return;
    }
    // The same file, without taking over the process's own output.
    const QString dayFolder = root + QLatin1Char('/') + RunLog::dayFolderName(now);
    QDir().mkpath(dayFolder);
    for (int sequence = 1; sequence < 1000; ++sequence) {
        const QString path = dayFolder + QLatin1Char('/') + RunLog::fileName(now, sequence);
        if (QFile::exists(path)) continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            logFilePath = path;
            Logger::setLogFilePath(path);
        }
        break;
    }
}

void AppDelegate::checkAndDeleteOlddaysagoLog() {
    const QString root = m_options.logRoot.isEmpty() ? Platform::Paths::logRoot() : m_options.logRoot;
    RunLog::deleteOldEntries(root, QDateTime::currentDateTime());
}

void AppDelegate::showCustomAboutPanel(QWidget* parent) {
    auto* dialog = new QDialog(parent ? parent->window() : TAWindowController::currentWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("AboutPanel"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(localizable(QStringLiteral("About Tarvo Studio")));
    auto* layout = new QVBoxLayout(dialog);
    // The application's own icon, as the desktop entry and the window show it.
    auto* logo = new QLabel(dialog);
    logo->setObjectName(QStringLiteral("aboutIcon"));
    logo->setPixmap(ImageAssets::image(QStringLiteral("appIcon"), QSize(64, 64)));
    logo->setAlignment(Qt::AlignCenter);
    // The name below it says what the icon shows.
    ViewAccessibility::setDecorative(logo);
    // The product's name is never translated.
    auto* name = new QLabel(QStringLiteral("Tarvo Studio"), dialog);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(captioned(localizable(QStringLiteral("Version")), QCoreApplication::applicationVersion()), dialog);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(localizable(QStringLiteral("OK")), dialog);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    dialog->setFixedSize(260, 200);
    dialog->show();
}

bool AppDelegate::applicationShouldHandleReopen() {
    showApp();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    TARVO_CONSOLE_LOG(QStringLiteral("应用程序即将关闭,需要关闭两个通道。"));
}

bool AppDelegate::closeQuitsApplication() {
    if (UserStore::quit() > 1 || !systemTrayAvailable()()) return true;
    AppDelegate* app = shared();
    if (!app) return false;
    // The window hides only behind a tray item that is shown, so it can be brought back: a tray
    // that came up since the last look, or the choice that came back with a sign-out, gets its
    // item now.
    if (!app->m_statusItem) {
        app->stopWatchingForTray();
        app->setupStatusMenu();
    }
    return !app->m_statusItem->isVisible();
}
