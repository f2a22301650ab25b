#pragma once
#include "Components/Languageable.h"

#include <QWidget>

class LoadingButton;
class QLabel;
class QPushButton;

// The offline banner: a small dark-red box with a message, a "Try Again" button that shows a spinner
// for 2 seconds (no request is made) and a close button. Its texts follow the application's language,
// whatever screen it lies on.
class NetworkErrorView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit NetworkErrorView(QWidget* parent = nullptr);
    LoadingButton* tryButton() const { return m_tryButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* messageLabel() const { return m_messageLabel; }

    void tryButtonTapped();
    void closeButtonTapped();
    QSize sizeHint() const override;
    void languageChanged(const LanguageType& type) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void awakeFromNib();
    QLabel* m_messageLabel;
    LoadingButton* m_tryButton;
    QPushButton* m_closeButton;
};
