#include "Stability/Logger.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo Studio"));
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvo Studio"));
    window.resize(960, 640);
    auto* label = new QLabel(QStringLiteral("Tarvo Studio"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.show();
    Logger::info(QStringLiteral("Tarvo Studio started"));
    return app.exec();
}
