#include "Controller/Updates/UpdatesController.h"

#include "Extensions/StringLocalizable.h"
#include "Platform/Dispatch.h"

#include <QLabel>
#include <QVBoxLayout>

UpdatesController::UpdatesController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdatesController"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(localizable(QStringLiteral("Updates")), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

void UpdatesController::checkAllDeviceUpdate(std::function<void()> completion) {
    if (completion) Platform::Dispatch::main().async(std::move(completion));
}

void UpdatesController::reloadTable() {}
