// The scan-and-pair sheet of a Kivo480 on the simulated dongle: listing, pairing, failure and the
// time limits, asserted on what the sheet shows and what the dongle received.
#include "Controller/Pairing/PairingTestFixture.h"

#include "Components/PairingBlankView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "Controller/Pairing/View/SearchViewCell.h"

#include <QLabel>

namespace {
const QString A = QStringLiteral("AA0000000001");
const QString B = QStringLiteral("BB0000000002");
QByteArray bytes(const QString& address) { return QByteArray::fromHex(address.toLatin1()); }
} // namespace

class SearchViewTest : public PairingTest {
protected:
    void SetUp() override {
        PairingTest::SetUp();
        kivo = bringUpKivo480({});
        ASSERT_TRUE(kivo);
        link->scanResults = {{bytes(A), QStringLiteral("Phone A")}, {bytes(B), QStringLiteral("Laptop B")}, {bytes(A), QStringLiteral("Phone A")}};
        openPage();
    }
    // Opens the sheet from the Kivo480 card's add link.
    SearchView* openSheet() {
        dongleSim->clearRecords();
        click(card(kivo)->addAvailableDevice());
        advance(0.1);
        return sheet<SearchView>();
    }
    // A press on the row of found device `row`, where the list shows it.
    static void clickRow(SearchView* s, int row) {
        RecordListView* list = s->tableView();
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(row).center());
        TestUtil::processEvents();
    }
    int requests(quint32 tag2) const {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == tag2;
        return n;
    }
    std::shared_ptr<Dongle480> kivo;
};

TEST_F(SearchViewTest, ListsEachFoundDeviceOnceAndPairsThePickedOne) {
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->blankView()->isVisible());
    EXPECT_EQ(s->blankView()->detailLabel()->text(), QStringLiteral("Searching for Bluetooth devices..."));
    shot(QStringLiteral("scan_sheet_empty"), s);
    advance(1.5);
    EXPECT_EQ(requests(1), 1);
    ASSERT_EQ(s->devices().size(), 2u); // the repeated report is dropped
    EXPECT_EQ(s->devices()[0].deviceName, QStringLiteral("Phone A"));
    EXPECT_FALSE(s->blankView()->isVisible());
    EXPECT_TRUE(s->progressIndicator()->isVisible());
    RecordListView* list = s->tableView();
    auto* cell = qobject_cast<SearchViewCell*>(list->itemDelegate());
    ASSERT_TRUE(cell);
    // The pointer comes to rest on the second row by way of the first.
    QTest::mouseMove(s->windowHandle(), list->viewport()->mapTo(s, list->rowRect(0).center()));
    QTest::mouseMove(s->windowHandle(), list->viewport()->mapTo(s, list->rowRect(1).center()));
    TestUtil::processEvents();
    shot(QStringLiteral("scan_sheet_results"), s);
    EXPECT_TRUE(cell->showsPair(list->model()->index(1, 0))) << "the row under the pointer offers Pair";
    EXPECT_FALSE(cell->showsPair(list->model()->index(0, 0)));
    // The press pairs; Cancel is off while pairing.
    clickRow(s, 1);
    EXPECT_TRUE(s->isPairing());
    EXPECT_FALSE(s->cancelBtn()->isEnabled());
    advance(0.2);
    // The dongle took the request: the row spins until the pairing report.
    EXPECT_EQ(s->devices()[1].state, PairState::pairing);
    EXPECT_TRUE(list->model()->index(1, 0).data(RecordListView::BusyRole).toBool()) << "drawn with its spinner";
    EXPECT_FALSE(cell->isLit(list->model()->index(1, 0))) << "no row lights up while the sheet pairs";
    shot(QStringLiteral("scan_sheet_pairing"), s);
    const auto sent = dongleSim->dongleRequests();
    const auto pair = std::find_if(sent.begin(), sent.end(), [](const SimTLVRequest& r) { return r.tag1 == 16 && r.tag2 == 13; });
    ASSERT_NE(pair, sent.end());
    EXPECT_EQ(pair->value, bytes(B) + hex("0000"));
    // Success: the sheet leaves scanning and closes; no message.
    advance(1.5);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    EXPECT_EQ(requests(2), 1);
    EXPECT_EQ(message(), nullptr);
}

TEST_F(SearchViewTest, AFailedPairingClosesAndShowsTheConnectionMessage) {
    link->pairingOutcome = false;
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(1.5);
    clickRow(s, 0);
    advance(1.5);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    ASSERT_TRUE(message());
    EXPECT_EQ(message()->errorType(), CallErrorType::connectionFailed);
    EXPECT_TRUE(message()->mainTitleLabel()->isVisible());
}

TEST_F(SearchViewTest, APairingThatNeverReportsEndsWithTheConnectionMessage) {
    link->pairingOutcome.reset();
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(1.5);
    clickRow(s, 0);
    // The 120 s scan limit does nothing while pairing; the pairing bound ends it.
    advance(SearchView::kPairingGiveUpSeconds - 2);
    EXPECT_NE(sheet<SearchView>(), nullptr);
    EXPECT_EQ(message(), nullptr);
    advance(3);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    ASSERT_TRUE(message());
    EXPECT_EQ(requests(2), 1);
}

TEST_F(SearchViewTest, CancelWaitsForLeaveScanAndASecondCancelClosesAtOnce) {
    link->silentLeaveScan = true;
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(1);
    click(s->cancelBtn());
    advance(1);
    EXPECT_NE(sheet<SearchView>(), nullptr);
    EXPECT_FALSE(s->isListeningForScans());
    click(s->cancelBtn());
    advance(0.5);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    // The second leave-scan has the same bytes as the unanswered first: the queue sends it once.
    EXPECT_EQ(requests(2), 1);
}

TEST_F(SearchViewTest, ScanningEndsAfterTwoMinutes) {
    link->scanResults.clear();
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(SearchView::kScanSeconds - 2);
    EXPECT_NE(sheet<SearchView>(), nullptr);
    advance(3);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    EXPECT_EQ(requests(2), 1);
}

// At the limit the sheet closes and nothing else changes: while the dongle has not yet answered
// leave-scan, the sheet still shows the search under way, never a "nothing found" in passing.
TEST_F(SearchViewTest, AtTheScanLimitTheSheetOnlyCloses) {
    link->scanResults.clear();
    link->silentLeaveScan = true;
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(1);
    ASSERT_TRUE(s->progressIndicator()->isVisible());
    const QString searching = s->blankView()->detailLabel()->text();
    advance(SearchView::kScanSeconds);
    ASSERT_EQ(requests(2), 1) << "the limit sends leave-scan";
    ASSERT_EQ(sheet<SearchView>(), s) << "the sheet waits for the dongle's answer";
    EXPECT_TRUE(s->progressIndicator()->isVisible());
    EXPECT_TRUE(s->blankView()->isVisible());
    EXPECT_EQ(s->blankView()->detailLabel()->text(), searching);
    EXPECT_NE(s->blankView()->detailLabel()->text(), QStringLiteral("No available Bluetooth devices were found"));
    // The user's Cancel then closes it at once.
    click(s->cancelBtn());
    advance(0.5);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
}

TEST_F(SearchViewTest, UnpluggingTheDongleClosesTheSheet) {
    SearchView* s = openSheet();
    ASSERT_TRUE(s);
    advance(1);
    sim.unplug(dongleSim);
    advance(1);
    EXPECT_EQ(sheet<SearchView>(), nullptr);
    EXPECT_EQ(message(), nullptr);
}
