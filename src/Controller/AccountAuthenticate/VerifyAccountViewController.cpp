#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"

VerifyAccountViewController::VerifyAccountViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VerifyAccountViewController"));
    resize(400, 300);
}
