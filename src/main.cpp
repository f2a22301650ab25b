#include "AppDelegate/TarvoApplication.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return runTarvoStudio(app);
}
