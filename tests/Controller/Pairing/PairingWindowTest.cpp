// The pairing page in the application's own window on simulated dongles and headsets, driven by
// the window system: the pointer moved and resting, keys and the window's close,
// asserting what the user sees and what reached the dongle.
#include "Components/PairingBlankView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Controller/Pairing/View/SearchViewCell.h"
#include "Components/PopoverTipView.h"
#include "AppDelegate/TAWindowController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/ShellDevices.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {
QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

class PairingWindowTest : public ShellDevicesFixture {
protected:
    // The main window at a size that shows a few cards, on the pairing page.
    NewPairingController* openPairingPage() {
        MainViewController& main = openMain();
        window->resize(1200, 900);
        TestUtil::processEvents();
        click(main.cell(1));
        TestUtil::processEvents();
        advance(1);
        settleAnimations();
        auto* page = qobject_cast<NewPairingController*>(main.page(1));
        EXPECT_TRUE(page && page->isVisible());
        return page;
    }
    // The cards slide open and shut in real time.
    static void settleAnimations() {
        TestUtil::waitUntil([] { return false; }, 600);
        TestUtil::processEvents();
    }
    int dongleRequests(quint32 tag2) const {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == tag2;
        return n;
    }
    static NotSuppotedTextController* message() { return shown<NotSuppotedTextController>(); }
    // Where the window system shows a point of a widget, in the main window.
    QPoint inWindow(QWidget* w, QPoint at) const { return w->mapTo(window.get(), at); }
};

// ---------------------------------------------------------------- scan-and-pair sheet

enum class WayOut { cancelButton, escape, windowClose };
struct LeaveCase {
    const char* name;
    WayOut way;
    bool whilePairing;
};

class ScanSheetWayOut : public PairingWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ScanSheetWayOut, EndsTheScanAsCancelDoes) {
    const LeaveCase c = GetParam();
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    link->scanResults = {{bytes("AA0000000001"), QStringLiteral("Phone A")}};
    link->pairingOutcome.reset(); // a pairing never reports
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    kivo->clearRecords();
    click(page->cardFor(dongle)->addAvailableDevice());
    advance(1.5);
    QPointer<SearchView> sheet = shown<SearchView>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 1u);
    if (c.whilePairing) {
        click(sheet->rows()[0]);
        advance(0.5);
        ASSERT_TRUE(sheet->isPairing());
        EXPECT_FALSE(sheet->cancelBtn()->isEnabled());
    }
    switch (c.way) {
    case WayOut::cancelButton: click(sheet->cancelBtn()); break;
    case WayOut::escape: QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet.data(), Qt::Key_Escape); break;
    case WayOut::windowClose: closeByWindowSystem(sheet); break;
    }
    advance(1);
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_EQ(dongleRequests(2), 1) << "leave-scan reached the dongle";
    EXPECT_FALSE(sheet && sheet->isListeningForScans());
    // Nothing of the abandoned attempt comes back later.
    advance(SearchView::kPairingGiveUpSeconds + 1);
    EXPECT_EQ(message(), nullptr);
    EXPECT_EQ(dongleRequests(2), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScanSheetWayOut,
                         ::testing::Values(LeaveCase{"cancel", WayOut::cancelButton, false}, LeaveCase{"escape", WayOut::escape, false},
                                           LeaveCase{"window_close", WayOut::windowClose, false},
                                           LeaveCase{"escape_while_pairing", WayOut::escape, true},
                                           LeaveCase{"window_close_while_pairing", WayOut::windowClose, true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(PairingWindowTest, TheScanSheetSaysItIsSearchingUntilTheSearchEndsAndWhyItClosed) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    click(page->cardFor(dongle)->addAvailableDevice());
    advance(1.5);
    QPointer<SearchView> sheet = shown<SearchView>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->blankView()->isVisible());
    EXPECT_EQ(sheet->blankView()->detailLabel()->text(), QStringLiteral("Searching for Bluetooth devices..."));
    advance(SearchView::kScanSeconds - 5);
    EXPECT_EQ(sheet->blankView()->detailLabel()->text(), QStringLiteral("Searching for Bluetooth devices..."));
    ASSERT_TRUE(advanceUntil([&sheet] { return !sheet || !sheet->isVisible(); }, 10));
    auto& tips = CustomTipsViewController::shared();
    const QString said = tips.isShowingMessage() ? tips.messageLabel()->text() : tips.messageQueue().value(0);
    EXPECT_EQ(said, QStringLiteral("The search for new devices ended after 2 minutes."));
}

// ---------------------------------------------------------------- hover

TEST_F(PairingWindowTest, TheDisabledAddLinksTipStaysWhileThePointerRestsOnIt) {
    startDelegate();
    auto parlon3 = plugKivo480WithJWNKTQ(false, {}, false);
    ASSERT_TRUE(parlon3);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    NewPairingDeviceCell* card = page->cardFor(parlon3);
    ASSERT_TRUE(card);
    UnderlineTextArrowButton* link = card->addAvailableDevice();
    ASSERT_FALSE(link->isEnabled());
    movePointer(window.get(), inWindow(link, link->rect().center()));
    advance(0.3);
    QPointer<QWidget> tip = card->addAvailableDeviceTipPopover();
    ASSERT_TRUE(tip && tip->isVisible());
    EXPECT_EQ(PairingPopover::tipView(tip)->text(), QStringLiteral("Please enable dual-device connection before connecting a new device"));
    // The pointer keeps resting on the link and moves a little, as a hand does.
    for (int dx : {1, 2, -1}) {
        movePointer(window.get(), inWindow(link, link->rect().center() + QPoint(dx, 0)));
        advance(0.2);
        EXPECT_TRUE(tip && tip->isVisible()) << dx;
    }
    // Leaving the link closes it.
    movePointer(window.get(), inWindow(card, QPoint(10, 10)));
    advance(0.2);
    EXPECT_FALSE(tip && tip->isVisible());
}

} // namespace
