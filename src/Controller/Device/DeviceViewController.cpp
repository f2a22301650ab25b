#include "Controller/Device/DeviceViewController.h"

#include "Extensions/StringLocalizable.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceViewController::DeviceViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceViewController"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(localizable(QStringLiteral("DeviceManager")), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

