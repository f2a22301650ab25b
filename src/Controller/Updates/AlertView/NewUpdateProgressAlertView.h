#pragma once
#include "Controller/Updates/AlertView/UpdateProgressSheet.h"

class ActivityIndicator;

// Accompanies one firmware update of a dongle or a headset: the stage text, percentage, bar and a
// spinner while it runs; "Update completed" and "OK" on success. An error either closes the sheet
// and raises the standard alert (when the engine asks for it with "dismiss") or shows in place
// until the next progress report.
class NewUpdateProgressAlertView : public UpdateProgressSheet {
    Q_OBJECT
public:
    explicit NewUpdateProgressAlertView(QWidget* parent = nullptr);

    void makeItError(bool error);
    bool isShowingError() const;

    QLabel* errorImageView() const { return m_errorImageView; }
    QLabel* errorMsgLabel() const { return m_errorMsgLabel; }
    ActivityIndicator* errorIndicator() const { return m_errorIndicator; }
    QLabel* errorUnderlineLabel() const { return m_errorUnderlineLabel; }
    QPushButton* leftOperationButton() const { return m_leftOperationButton; }

protected:
    void resetFaces() override;
    void showProgressTips(const QString& tips) override;
    void enterSuccess() override;
    void handleError(const QString& title, const QString& tips, bool dismissRequested) override;
    void leaveError() override { makeItError(false); }

private:
    // The least heights of the stage line and the error text; longer texts get more.
    static constexpr int kTipsHeight = 40;
    static constexpr int kErrorHeight = 52;
    QLabel* m_errorImageView;
    QLabel* m_errorMsgLabel;
    ActivityIndicator* m_errorIndicator;
    QLabel* m_errorUnderlineLabel;
    QPushButton* m_leftOperationButton;
};
