/*
 * Keeps update answers, check outcomes and beta flags in a map keyed by weak pointers compared by
 * ownership, so holding an entry never keeps its device alive. Writers first purge entries whose
 * device has gone, then change the entry. Changes to the update answer or the failure state are
 * announced last, so listeners that read back see the new state.
 */
#include "DeviceCenter/Device/DeviceUpdateStorage.h"

#include "Platform/NotificationCenter.h"

DeviceUpdateStorage& DeviceUpdateStorage::shared() {
    // Allocated once and never deleted, so it stays usable while other statics are being
    // destroyed.
    static DeviceUpdateStorage* instance = new DeviceUpdateStorage;
    return *instance;
}

std::optional<UpdateInfo> DeviceUpdateStorage::updateInfo(const std::shared_ptr<const void>& device) const {
    if (!device) return std::nullopt;
    const auto it = m_entries.find(device);
    return it == m_entries.end() ? std::nullopt : it->second.updateInfo;
}

void DeviceUpdateStorage::setUpdateInfo(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info) {
    store(device, std::move(info), false);
}

void DeviceUpdateStorage::storeAnswer(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info) {
    store(device, std::move(info), true);
}

void DeviceUpdateStorage::store(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info, bool answered) {
    if (!device) return;
    purgeExpired();
    Entry& entry = m_entries[device];
    // Must be worked out before the fields change. A first answer without a record still posts,
    // since answered flips although both infos are empty; the same answer again posts nothing.
    const bool changed = entry.updateInfo != info || (answered && (!entry.answered || entry.failed));
    entry.updateInfo = std::move(info);
    entry.answered = entry.answered || answered;
    if (answered) entry.failed = false;
    // Setting an absent info on an unknown device has just created a blank entry; drop it. The
    // reference is dead afterwards.
    if (entry.empty()) m_entries.erase(device);
    if (changed) Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateInfoDidChange));
}

bool DeviceUpdateStorage::hasAnswer(const std::shared_ptr<const void>& device) const {
    if (!device) return false;
    const auto it = m_entries.find(device);
    return it != m_entries.end() && it->second.answered;
}

std::optional<bool> DeviceUpdateStorage::exitBetaVersion(const std::shared_ptr<const void>& device) const {
    if (!device) return std::nullopt;
    const auto it = m_entries.find(device);
    return it == m_entries.end() ? std::nullopt : it->second.exitBetaVersion;
}

void DeviceUpdateStorage::setExitBetaVersion(const std::shared_ptr<const void>& device, std::optional<bool> value) {
    if (!device) return;
    purgeExpired();
    Entry& entry = m_entries[device];
    entry.exitBetaVersion = value;
    if (entry.empty()) m_entries.erase(device);
}

void DeviceUpdateStorage::storeFailure(const std::shared_ptr<const void>& device) {
    if (!device) return;
    purgeExpired();
    Entry& entry = m_entries[device];
    // A second failure in a row changes nothing, so it is not announced.
    if (entry.failed) return;
    entry.failed = true;
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateInfoDidChange));
}

bool DeviceUpdateStorage::lastCheckFailed(const std::shared_ptr<const void>& device) const {
    if (!device) return false;
    const auto it = m_entries.find(device);
    return it != m_entries.end() && it->second.failed;
}

void DeviceUpdateStorage::purgeExpired() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // erase returns the following iterator, which keeps the loop valid.
        it = it->first.expired() ? m_entries.erase(it) : std::next(it);
    }
}

