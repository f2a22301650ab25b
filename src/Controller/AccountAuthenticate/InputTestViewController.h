#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;

// A developer screen that switches one text field between plain and secure entry, keeping its
// text. No code creates it.
class InputTestViewController : public QWidget {
    Q_OBJECT
public:
    explicit InputTestViewController(QWidget* parent = nullptr);

    QLineEdit* textField() const { return m_textField; }
    bool isSecureTextEntry() const { return m_isSecureTextEntry; }
    QPushButton* toggleModeButton() const { return m_toggleModeButton; }

    void toggleTextFieldMode();

private:
    void viewDidLoad();
    void setupTextField();
    void setupToggleButton();
    QLineEdit* m_textField = nullptr;
    bool m_isSecureTextEntry = false;
    QPushButton* m_toggleModeButton;
};
