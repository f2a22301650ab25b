#pragma once
#include "Controller/Updates/AlertView/UpdateSheet.h"
#include "Platform/Scheduler.h"

#include <functional>
#include <optional>

class ActivityIndicator;
class PairingBlankView;
class ProgressView;
class QLabel;
class QPushButton;

// The self-update's sheet, one per run. Downloading face: title, tips, percentage, bar and "Cancel".
// Success face: "Download complete" and "Install Now" counting down from three seconds, after which
// it installs by itself. Closing runs the callback of the face it closes from.
class SoftwareUpdateProgressAlertView : public UpdateSheet {
    Q_OBJECT
public:
    explicit SoftwareUpdateProgressAlertView(QWidget* parent = nullptr);
    ~SoftwareUpdateProgressAlertView() override;

    std::function<void()> cancelCallback;
    std::function<void()> successCallback;

    // Progress in percent, clamped to 0...100; shown on the next turn of the main queue.
    void updateTips(const QString& text, float percent);
    void showSuccessState(std::function<void()> completion);
    // Closes the sheet and runs the callback of the current face.
    void dismiss() override;
    void confirmAction();
    // Closes the sheet without running a callback (the owner reports a failure itself).
    void dismissQuietly();

    bool isSuccess() const { return m_isSuccess; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* tipsLabel() const { return m_tipsLabel; }
    QLabel* progressLabel() const { return m_progressLabel; }
    ProgressView* progress() const { return m_progress; }
    QPushButton* confirmBtn() const { return m_confirmBtn; }
    PairingBlankView* succeedView() const { return m_succeedView; }

protected:
    void sheetWillAppear() override;

private:
    void tick();
    void stopTimer();
    void setButtonTitle(const QString& title);
    // The title followed by the seconds left, "Install Now(2s)".
    void setCountdownTitle(const QString& title, int seconds);

    QLabel* m_titleLabel;
    QLabel* m_tipsLabel;
    QLabel* m_progressLabel;
    ProgressView* m_progress;
    ActivityIndicator* m_errorIndicator;
    QPushButton* m_confirmBtn;
    PairingBlankView* m_succeedView;
    bool m_isSuccess = false;
    int m_countdown = 3;
    std::optional<Platform::Scheduler::TimerId> m_timer;
    // One number per presentation: a reset queued by an earlier closing leaves a newer download alone.
    quint64 m_presentation = 0;
};
