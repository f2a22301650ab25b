#include "Components/NetworkMonitor.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "Manager/TVOTAManager.h"
#include "Platform/Paths.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo Studio"));
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));

    // The run log first, so that everything after it lands in this run's file; then the clean-up,
    // which never sees this run's folder as old.
    const QString logRoot = Platform::Paths::logRoot();
    const QDateTime startTime = QDateTime::currentDateTime();
    RunLog::start(logRoot, startTime);
    RunLog::deleteOldEntries(logRoot, startTime);

    NetworkMonitor::shared().startMonitoring();

    // The dongle models must be known before discovery makes the first dongle; the update
    // orchestrator takes the firmware traffic the dongles receive.
    registerDongleModels();
    TVOTAManager::shared();
    DongleManager::shared();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvo Studio"));
    window.resize(960, 640);
    auto* label = new QLabel(QStringLiteral("Tarvo Studio"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.show();
    Logger::info(QStringLiteral("Tarvo Studio started"));
    const int status = app.exec();
    Logger::flush();
    return status;
}
