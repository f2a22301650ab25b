#pragma once
#include "Components/Languageable.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The placeholder row of the registered-products box: signed out it invites sign-in, signed in it
// reads "None" once the list is known to be empty (before that, no text) and offers the register
// link. A click anywhere on the row does the same as its link would: register when signed in, sign
// in otherwise.
class RegisterNoCellView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit RegisterNoCellView(QWidget* parent = nullptr);

    QLabel* contentLabel = nullptr;
    QPushButton* registerButton = nullptr;
    std::function<void()> registerAction;
    std::function<void()> loginAction;

    static QString contentLabelText();
    static QString registerButtonTitle();
    bool isLogin() const { return m_isLogin; }
    void setIsLogin(bool isLogin);
    // Whether the backend has given the list: only then does an empty one read "None".
    void setListKnown(bool known);

    void registerButtonTapped();
    void contentLabelTapped();
    void languageChanged(const LanguageType& type) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshTexts();
    void refreshKeyboardStop();
    void showContent();
    bool m_isLogin = false;
    bool m_listKnown = true;
};
