#pragma once
#include "Controller/Updates/AlertView/UpdateSheet.h"
#include "Platform/NotificationCenter.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PairingBlankView;
class ProgressView;
class QLabel;
class QPushButton;

// What the firmware and the language-pack progress sheets share: the stage line, the percentage and
// bar, the one button ("Cancel" while running, "OK" after success) with its cancel confirmation,
// the success line, and the three notifications of the running update. The sheet follows
// "UpdateProgressTips", "UpdateDone" and "UpdateError" while it is presented and stops listening
// when it closes. A confirmed cancel only runs `cancelCallback`: the engine decides. The cancel
// question, and the alert refusing a cancel while the device restarts, live only as long as the
// running update: when the update ends (success, an error that closes the sheet, the sheet closing)
// they close unanswered, and an answer can no longer reach the engine.
class UpdateProgressSheet : public UpdateSheet {
    Q_OBJECT
public:
    std::function<void()> cancelCallback;

    // The button: after success it closes the sheet; before, it asks whether to cancel.
    void cancelUpdateAction();
    void updateDone();
    void updateError(const QVariantMap& userInfo);
    void updateProgressTips(const QVariantMap& userInfo);

    // The bar's share for a progress text: the whole text read as one C-locale number, clamped to
    // 0...100 and divided by 100; 0 for anything else.
    static double progressFraction(const QString& text);
    // The percentage shown for a progress text: the number clamped to 0...100, or the text as sent.
    static QString progressText(const QString& text);

    bool isSucceeded() const;
    bool isListening() const { return !m_tokens.empty(); }
    // The open cancel question, if any.
    QWidget* cancelQuestion() const;
    // The alert over the sheet that refuses a cancel ("Restarting, please do not cancel"), with its
    // one button; it closes when the update ends.
    void showRestartingAlert(const QString& tips, const QString& ok);
    QWidget* restartingAlert() const;
    // That alert over any screen (no icon, no title, `ok` its only button).
    static QDialog* presentRestartingAlert(QWidget* over, const QString& tips, const QString& ok);
    QLabel* tipsLabel() const { return m_tipsLabel; }
    QLabel* progressLabel() const { return m_progressLabel; }
    ProgressView* progress() const { return m_progress; }
    QPushButton* confirmBtn() const { return m_confirmBtn; }
    PairingBlankView* succeedView() const { return m_succeedView; }

protected:
    UpdateProgressSheet(const QString& successText, QWidget* parent);
    void sheetWillAppear() override;
    void sheetDidAppear() override;
    void sheetDidDisappear() override;
    // The differences of the two sheets.
    virtual void resetFaces() = 0;
    virtual void showProgressTips(const QString& tips) = 0;
    virtual void enterSuccess() = 0;
    virtual void handleError(const QString& title, const QString& tips, bool dismissRequested) = 0;
    virtual void leaveError() {}
    void showErrorAlert(const QString& title, const QString& tips);

    QLabel* m_tipsLabel;
    QLabel* m_progressLabel;
    ProgressView* m_progress;
    QPushButton* m_confirmBtn;
    PairingBlankView* m_succeedView = nullptr;

private:
    // Where the keyboard goes back when the sheet ends. The sheet outlasts what it was opened over:
    // the device page it came from closes when the device restarts, and the device's tile goes
    // with it. So the way back is kept as it was when the sheet came up: the control the keyboard
    // was on, then for each popup under it the control that popup was opened from, and for the
    // last, the places holding it and where it stood among their Tab stops.
    struct KeyboardReturn {
        std::vector<QPointer<QWidget>> controls;
        std::vector<std::pair<QPointer<QWidget>, qsizetype>> holders;
        QPointer<QWidget> window;
        bool byKeyboard = false;
        // The update finished: the sheet ended by what it did, and the keyboard lands nearest the
        // control it came from where Return and Space start nothing.
        bool done = false;
    };
    void rememberKeyboardReturn();
    static void giveKeyboardBack(const KeyboardReturn& back);
    void startListening();
    void stopListening();
    // Closes the cancel question and the restarting alert, unanswered.
    void closeCancelQuestion();
    QString m_successText;
    std::vector<Platform::NotificationCenter::Token> m_tokens;
    QPointer<QDialog> m_cancelQuestion;
    QPointer<QDialog> m_restartingAlert;
    KeyboardReturn m_keyboardReturn;
    // A progress update deferred to the next turn, dropped when the sheet moved on meanwhile.
    quint64 m_progressGeneration = 0;
};
