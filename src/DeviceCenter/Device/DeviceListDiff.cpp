/*
 * Turns one arrival or departure into a new sorted list plus the rows to remove and insert, then
 * times the animation on a page. adding and removing build records of the list before and after;
 * rowChanges compares them by device and keeps the rows the view can take. Animation::apply stores
 * the list, starts the row animation and schedules the closing reload, which finish can bring
 * forward.
 */
#include "DeviceCenter/Device/DeviceListDiff.h"

#include "Stability/Logger.h"

#include <algorithm>
#include <functional>

namespace {

std::vector<DeviceListDiff::Record> recordsOf(const DeviceList& list) {
    std::vector<DeviceListDiff::Record> records;
    for (std::size_t i = 0; i < list.size(); ++i) records.push_back({int(i), list[i]});
    return records;
}

bool holds(const std::vector<DeviceListDiff::Record>& records, const std::shared_ptr<DeviceProtocol>& device) {
    return std::any_of(records.begin(), records.end(), [&device](const auto& r) { return r.obj == device; });
}

// The orders of the records whose device none of `others` holds, kept when `within` the view's
// rows. When there are such records but the bounds keep none, `nothingLeft` is printed and the
// view changes no row.
std::vector<int> boundedRows(const std::vector<DeviceListDiff::Record>& records,
                             const std::vector<DeviceListDiff::Record>& others, const std::function<bool(int)>& within,
                             const char* nothingLeft) {
    std::vector<int> rows;
    bool changes = false;
    for (const auto& record : records) {
        if (holds(others, record.obj)) continue;
        changes = true;
        if (within(record.order)) rows.push_back(record.order);
    }
    // Stays silent when no device came or went, since an empty result is then expected.
    if (changes && rows.empty()) print(QString::fromUtf8(nothingLeft));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

DeviceListDiff DeviceListDiff::adding(const std::shared_ptr<DeviceProtocol>& device, const DeviceList& list) {
    DeviceListDiff diff;
    // A null device is treated like one already listed: the list is returned as it was, with
    // changed left false.
    if (!device || std::find(list.begin(), list.end(), device) != list.end()) {
        diff.newList = list;
        return diff;
    }
    diff.oldRecords = recordsOf(list);
    DeviceList copy = list;
    copy.push_back(device);
    // Sorting can also alter membership, since it drops headsets without a dongle. The rows
    // therefore come from comparing records, not from the added device alone.
    diff.newList = sortDeviceOrderByRule(copy);
    diff.newRecords = getNewRecords(diff.oldRecords, diff.newList);
    diff.changed = true;
    return diff;
}

DeviceListDiff DeviceListDiff::removing(const std::shared_ptr<DeviceProtocol>& device, const DeviceList& list) {
    DeviceListDiff diff;
    const auto it = std::find(list.begin(), list.end(), device);
    if (it == list.end()) {
        diff.newList = list;
        return diff;
    }
    diff.oldRecords = recordsOf(list);
    DeviceList copy = list;
    copy.erase(copy.begin() + (it - list.begin()));
    // If a headset no longer has a dongle after this departure, the sort drops it too and its old
    // row also appears in removedRows.
    diff.newList = sortDeviceOrderByRule(copy);
    diff.newRecords = getNewRecords(diff.oldRecords, diff.newList);
    diff.changed = true;
    return diff;
}

std::vector<DeviceListDiff::Record> DeviceListDiff::getNewRecords(const std::vector<Record>& oldRecords,
                                                                  const DeviceList& devices) {
    std::vector<Record> records;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto old = std::find_if(oldRecords.begin(), oldRecords.end(),
                                      [&](const Record& r) { return r.obj == devices[i]; });
        // Orders may coincide between old and new devices. Adding C to [A, B] with the result [C,
        // A, B] gives C 0, A 0, B 1, and only C's 0 becomes an inserted row.
        records.push_back({old != oldRecords.end() ? old->order : int(i), devices[i]});
    }
    return records;
}

std::vector<int> DeviceListDiff::removedRows(int rowCount) const {
    return boundedRows(oldRecords, newRecords, [rowCount](int row) { return row < rowCount; }, "没有有效的行可以删除");
}

std::vector<int> DeviceListDiff::insertedRows(int rowCount) const {
    // Equality is allowed because a row may be inserted just past the last one: with 3 rows, 0 to
    // 3 are valid here, but only 0 to 2 for removal.
    return boundedRows(newRecords, oldRecords, [rowCount](int row) { return row <= rowCount; }, "没有有效的行可以插入");
}

DeviceListDiff::RowChanges DeviceListDiff::rowChanges(int rowCount) const {
    RowChanges changes;
    changes.removed = removedRows(rowCount);
    // With 3 rows shown and 1 removed, the bound is 2, so a device arriving at index 2 is
    // appended.
    changes.inserted = insertedRows(rowCount - int(changes.removed.size()));
    return changes;
}

DeviceListDiff::Animation::~Animation() {
    // The scheduled function captures this, so it must not fire after the object is gone.
    if (m_groupEnd) Platform::Scheduler::instance().cancel(*m_groupEnd);
}

bool DeviceListDiff::Animation::apply(const DeviceListDiff& diff, const std::function<void(const DeviceList&)>& store) {
    if (!diff.changed) return false;
    // Must come before store: the reload it triggers has to show the old list, whose positions the
    // removed rows refer to.
    finish();
    store(diff.newList);
    m_last = diff.rowChanges(rowCount ? rowCount() : 0);
    if (animateRows) animateRows(m_last);
    m_groupEnd = Platform::Scheduler::instance().schedule(std::chrono::milliseconds(kDurationMs), [this] {
        // Cleared before the reload, so running() is already false inside reloadAll and a change
        // applied from there does not end this group again.
        m_groupEnd.reset();
        if (reloadAll) reloadAll();
    });
    return true;
}

void DeviceListDiff::Animation::finish() {
    if (!m_groupEnd) return;
    Platform::Scheduler::instance().cancel(*m_groupEnd);
    m_groupEnd.reset();
    if (reloadAll) reloadAll();
}
