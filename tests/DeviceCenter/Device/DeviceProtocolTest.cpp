#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "Stability/Logger.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins for a dongle and a headset: only what the list order reads.
class FakeDevice : public DeviceProtocol {
public:
    FakeDevice(QString name, DeviceClassType cls, qint64 minute) : m_name(std::move(name)), m_cls(cls) {
        m_date = QDateTime::fromSecsSinceEpoch(1'700'000'000 + minute * 60);
    }
    QString deviceName() const override { return m_name; }
    QString deviceNameImage() const override { return {}; }
    QString deviceImage() const override { return {}; }
    DeviceType deviceType() const override { return DeviceType::Invalid; }
    DeviceClassType deviceClassType() const override { return m_cls; }
    QDateTime deviceLinkDate() const override { return m_date; }
    void fetchDeviceHistoryPairedList(std::function<void(bool)>) override {}
    std::shared_ptr<DeviceProtocol> orderingDongle() const override { return m_dongle.lock(); }

    std::weak_ptr<DeviceProtocol> m_dongle;

private:
    QString m_name;
    DeviceClassType m_cls;
    QDateTime m_date;
};

std::shared_ptr<FakeDevice> dongle(const char* name, qint64 minute) {
    return std::make_shared<FakeDevice>(QString::fromLatin1(name), DeviceClassType::dongle, minute);
}
std::shared_ptr<FakeDevice> headset(const char* name, qint64 minute, const std::shared_ptr<FakeDevice>& on) {
    auto h = std::make_shared<FakeDevice>(QString::fromLatin1(name), DeviceClassType::headset, minute);
    h->m_dongle = on;
    return h;
}

QString names(const DeviceList& list) {
    QStringList out;
    for (const auto& d : list) out << d->deviceName();
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(DeviceOrder, OrdersByTheOneRule) {
    auto d1 = dongle("d1", 1), d2 = dongle("d2", 2), d3 = dongle("d3", 3), d4 = dongle("d4", 3);
    auto h1 = headset("h1", 10, d1), h2 = headset("h2", 20, d2), h2b = headset("h2b", 20, d3);
    auto orphan = headset("orphan", 30, nullptr);
    struct Case {
        DeviceList input;
        const char* expected;
    } cases[] = {
        {{}, ""},
        // newest headset first, each followed by its dongle (taken from the headset, listed or not)
        {{d1, h1, d2, h2}, "h2 d2 h1 d1"},
        {{h1}, "h1 d1"},
        // a headset without dongle is dropped wherever it stands
        {{orphan, d1, h1}, "h1 d1"},
        // dongles without a listed headset: newest first, stable for equal dates
        {{d1, d3, d4, d2}, "d3 d4 d2 d1"},
        // equal headset dates keep their input order
        {{h2b, h2}, "h2b d3 h2 d2"},
        // no duplicate removal
        {{h1, h1, d2, d2}, "h1 d1 h1 d1 d2 d2"},
    };
    for (const auto& c : cases) EXPECT_EQ(names(sortDeviceOrderByRule(c.input)), QLatin1String(c.expected));
}

TEST(DeviceListDiff, AddingHeadsetInsertsOnlyItsRow) {
    auto d1 = dongle("d1", 1), d2 = dongle("d2", 2);
    auto h1 = headset("h1", 10, d1);
    DeviceList list = sortDeviceOrderByRule({d1, d2});  // d2 d1
    auto diff = DeviceListDiff::adding(h1, list);
    EXPECT_EQ(names(diff.newList), QStringLiteral("h1 d1 d2"));
    EXPECT_TRUE(diff.removedRows(2).empty());
    EXPECT_EQ(diff.insertedRows(2), std::vector<int>{0});
    // d1 keeps its old position as its order; only the added headset carries its new index.
    ASSERT_EQ(diff.newRecords.size(), 3u);
    EXPECT_EQ(diff.newRecords[1].order, 1);
    EXPECT_EQ(diff.newRecords[2].order, 0);
}

TEST(DeviceListDiff, RemovingHeadsetMovesItsDongleToTheTail) {
    auto d1 = dongle("d1", 1), d2 = dongle("d2", 2);
    auto h1 = headset("h1", 10, d1);
    DeviceList list = sortDeviceOrderByRule({d1, d2, h1});
    auto diff = DeviceListDiff::removing(h1, list);
    EXPECT_TRUE(diff.changed);
    EXPECT_EQ(names(diff.newList), QStringLiteral("d2 d1"));
    EXPECT_EQ(diff.removedRows(3), std::vector<int>{0});
    // A row index not below the current count is left out.
    EXPECT_TRUE(diff.removedRows(0).empty());

    auto missing = DeviceListDiff::removing(dongle("x", 0), list);
    EXPECT_FALSE(missing.changed);
    EXPECT_EQ(missing.newList, list);
}

TEST(DeviceListDiff, InsertAtRowCountIsValidBeyondIsSkipped) {
    auto d1 = dongle("d1", 1);
    auto diff = DeviceListDiff::adding(d1, {});
    EXPECT_EQ(diff.insertedRows(0), std::vector<int>{0});
    auto d0 = dongle("d0", 0);
    auto second = DeviceListDiff::adding(d0, {d1});
    EXPECT_EQ(second.insertedRows(1), std::vector<int>{1});
    EXPECT_TRUE(second.insertedRows(0).empty());
}

// A device announced again (a dongle whose second interface announces it once more) keeps its one
// entry: nothing changes, so no row is inserted and no second tile or card is made.
TEST(DeviceListDiff, AddingAListedDeviceChangesNothing) {
    auto d1 = dongle("d1", 1), d2 = dongle("d2", 2);
    auto h1 = headset("h1", 10, d1);
    const DeviceList list = sortDeviceOrderByRule({d1, d2, h1});
    for (const auto& again : {d1, d2, h1}) {
        const DeviceListDiff diff = DeviceListDiff::adding(again, list);
        EXPECT_FALSE(diff.changed) << again->deviceName().toStdString();
        EXPECT_EQ(diff.newList, list);
        EXPECT_EQ(diff.rowChanges(3), DeviceListDiff::RowChanges{});
    }
    EXPECT_FALSE(DeviceListDiff::adding(nullptr, list).changed);
    // Its departure then leaves nothing of it behind.
    EXPECT_EQ(names(DeviceListDiff::removing(d2, DeviceListDiff::adding(d2, list).newList).newList), QStringLiteral("h1 d1"));
}

TEST(DeviceListDiff, BoundsThatLeaveNoRowSayWhy) {
    struct Lines {
        QStringList logged;
        Lines() { Logger::share().setStoreClosure([this](const LogEntity& e) { logged.append(e.content); }); }
        ~Lines() { Logger::share().setStoreClosure(nullptr); }
    };
    const QString nothingToRemove = QStringLiteral("没有有效的行可以删除");
    const QString nothingToInsert = QStringLiteral("没有有效的行可以插入");
    auto d0 = dongle("d0", 0), d1 = dongle("d1", 1), d2 = dongle("d2", 2);
    const DeviceListDiff removal = DeviceListDiff::removing(d1, {d2, d1});  // d1's row is 1
    const DeviceListDiff addition = DeviceListDiff::adding(d0, {d1});       // the older d0 comes at row 1
    const DeviceListDiff nothing = DeviceListDiff::removing(dongle("x", 0), {d1});
    const struct {
        const DeviceListDiff* diff;
        bool removing;
        int rowCount;
        std::size_t rows;
        QString line;  // empty: nothing logged
    } cases[] = {
        {&removal, true, 2, 1, {}},
        {&removal, true, 1, 0, nothingToRemove},  // the row is not below the count
        {&removal, false, 0, 0, {}},              // nothing came: no insertion to judge
        {&addition, false, 1, 1, {}},             // at the count is valid
        {&addition, false, 0, 0, nothingToInsert},
        {&addition, true, 0, 0, {}},              // nothing left: no removal to judge
        {&nothing, true, 0, 0, {}},
        {&nothing, false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Lines lines;
        const auto rows = c.removing ? c.diff->removedRows(c.rowCount) : c.diff->insertedRows(c.rowCount);
        EXPECT_EQ(rows.size(), c.rows) << c.removing << " " << c.rowCount;
        // A printed line: the print's call site, then the text.
        ASSERT_EQ(lines.logged.size(), c.line.isEmpty() ? 0 : 1) << c.removing << " " << c.rowCount;
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(lines.logged.front().endsWith(QStringLiteral("print(_:) - ") + c.line));
        }
    }
}

// The rhythm a page keeps: a change animates its rows at once, the page reloads when the group
// ends 0.3 s later, and a change during a group first ends it with its reload, so the change's
// rows are counted on a view that shows the list. Each step: what happens and what the page is
// asked to do, in order, at once and by the time given.
TEST(DeviceListDiff, AnimationReloadsWhenTheGroupEndsAndSettlesItBeforeTheNextChange) {
    FakeScheduler clock;
    auto d0 = dongle("d0", 0), d1 = dongle("d1", 1), d2 = dongle("d2", 2);
    DeviceList list;
    int shownRows = 0; // the rows the page shows: the list's after a reload
    QStringList calls;
    auto animation = std::make_unique<DeviceListDiff::Animation>();
    animation->rowCount = [&shownRows] { return shownRows; };
    animation->animateRows = [&](const DeviceListDiff::RowChanges& c) {
        calls << QStringLiteral("animate -%1 +%2 of %3").arg(c.removed.size()).arg(c.inserted.size()).arg(shownRows);
        shownRows += int(c.inserted.size()) - int(c.removed.size());
    };
    animation->reloadAll = [&] {
        calls << QStringLiteral("reload %1").arg(list.size());
        shownRows = int(list.size());
    };
    auto store = [&list](const DeviceList& l) { list = l; };
    struct Step {
        const char* what;
        std::function<bool()> act; // returns what `apply` returned
        bool changed;
        int advanceMs;
        QStringList atOnce, after;
    };
    const Step steps[] = {
        {"d1 comes", [&] { return animation->apply(DeviceListDiff::adding(d1, list), store); }, true, 299,
         {QStringLiteral("animate -0 +1 of 0")}, {}},
        {"the group ends", [] { return false; }, false, 1, {}, {QStringLiteral("reload 1")}},
        {"d2 comes", [&] { return animation->apply(DeviceListDiff::adding(d2, list), store); }, true, 100,
         {QStringLiteral("animate -0 +1 of 1")}, {}},
        // During d2's group: d2's reload first, then d0's rows on the reloaded two.
        {"d0 comes", [&] { return animation->apply(DeviceListDiff::adding(d0, list), store); }, true, 299,
         {QStringLiteral("reload 2"), QStringLiteral("animate -0 +1 of 2")}, {}},
        // Nothing changes: the running group goes on to its own end.
        {"d1 again", [&] { return animation->apply(DeviceListDiff::adding(d1, list), store); }, false, 1,
         {}, {QStringLiteral("reload 3")}},
        {"a device not listed goes", [&] { return animation->apply(DeviceListDiff::removing(dongle("x", 9), list), store); }, false,
         1000, {}, {}},
        {"d1 goes", [&] { return animation->apply(DeviceListDiff::removing(d1, list), store); }, true, 300,
         {QStringLiteral("animate -1 +0 of 3")}, {QStringLiteral("reload 2")}},
        {"d2 goes, and the page with its group", [&] {
             const bool changed = animation->apply(DeviceListDiff::removing(d2, list), store);
             animation.reset();
             return changed;
         }, true, 1000, {QStringLiteral("animate -1 +0 of 2")}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        calls.clear();
        EXPECT_EQ(step.act(), step.changed);
        EXPECT_EQ(calls, step.atOnce);
        calls.clear();
        clock.advance(std::chrono::milliseconds(step.advanceMs));
        EXPECT_EQ(calls, step.after);
    }
    EXPECT_EQ(names(list), QStringLiteral("d0"));
}

// A change hands its new list to the page once, before its rows move; a departure as an arrival.
TEST(DeviceListDiff, AChangeStoresItsNewListOnceBeforeItsRowsMove) {
    FakeScheduler clock;
    auto d1 = dongle("d1", 1);
    auto h1 = headset("h1", 10, d1);
    DeviceList list;
    QStringList calls;
    DeviceListDiff::Animation animation;
    animation.rowCount = [&list] { return int(list.size()); };
    animation.animateRows = [&calls](const DeviceListDiff::RowChanges&) { calls << QStringLiteral("rows"); };
    animation.reloadAll = [&calls] { calls << QStringLiteral("reload"); };
    const auto store = [&](const DeviceList& l) {
        list = l;
        calls << QStringLiteral("store ") + names(l);
    };
    const struct {
        const char* what;
        std::function<DeviceListDiff()> change;
        QStringList atOnce;
    } cases[] = {
        {"d1 comes", [&] { return DeviceListDiff::adding(d1, list); }, {QStringLiteral("store d1"), QStringLiteral("rows")}},
        {"h1 comes", [&] { return DeviceListDiff::adding(h1, list); }, {QStringLiteral("store h1 d1"), QStringLiteral("rows")}},
        {"h1 goes", [&] { return DeviceListDiff::removing(h1, list); }, {QStringLiteral("store d1"), QStringLiteral("rows")}},
        {"a device not listed goes", [&] { return DeviceListDiff::removing(dongle("x", 9), list); }, {}},
        {"d1 goes", [&] { return DeviceListDiff::removing(d1, list); }, {QStringLiteral("store "), QStringLiteral("rows")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        animation.apply(c.change(), store);
        EXPECT_EQ(calls, c.atOnce);
        calls.clear();
        clock.advance(std::chrono::milliseconds(DeviceListDiff::Animation::kDurationMs));
        EXPECT_EQ(calls, c.atOnce.isEmpty() ? QStringList() : QStringList{QStringLiteral("reload")});
    }
}
