#pragma once
#include "Config/Config.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline const char* const kLogLevelKey = "com.Tarvo.macOS.log.level";
inline const char* const kUpdateDebugKey = "com.Tarvo.macOS.update.debug";

// The developer window of debug and test builds: the logger's level, the firmware-update debug mode,
// the loop test, wiping the stored settings, the log viewer, the loop-test results and a raw HID
// report to the first dongle. One controller for the run, shown in a new window at every opening.
class DeveloperAlert : public QWidget {
    Q_OBJECT
public:
    // Start-up: the shortcuts in debug and test builds, the developer keys removed in release and
    // pre-release builds, the loop-test recorder joined to the update engine and the performance
    // log in every build. Once per process.
    static void loadApplicationConfigByMode();
    // The build-dependent part: shortcuts for debug and test builds, the developer keys removed for
    // release and pre-release builds.
    static void applyBuildConfiguration(ReleaseMode mode, SERVER_TYPE server);
    static bool toolsAvailable(ReleaseMode mode) { return mode == ReleaseMode::debug || mode == ReleaseMode::test; }
    // True once the developer shortcuts are installed (debug and test builds).
    static bool shortcutsInstalled();
    // The shared controller, created on first use; it lives for the run.
    static DeveloperAlert& alert();

    QComboBox* logLevelPopup() const { return m_logLevelPopup; }
    QComboBox* updateDebugPopup() const { return m_updateDebugPopup; }
    QPushButton* closeButton() const { return m_closeButton; }
    QWidget* updateTestView() const { return m_updateTestView; }
    QLineEdit* updateTestCountField() const { return m_updateTestCountField; }
    QPushButton* updateStopBtn() const { return m_updateStopBtn; }
    QLineEdit* textField() const { return m_textField; }
    QLineEdit* reportTextField() const { return m_reportTextField; }
    QPushButton* clearCacheButton() const { return m_clearCacheButton; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* logButton() const { return m_logButton; }
    QPushButton* resultButton() const { return m_resultButton; }
    // The last refusal or confirmation shown to the developer.
    QLabel* messageLabel() const { return m_messageLabel; }

    void logLevelChanged();
    void updateDebugChanged();
    void closeWindow();
    // Empties the device cache and removes every stored value and the sign-in.
    void clearCache();
    void updateStopTest();
    void updateUpdateUI();
    void loadLogLevel();
    void loadUpdateDebug();
    void sendData();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DeveloperAlert();
    static QPointer<DeveloperAlert>& sharedAlert();
    void setupUI();
    void showMessage(const QString& text, bool error);

    QComboBox* m_logLevelPopup;
    QComboBox* m_updateDebugPopup;
    QPushButton* m_closeButton;
    QWidget* m_updateTestView;
    QLineEdit* m_updateTestCountField;
    QPushButton* m_updateStopBtn;
    QLineEdit* m_textField;
    QLineEdit* m_reportTextField;
    QPushButton* m_clearCacheButton;
    QPushButton* m_sendButton;
    QPushButton* m_logButton;
    QPushButton* m_resultButton;
    QLabel* m_messageLabel;
};

// Opens another window around the shared controller ("Developer Alert", 500 x 200, not resizable),
// centred on the screen.
QWidget* presentDeveloperAlertAsWindow();

// The performance lines written every 60 s.
QString memoryUsageLine(qint64 residentBytes);
QString cpuUsageLine(double percent, int threads);
