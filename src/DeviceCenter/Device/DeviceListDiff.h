#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "Platform/Scheduler.h"

#include <functional>
#include <optional>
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
    bool changed = false;        // false: the list stays as it is and nothing animates

    // Appends `device` and orders the list. A device already listed (a dongle announced again by
    // its second interface) is not listed twice: the list is unchanged, so it keeps its one row.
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

    // What a view showing `rowCount` rows does with the change, in this order: it removes the rows
    // `removed` (indexes into the rows shown before), then inserts rows at `inserted` (indexes into
    // the rows once inserted, so taken in ascending order), whose bound is the row count left after
    // the removals. Both are ascending, without repeats. Rows of devices that only move are in
    // neither; they take their new place when the view reloads after the animation.
    struct RowChanges {
        std::vector<int> removed;
        std::vector<int> inserted;
        bool operator==(const RowChanges&) const = default;
    };
    RowChanges rowChanges(int rowCount) const;

    class Animation;
};

// The rhythm every page showing an animated device list keeps: a change's rows are removed and
// inserted within one animation group of `kDurationMs`, and the whole view is reloaded, in the new
// list order, when the group ends. A change that comes while a group still runs first ends that
// group with its reload, so the change's rows are counted on a view that shows the list. A change
// that leaves the list as it is animates nothing and leaves a running group alone.
//
// The page gives the three things only it knows; all run on the main thread. The group's end is a
// Scheduler timer (the fake clock in tests), cancelled when the Animation goes.
class DeviceListDiff::Animation {
public:
    static constexpr int kDurationMs = 300;

    // The rows the view shows now.
    std::function<int()> rowCount;
    // Starts the group's row animations: removes, then inserts (see RowChanges).
    std::function<void(const RowChanges&)> animateRows;
    // Ends the group: row animations still running end where they were going, and every row is
    // shown again from the page's list, in its order.
    std::function<void()> reloadAll;

    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    ~Animation();

    // Runs `diff` on the page: when it changes the list, a running group ends first, `store` gets
    // the new list once (the page keeps it as its list; a departure is stored once, as an arrival
    // is, so what the page does with it runs once), the rows animate and the group's end is set.
    // A list left as it is is not stored again. Returns whether the list changed.
    bool apply(const DeviceListDiff& diff, const std::function<void(const DeviceList&)>& store);
    // Ends a running group now, with its reload; nothing when none runs.
    void finish();
    bool running() const { return m_groupEnd.has_value(); }
    // The rows the last change removed and inserted.
    const RowChanges& lastRowChanges() const { return m_last; }

private:
    std::optional<Platform::Scheduler::TimerId> m_groupEnd;
    RowChanges m_last;
};
