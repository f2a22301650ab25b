#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// A panel saying that the account is locked for a while, with an "OK" button. No screen shows it;
// its count-down text is fixed.
class LockScreenView : public QWidget {
    Q_OBJECT
public:
    explicit LockScreenView(QWidget* parent = nullptr);

    QLabel* lockImage() const { return m_lockImage; }
    QLabel* lockLabel() const { return m_lockLabel; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    QLabel* tryAgainLabel() const { return m_tryAgainLabel; }
    QPushButton* okButton() const { return m_okButton; }
    // Run by "OK".
    std::function<void()> ensureAction;

    void okButtonTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void applyConstraints();
    QLabel* m_lockImage;
    QLabel* m_lockLabel;
    QLabel* m_countdownLabel;
    QLabel* m_tryAgainLabel;
    QPushButton* m_okButton;
};
