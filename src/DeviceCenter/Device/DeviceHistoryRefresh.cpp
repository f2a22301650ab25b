/*
 * Finishes a history refresh by comparing the received list with the stored one and telling the
 * completion whether they differ. The time is stamped before the comparison, so an unchanged list
 * also counts as updated.
 */
#include "DeviceCenter/Device/DeviceHistoryRefresh.h"

#include "Stability/Logger.h"

namespace {
void logAs(LogLevel level, const QString& text, int line) {
    Logger::handlerLog({text}, level, __FILE__, QStringLiteral("fetchDeviceHistoryPairedList(completion:)"), line);
}
} // namespace

HistoryPairDeviceList DeviceHistoryRefresh::stored(const DeviceProtocol& device) {
    // The qualified call bypasses virtual dispatch, so an override that reorders the list is not
    // used.
    return device.DeviceProtocol::deviceHistoryPairedList();
}

void DeviceHistoryRefresh::deliver(const std::shared_ptr<DeviceProtocol>& device, const HistoryPairDeviceList& received,
                                   const QString& label, const std::function<void(bool)>& completion) {
    // Checked first so that the description of the list is built only when it will be logged.
    if (Logger::isLogging(LogLevel::info))
        logAs(LogLevel::info, label + QStringLiteral("的历史列表：") + HistoryPairDevice::describe(received), __LINE__);
    if (device) device->setDeviceHistoryUpdatedTime(QDateTime::currentDateTime());
    // The setter stores lists sorted, so the received one must be sorted as well or a mere
    // difference in order would count as a change.
    const HistoryPairDeviceList sorted = sortHistoryPairedDevice(received);
    // Compared with the list as stored: a reader's own reordering (a headset's dongle first) is not a
    // change, or every refresh would report one.
    if (device && HistoryPairDevice::listsEqual(sorted, stored(*device))) {
        logAs(LogLevel::verbose, label + QStringLiteral("的历史列表匹配一样,无需修改"), __LINE__);
        if (completion) completion(false);
        return;
    }
    logAs(LogLevel::verbose, label + QStringLiteral("的历史列表不一样,刷新页面"), __LINE__);
    if (device) device->setDeviceHistoryPairedList(received);
    if (completion) completion(true);
}
