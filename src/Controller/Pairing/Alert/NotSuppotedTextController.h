#pragma once
#include "Controller/Pairing/Alert/CallErrorType.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The one-button sheet that says why a pairing action did not happen: refused during a call, or a
// connection that failed. The message is chosen when the sheet is built (`errorType` before it shows).
class NotSuppotedTextController : public QDialog {
    Q_OBJECT
public:
    explicit NotSuppotedTextController(QWidget* parent = nullptr);

    CallErrorType errorType() const { return m_errorType; }
    void setErrorType(CallErrorType type) { m_errorType = type; }

    QLabel* img() const { return m_img; }
    QLabel* mainTitleLabel() const { return m_mainTitleLabel; }
    QLabel* titleContent() const { return m_titleContent; }
    QPushButton* okBtn() const { return m_okBtn; }
    // Distance of the message below the sign, as laid out.
    int contentTop() const { return m_contentTop; }

    void dismissSelf();
    // Built as it is first shown, before the window shows it.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initSubviews();
    CallErrorType m_errorType = CallErrorType::callFailed;
    bool m_built = false;
    int m_contentTop = 12;
    QLabel* m_img = nullptr;
    QLabel* m_mainTitleLabel = nullptr;
    QLabel* m_titleContent = nullptr;
    QPushButton* m_okBtn = nullptr;
};
