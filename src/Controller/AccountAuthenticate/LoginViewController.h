#pragma once
#include <QWidget>
#include <functional>

// The password sign-in screen, shown as a popup over the main window.
class LoginViewController : public QWidget {
    Q_OBJECT
public:
    explicit LoginViewController(QWidget* parent = nullptr);

};
