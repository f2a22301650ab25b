// The pairing screens' long lists as a screen reader meets them, walked from the keyboard alone in
// the application's window on the simulated dongle: the scan sheet's found devices and a pairing
// card's history. Every element the keyboard lands on is read, as an AT-SPI client reads it, by its
// own record's name; every accessible whose name changes says so; a list of records says how many
// it holds and where the record is; and the keyboard leaves a history at both of its ends.
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"
#include "Components/RecordListView.h"
#include "Controller/Pairing/View/SearchView.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Components/ConnectButton.h"
#include "Extensions/ViewAccessibility.h"
#include "support/AccessibilityChecks.h"
#include "support/HistoryRows.h"
#include "support/ItemViewReading.h"
#include "support/KeyboardDriver.h"

#include <QAccessible>
#include <QPushButton>
#include <QScrollArea>

namespace {

// What a listening screen reader was told of names: each NameChanged, by the element it is for (a
// widget, or a list's record by its interface).
struct HeardNames {
    static HeardNames*& current() {
        static HeardNames* heard = nullptr;
        return heard;
    }
    static void hear(QAccessibleEvent* event) {
        HeardNames* heard = current();
        if (!heard) return;
        if (event->type() == QAccessible::Focus) {
            if (QAccessibleInterface* told = event->accessibleInterface()) heard->focusTold << QAccessible::uniqueId(told);
        }
        if (event->type() != QAccessible::NameChanged) return;
        if (event->object()) heard->changedObjects.insert(event->object());
        else heard->changedIds.insert(event->uniqueId());
    }
    HeardNames() {
        listening = AccessibilityChecks::setListening(true);
        current() = this;
        ViewAccessibility::setListener(&HeardNames::hear);
    }
    ~HeardNames() {
        ViewAccessibility::setListener(nullptr);
        current() = nullptr;
        AccessibilityChecks::setListening(false);
    }
    HeardNames(const HeardNames&) = delete;
    HeardNames& operator=(const HeardNames&) = delete;

    bool listening = false;
    QSet<QObject*> changedObjects;
    QSet<QAccessible::Id> changedIds;
    QList<QAccessible::Id> focusTold;
};

// An element read earlier, as the reader keeps it: its interface and the name it was read by.
struct Read {
    QPointer<QObject> object;
    QAccessible::Id id = 0;
    QString name;
};

enum class List { found, history };
struct WalkCase {
    const char* name;
    List list;
    int records;
};

QString deviceName(int i) { return QStringLiteral("Laptop %1 of Ada").arg(i, 3, 10, QLatin1Char('0')); }
QByteArray addressOf(int i) { return QByteArray::fromHex(QStringLiteral("A0%1").arg(i, 10, 16, QLatin1Char('0')).toLatin1()); }

class PairingListsRead : public KeyboardDriverFixture {
protected:
    // A Kivo480 remembering `remembered` devices and finding `found` around it, its card shown.
    NewPairingDeviceCell* openCard(int remembered, int found) {
        std::vector<SimHeadsetLink::PairedEntry> history;
        for (int i = 0; i < remembered; ++i) history.push_back({quint8(i), false, addressOf(i), deviceName(i)});
        startDelegate();
        m_dongle = dongleOf(plugKivo480(nullptr, {}, {}, history), false);
        if (!m_dongle) return nullptr;
        for (int i = 0; i < found; ++i) link->scanResults.push_back({addressOf(i), deviceName(i)});
        link->scanReportDelayMs = 0;
        NewPairingController* page = openPairingPage();
        NewPairingDeviceCell* card = page ? page->cardFor(DongleDevice::asDevice(m_dongle)) : nullptr;
        if (!card || !pumpUntil([&] { return card->historyDevices().size() == std::size_t(remembered) && !card->isLoading(); })) return nullptr;
        return card;
    }
    std::shared_ptr<Dongle> m_dongle;
};

class ListWalk : public PairingListsRead, public ::testing::WithParamInterface<WalkCase> {};

// Down ×40, Up ×40, End, Up ×10, Home, Page Down ×5: each element the keyboard lands on reads by the
// record the list says the keyboard is on, every element read before whose name has changed since
// said so, and a list of records reports their number and the record's place.
TEST_P(ListWalk, EachElementReadsByItsOwnRecordAtItsPlace) {
    const WalkCase c = GetParam();
    const int history = c.list == List::history ? c.records : 0;
    const int found = c.list == List::found ? c.records : 0;
    NewPairingDeviceCell* card = openCard(history, found);
    ASSERT_TRUE(card);
    HeardNames heard;
    ASSERT_TRUE(heard.listening) << "Qt's accessibility could not be turned on";

    RecordListView* records = nullptr;
    QPointer<SearchView> sheet;
    if (c.list == List::found) {
        QPointer<QWidget> add(card->addAvailableDevice());
        ASSERT_TRUE(tabUntil([&add](QWidget* w) { return w == add; }));
        press(Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] {
            sheet = shown<SearchView>();
            return sheet && sheet->tableView()->count() == found;
        }));
        sheet->activateWindow();
        QApplication::setActiveWindow(sheet);
        TestUtil::processEvents();
        records = sheet->tableView();
        ASSERT_TRUE(tabUntil([records](QWidget* w) { return w == records; }, 4));
    } else {
        records = card->tableView();
        ASSERT_TRUE(tabUntil([records](QWidget* w) { return w == records; }));
    }
    const auto currentRecord = [&]() -> int { return records->currentRow(); };
    // Each record's own name: what the device reported for it.
    const auto recordName = [&](int i) -> QString {
        if (c.list == List::found) return records->model()->index(i, 0).data().toString();
        return i >= 0 && std::size_t(i) < card->historyDevices().size() ? card->historyDevices()[std::size_t(i)]->deviceName : QString();
    };
    // What the reader reads where the keyboard is: the focused record of the list.
    const auto focused = [&]() -> QAccessibleInterface* { return ItemViewReading::focusedElement(); };

    QList<Read> readBefore;
    const auto check = [&](const QString& step) {
        SCOPED_TRACE(step.toStdString());
        settle();
        const int at = currentRecord();
        ASSERT_GE(at, 0) << "the keyboard is on a record";
        QAccessibleInterface* iface = focused();
        ASSERT_TRUE(iface && iface->isValid());
        const QString name = iface->text(QAccessible::Name);
        EXPECT_EQ(name, recordName(at)) << "read on record " << at;
        QAccessibleInterface* list = iface->parent();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_FALSE(list->text(QAccessible::Name).isEmpty()) << "the list is named by its heading";
        EXPECT_EQ(list->childCount(), c.records) << "the list's size is the number of records";
        EXPECT_EQ(list->indexOfChild(iface), at) << "the record's place";
        EXPECT_FALSE(iface->state().invisible) << "the record is in view";
        EXPECT_TRUE(records->viewport()->rect().contains(records->rowRect(at))) << "shown whole";
        // Its actions are its own, named with it (a found device's Pair, an entry's Connect and Delete).
        for (const QString& action : ItemViewReading::actionsOf(iface))
            EXPECT_TRUE(action.endsWith(QStringLiteral(": ") + recordName(at))) << action.toStdString();
        if (c.list == List::history) {
            EXPECT_EQ(ItemViewReading::actionsOf(iface),
                      (QStringList{QStringLiteral("Connect: ") + recordName(at), QStringLiteral("Delete: ") + recordName(at)}));
        }
        // Every element read before reads by the name it was read by, or said it changed.
        for (const Read& before : readBefore) {
            QAccessibleInterface* now =
                before.object ? QAccessible::queryAccessibleInterface(before.object) : QAccessible::accessibleInterface(before.id);
            if (!now || !now->isValid()) continue;
            const QString nameNow = now->text(QAccessible::Name);
            const bool told = before.object ? heard.changedObjects.contains(before.object) : heard.changedIds.contains(before.id);
            EXPECT_TRUE(nameNow == before.name || told) << "\"" << before.name.toStdString() << "\" became \"" << nameNow.toStdString()
                                                        << "\" untold";
        }
        readBefore.clear();
        heard.changedObjects.clear();
        heard.changedIds.clear();
        for (QAccessibleInterface* seen : {iface}) {
            readBefore.append({seen->object(), seen->object() ? 0 : QAccessible::uniqueId(seen), seen->text(QAccessible::Name)});
        }
    };

    check(QStringLiteral("entered"));
    const struct {
        Qt::Key key;
        int times;
    } walk[] = {{Qt::Key_Down, 40}, {Qt::Key_Up, 40}, {Qt::Key_End, 1}, {Qt::Key_Up, 10}, {Qt::Key_Home, 1}, {Qt::Key_PageDown, 5}};
    for (const auto& step : walk) {
        for (int i = 0; i < step.times; ++i) {
            const int before = currentRecord();
            press(step.key);
            const int after = currentRecord();
            const bool down = step.key == Qt::Key_Down || step.key == Qt::Key_End || step.key == Qt::Key_PageDown;
            if (down) EXPECT_GE(after, before);
            else EXPECT_LE(after, before);
            check(QStringLiteral("%1 #%2").arg(QKeySequence(step.key).toString()).arg(i + 1));
            if (HasFatalFailure()) return;
        }
    }
    if (sheet) press(Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListWalk,
                         ::testing::Values(WalkCase{"found_3003", List::found, 3003}, WalkCase{"history_8", List::history, 8},
                                           WalkCase{"history_250", List::history, 250}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Keys faster than the reader: every place the scan list told the keyboard to be, read afterwards,
// lies ahead of the one told before it, as the keys went.
TEST_F(PairingListsRead, APlaceToldIsReadWhereItWasWhenTheReaderIsBehind) {
    constexpr int kFound = 600;
    NewPairingDeviceCell* card = openCard(0, kFound);
    ASSERT_TRUE(card);
    HeardNames heard;
    ASSERT_TRUE(heard.listening);
    QPointer<QWidget> add(card->addAvailableDevice());
    ASSERT_TRUE(tabUntil([&add](QWidget* w) { return w == add; }));
    press(Qt::Key_Return);
    QPointer<SearchView> sheet;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = shown<SearchView>();
        return sheet && sheet->tableView()->count() == kFound;
    }));
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();
    RecordListView* list = sheet->tableView();
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }, 4));
    heard.focusTold.clear();
    for (int i = 0; i < 60; ++i) press(i % 3 == 0 ? Qt::Key_PageDown : Qt::Key_Down);
    TestUtil::processEvents();
    ASSERT_GE(heard.focusTold.size(), 30);
    // The reader catches up now: each record told is asked for its place and name.
    QAccessibleInterface* listIface = QAccessible::queryAccessibleInterface(list);
    int last = -1;
    for (const QAccessible::Id id : heard.focusTold) {
        QAccessibleInterface* told = QAccessible::accessibleInterface(id);
        ASSERT_TRUE(told && told->isValid());
        const int place = listIface->indexOfChild(told);
        EXPECT_GT(place, last) << "read going backwards";
        EXPECT_EQ(told->text(QAccessible::Name), deviceName(place));
        last = place;
    }
    press(Qt::Key_Escape);
}

// After Home or End, Tab from the last row and Backtab from the first leave the history: Tab for the
// add link under the list, Backtab for what comes before the list.
class HistoryEnds : public PairingListsRead, public ::testing::WithParamInterface<int> {};

TEST_P(HistoryEnds, TabAndBacktabLeaveTheListAtBothEnds) {
    const int remembered = GetParam();
    NewPairingDeviceCell* card = openCard(remembered, 0);
    ASSERT_TRUE(card);
    RecordListView* list = card->tableView();
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    // Where the keyboard is, as read: the list's record at its place.
    const auto placeRead = [] { return ItemViewReading::focused().place; };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_End);
        ASSERT_EQ(placeRead(), remembered - 1);
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), card->addAvailableDevice()) << "Tab from the last row goes to the add link";
        press(Qt::Key_Backtab);
        ASSERT_EQ(focus(), list) << "Backtab comes back into the list";
        EXPECT_EQ(placeRead(), remembered - 1);
        press(Qt::Key_Home);
        ASSERT_EQ(placeRead(), 0);
        press(Qt::Key_Backtab);
        EXPECT_NE(focus(), list) << "Backtab from the first row leaves the list";
        EXPECT_FALSE(card->addAvailableDevice() == focus()) << "backwards, not round to the add link";
        press(Qt::Key_Tab);
        ASSERT_EQ(focus(), list);
        EXPECT_EQ(placeRead(), 0) << "Tab comes back on the first row";
        EXPECT_EQ(ItemViewReading::focused().name, deviceName(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Remembered, HistoryEnds, ::testing::Values(8, 250));

// Deleting the last entry of a history by the keyboard lands the keyboard on the new last entry,
// in view, read by that entry's name; the question it asks names the entry it deletes.
TEST_F(PairingListsRead, DeletingTheLastEntryLandsOnTheNewLast) {
    constexpr int kRemembered = 8;
    NewPairingDeviceCell* card = openCard(kRemembered, 0);
    ASSERT_TRUE(card);
    RecordListView* list = card->tableView();
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    press(Qt::Key_End);
    ASSERT_EQ(ItemViewReading::focused().name, deviceName(kRemembered - 1));
    press(Qt::Key_Delete);
    HeadsetDeleteDeviceTipView* confirm = PairingPopover::confirmView(QApplication::activePopupWidget());
    ASSERT_TRUE(confirm);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), confirm->deleteButton());
    // The question, read where the keyboard is, names the entry it deletes.
    const QAccessibleInterface* confirmRead = QAccessible::queryAccessibleInterface(confirm->deleteButton());
    ASSERT_TRUE(confirmRead);
    EXPECT_EQ(confirmRead->text(QAccessible::Description), deviceName(kRemembered - 1));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(confirm)->text(QAccessible::Description), deviceName(kRemembered - 1));
    press(Qt::Key_Space);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return card->historyDevices().size() == std::size_t(kRemembered - 1); },
                                            std::chrono::seconds(5)));
    advance(0.4);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), list) << "the keyboard stays in the list";
    const ItemViewReading::Reading landed = ItemViewReading::focused();
    EXPECT_EQ(landed.name, deviceName(kRemembered - 2)) << "on the new last";
    EXPECT_EQ(landed.place, kRemembered - 2);
    EXPECT_EQ(landed.size, kRemembered - 1);
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(kRemembered - 2))) << "in view";
}

} // namespace
