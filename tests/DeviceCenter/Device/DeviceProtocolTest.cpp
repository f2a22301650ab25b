#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Device/DeviceProtocol.h"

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
    // Adding a listed device lists it twice.
    EXPECT_EQ(DeviceListDiff::adding(d1, {d1}).newList.size(), 2u);
}
