#include "Controller/Pairing/NewPairingController.h"

#include "Extensions/StringLocalizable.h"

#include <QLabel>
#include <QVBoxLayout>

NewPairingController::NewPairingController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NewPairingController"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(localizable(QStringLiteral("Pairing")), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

