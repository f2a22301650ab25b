/*
 * Keeps one process-wide receiver pointer under a mutex and forwards update data to it, or logs
 * the bytes in hex when none is set.
 */
#include "DeviceCenter/TarvoProtocol/OtaDataSink.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "Stability/Logger.h"

#include <mutex>

namespace {
std::mutex g_mutex;
OtaDataSink* g_sink = nullptr;
} // namespace

OtaDataSink* OtaDataSink::shared() {
    std::lock_guard lock(g_mutex);
    return g_sink;
}

void OtaDataSink::setShared(OtaDataSink* sink) {
    std::lock_guard lock(g_mutex);
    g_sink = sink;
}

void OtaDataSink::deliverData(const QByteArray& data) {
    std::unique_lock lock(g_mutex);
    if (OtaDataSink* sink = g_sink) {
        // Released before the call, so the receiver can use shared() or setShared() from its
        // callback; std::mutex is not recursive and locking it again would deadlock.
        lock.unlock();
        sink->didReceiveData(data);
        return;
    }
    lock.unlock();
    Logger::warning(QStringLiteral("【OTA】no update receiver, GAIA data dropped: ") + DataExtension::hexString(data));
}

void OtaDataSink::deliverDfuData(const QByteArray& data) {
    std::unique_lock lock(g_mutex);
    if (OtaDataSink* sink = g_sink) {
        lock.unlock();
        sink->didReceiveDfuData(data);
        return;
    }
    lock.unlock();
    Logger::warning(QStringLiteral("【OTA】no update receiver, DFU data dropped: ") + DataExtension::hexString(data));
}
