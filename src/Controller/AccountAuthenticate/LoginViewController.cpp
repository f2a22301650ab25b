#include "Controller/AccountAuthenticate/LoginViewController.h"

LoginViewController::LoginViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginViewController"));
    resize(400, 300);
}
