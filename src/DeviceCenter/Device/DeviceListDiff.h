#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"

#include <vector>

// The view-free half of the animated device lists: the new list in the list order, the row records
// before and after, and which rows to remove and insert. The views apply the result.
class DeviceListDiff {
public:
    struct Record {
        int order = 0;
        std::shared_ptr<DeviceProtocol> obj;
    };

    DeviceList newList;          // what the view's list becomes
    std::vector<Record> oldRecords;
    std::vector<Record> newRecords;
    bool changed = false;        // false: nothing to animate (removing a device that is not listed)

    // Appends `device` (no duplicate check) and orders the list.
    static DeviceListDiff adding(const std::shared_ptr<DeviceProtocol>& device, const DeviceList& list);
    // Removes the first entry that is `device` and orders the rest; unchanged when it is not listed.
    static DeviceListDiff removing(const std::shared_ptr<DeviceProtocol>& device, const DeviceList& list);

    // A device that stays keeps its old position as its order; an added device carries its new index.
    static std::vector<Record> getNewRecords(const std::vector<Record>& oldRecords, const DeviceList& devices);

    // Rows of devices that left, kept below `rowCount` (the rows the view has now). Logs
    // "没有有效的行可以删除" when devices left but no row is kept.
    std::vector<int> removedRows(int rowCount) const;
    // Rows of devices that came, kept at most `rowCount` (read after the removals). Logs
    // "没有有效的行可以插入" when devices came but no row is kept.
    std::vector<int> insertedRows(int rowCount) const;

    // What a view showing `rowCount` rows does with the change, in this order: it removes
    // `removed`, then inserts at `inserted`, whose bound is the row count left after the removals.
    // Rows of devices that only move are in neither; they take their new place when the view
    // reloads after the animation.
    struct RowChanges {
        std::vector<int> removed;
        std::vector<int> inserted;
    };
    RowChanges rowChanges(int rowCount) const;
};
