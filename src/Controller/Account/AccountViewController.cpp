#include "Controller/Account/AccountViewController.h"

#include "Extensions/StringLocalizable.h"

#include <QLabel>
#include <QVBoxLayout>

AccountViewController::AccountViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountViewController"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(localizable(QStringLiteral("Account")), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

