// The pairing page in the application's own window on simulated dongles and headsets, driven by
// the window system: the pointer moved and resting, keys and the window's close,
// asserting what the user sees and what reached the dongle.
#include "Components/ConnectButton.h"
#include "Components/MacToggle.h"
#include "Components/NoDevicesView.h"
#include "Components/PairingBlankView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "Controller/Pairing/View/SearchViewCell.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "Components/PopoverTipView.h"
#include "Components/StateButton.h"
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"
#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "Extensions/TabOrder.h"
#include "support/AnimationWait.h"
#include "support/HistoryRows.h"
#include "support/ItemViewReading.h"
#include "support/KeyboardDriver.h"
#include "support/PixelChecks.h"
#include "support/ShellDevices.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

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
    static void settleAnimations() { EXPECT_TRUE(TestUtil::waitForAnimations()); }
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
    ASSERT_EQ(sheet->devices().size(), 1u);
    if (c.whilePairing) {
        QTest::mouseClick(sheet->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->tableView()->rowRect(0).center());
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

TEST_F(PairingWindowTest, TheScanSheetSaysItIsSearchingUntilTheSearchEndsAndThenCloses) {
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
    const int leaves = dongleRequests(2);
    ASSERT_TRUE(advanceUntil([&sheet] { return !sheet || !sheet->isVisible(); }, 10));
    EXPECT_EQ(dongleRequests(2), leaves + 1) << "leave-scan reached the dongle";
    // It closes as it does after Cancel, with no word of its own on the window.
    auto& tips = CustomTipsViewController::shared();
    EXPECT_FALSE(tips.isShowingMessage());
    EXPECT_TRUE(tips.messageQueue().isEmpty());
}

// A headset the dongle reports slides into the list: the blank view hides as its row comes, and
// the row comes in from the right, moving left into place within 0.3 s on the application's clock;
// the next one found comes in below it.
TEST_F(PairingWindowTest, AFoundHeadsetsRowSlidesIntoTheScanList) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    link->scanResults = {{bytes("AA0000000001"), QStringLiteral("Phone A")}, {bytes("BB0000000002"), QStringLiteral("Laptop B")}};
    link->scanReportDelayMs = 600;
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    click(page->cardFor(dongle)->addAvailableDevice());
    QPointer<SearchView> sheet;
    ASSERT_TRUE(SimHidBackend::advanceUntil(
        clock,
        [&sheet] {
            sheet = shown<SearchView>();
            return sheet && !sheet->devices().empty();
        },
        std::chrono::seconds(3), std::chrono::milliseconds(5)));
    EXPECT_FALSE(sheet->blankView()->isVisible()) << "the blank view hides as the first row comes";
    QPointer<RecordListView> list = sheet->tableView();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_TRUE(list->sliding());
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("Phone A"));

    // Every 50 ms of the application's clock the row stands further left, on its own line.
    std::vector<int> xs;
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(list);
        xs.push_back(list->displacement(first).x());
        EXPECT_EQ(list->displacement(first).y(), 0);
        EXPECT_EQ(list->rowRect(0).top(), 0);
        advance(0.05);
    }
    EXPECT_GT(xs.front(), list->width() / 2) << "it comes in from the right";
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i], xs[i - 1]) << "at " << i * 50 << " ms";
    EXPECT_GT(xs.back(), 0) << "not in place before 0.3 s";
    advance(0.06);
    EXPECT_FALSE(list->sliding()) << "in place within 0.3 s";
    EXPECT_EQ(list->displacement(first), QPoint());
    EXPECT_EQ(list->rowRect(0), QRect(0, 0, list->viewport()->width(), SearchViewCell::kHeight));

    // The next one found comes in below it, and the list reads in the order found.
    ASSERT_TRUE(advanceUntil([&sheet] { return sheet->devices().size() == 2; }));
    advance(0.4);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowRect(1), QRect(0, SearchViewCell::kHeight, list->viewport()->width(), SearchViewCell::kHeight));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("Laptop B"));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Phone A"));
    screenshot(sheet, QStringLiteral("scan-list-two-found"));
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

// At the window's smallest size the popovers of the pairing page open whole inside the window,
// however close to its edge the control that asked for them lies.
enum class Popover { deleteConfirmation, addLinkTip };
struct PopoverCase {
    const char* name;
    Popover popover;
};

class PopoverInWindow : public PairingWindowTest, public ::testing::WithParamInterface<PopoverCase> {};

TEST_P(PopoverInWindow, OpensWholeInsideTheSmallestWindow) {
    const PopoverCase c = GetParam();
    QCursor::setPos(QPoint(-100, -100));
    startDelegate();
    std::shared_ptr<Headset> headset;
    std::shared_ptr<Dongle> dongle;
    if (c.popover == Popover::addLinkTip) {
        headset = plugKivo480WithJWNKTQ(false, {}, false);
        ASSERT_TRUE(headset);
    } else {
        auto kivo = plugKivo480(nullptr, {}, {},
                                {{0, false, QByteArray::fromHex("AA0000000001"), QStringLiteral("Phone 1")},
                                 {1, false, QByteArray::fromHex("AA0000000002"), QStringLiteral("Laptop 2")}});
        dongle = dongleOf(kivo, false);
        ASSERT_TRUE(dongle);
    }
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    window->resize(window->minimumSize());
    TestUtil::processEvents();
    ASSERT_EQ(window->size(), QSize(900, 620));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    NewPairingDeviceCell* card = headset ? page->cardFor(headset) : page->cardFor(DongleDevice::asDevice(dongle));
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([&] { return !card->isLoading() && (headset || HistoryRows::count(card) == 2); }));
    settleAnimations();

    QRect anchorRect; // on the screen
    QPointer<QWidget> popover;
    if (c.popover == Popover::addLinkTip) {
        QWidget* anchor = card->addAvailableDevice();
        movePointer(window.get(), inWindow(anchor, anchor->rect().center()));
        advance(0.3);
        popover = card->addAvailableDeviceTipPopover();
        anchorRect = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    } else {
        const HistoryRow row = HistoryRows::at(card, 1);
        QWidget* viewport = card->tableView()->viewport();
        const QRect rowRect = card->tableView()->visualRect(row.index());
        movePointer(window.get(), inWindow(viewport, QPoint(rowRect.width() / 3, rowRect.center().y())));
        ASSERT_TRUE(row.showsButtons());
        const QRect button = row.button(QStringLiteral("delete"));
        ASSERT_FALSE(button.isEmpty());
        movePointer(window.get(), inWindow(viewport, button.center()));
        clickAt(inWindow(viewport, button.center()));
        popover = QApplication::activePopupWidget();
        ASSERT_TRUE(PairingPopover::confirmView(popover));
        anchorRect = QRect(viewport->mapToGlobal(button.topLeft()), button.size());
    }
    ASSERT_TRUE(popover && popover->isVisible());
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_TRUE(inside.contains(popover->frameGeometry()))
        << "the popover reaches out of the window: " << popover->frameGeometry().right() - inside.right() << " px right, "
        << popover->frameGeometry().bottom() - inside.bottom() << " px below";
    // It still opens beside the control that asked for it.
    EXPECT_TRUE(popover->frameGeometry().top() > anchorRect.bottom() || popover->frameGeometry().bottom() < anchorRect.top());
    EXPECT_LT(popover->frameGeometry().left(), anchorRect.right());
    EXPECT_GT(popover->frameGeometry().right(), anchorRect.left());
    popover->close();
}

INSTANTIATE_TEST_SUITE_P(Popovers, PopoverInWindow,
                         ::testing::Values(PopoverCase{"delete_confirmation", Popover::deleteConfirmation},
                                           PopoverCase{"add_link_tip", Popover::addLinkTip}),
                         [](const ::testing::TestParamInfo<PopoverCase>& info) { return std::string(info.param.name); });

// The tip of an add link that cannot be followed opens under the link and ends where the link ends,
// the page's right margin left of its scroll bar, its text wrapped and whole, in every language the
// application has, at the window's smallest size and maximised.
struct TipWindowCase {
    const char* name;
    QSize size; // empty: the window's smallest; maximised: what a 1920 x 1080 desktop with a panel leaves
};

class AddLinkTipEdge : public PairingWindowTest, public ::testing::WithParamInterface<TipWindowCase> {};

TEST_P(AddLinkTipEdge, EndsLeftOfThePagesScrollBarInEveryLanguage) {
    const TipWindowCase c = GetParam();
    QCursor::setPos(QPoint(-100, -100));
    startDelegate();
    // Two cards, so that the page scrolls in the smallest window.
    auto parlon3 = plugKivo480WithJWNKTQ(false, {}, false);
    ASSERT_TRUE(parlon3);
    ASSERT_TRUE(dongleOf(plugKivo480(nullptr, {}, {}), false));
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    window->resize(c.size.isEmpty() ? window->minimumSize() : c.size);
    TestUtil::processEvents();
    if (c.size.isEmpty()) {
        ASSERT_EQ(window->size(), QSize(900, 620));
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QStringList languages = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name);
    languages.replaceInStrings(QStringLiteral(".lproj"), QString());
    ASSERT_TRUE(languages.contains(QStringLiteral("en")) && languages.contains(QStringLiteral("ja"))) << languages.join(' ').toStdString();
    QScrollArea* pageArea = page->pairScrollView();
    if (c.size.isEmpty()) {
        EXPECT_TRUE(pageArea->verticalScrollBar()->isVisible()) << "the smallest window scrolls the page";
    }
    for (const QString& language : languages) {
        SCOPED_TRACE(language.toStdString());
        LanguageType::setCurrentLanguage(LanguageType(language));
        advance(0.5);
        settleAnimations();
        NewPairingDeviceCell* card = page->cardFor(parlon3);
        ASSERT_TRUE(card);
        UnderlineTextArrowButton* link = card->addAvailableDevice();
        ASSERT_TRUE(link->isVisible() && !link->isEnabled());
        movePointer(window.get(), inWindow(link, link->rect().center()));
        advance(0.3);
        QPointer<QWidget> tip = card->addAvailableDeviceTipPopover();
        ASSERT_TRUE(tip && tip->isVisible());
        PopoverTipView* view = PairingPopover::tipView(tip);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->text(), localizable(QStringLiteral("Please enable dual-device connection before connecting a new device")));

        const QRect frame = tip->frameGeometry();
        const QRect linkRect(link->mapToGlobal(QPoint(0, 0)), link->size());
        // The page's scroll bar stands right of its viewport, the cards as wide as the viewport.
        QWidget* viewport = pageArea->viewport();
        const int scrollBarLeft = viewport->mapToGlobal(QPoint(viewport->width(), 0)).x();
        const int rightMargin = scrollBarLeft - 1 - linkRect.right();
        EXPECT_GT(rightMargin, 0);
        EXPECT_LE(frame.right(), linkRect.right()) << "the tip ends " << scrollBarLeft - 1 - frame.right()
                                                   << " px left of the scroll bar, the page's margin is " << rightMargin << " px";
        if (pageArea->verticalScrollBar()->isVisible()) {
            const QRect bar(pageArea->verticalScrollBar()->mapToGlobal(QPoint(0, 0)), pageArea->verticalScrollBar()->size());
            EXPECT_FALSE(frame.intersects(bar));
        }
        EXPECT_TRUE(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(frame));
        EXPECT_TRUE(frame.top() > linkRect.bottom() || frame.bottom() < linkRect.top()) << "beside the link, not over it";
        EXPECT_LT(frame.left(), linkRect.right());
        // The text wrapped, and whole.
        QLabel* text = view->textLabel();
        EXPECT_LE(text->heightForWidth(text->width()), text->height());

        movePointer(window.get(), inWindow(card, QPoint(10, 10)));
        advance(0.2);
        EXPECT_FALSE(tip && tip->isVisible());
        if (language == QStringLiteral("ja") || language == QStringLiteral("zh-Hans"))
            screenshot(window.get(), QStringLiteral("add-link-tip-%1-%2").arg(QLatin1String(c.name), language));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, AddLinkTipEdge,
                         ::testing::Values(TipWindowCase{"smallest", QSize()}, TipWindowCase{"maximised", QSize(1920, 1052)}),
                         [](const ::testing::TestParamInfo<TipWindowCase>& info) { return std::string(info.param.name); });

// The add link of a headset without dual-device connection cannot be followed, and looks it: its
// text and arrow are drawn dimmed, where a link that can be followed is light.
struct AddLinkCase {
    const char* name;
    bool multipoint;
};

class AddLinkLook : public PairingWindowTest, public ::testing::WithParamInterface<AddLinkCase> {};

TEST_P(AddLinkLook, ALinkThatCannotBeFollowedIsDrawnDimmed) {
    const AddLinkCase c = GetParam();
    startDelegate();
    auto headset = plugKivo480WithJWNKTQ(false, {}, c.multipoint);
    ASSERT_TRUE(headset);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(headset);
    ASSERT_TRUE(card);
    UnderlineTextArrowButton* link = card->addAvailableDevice();
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->isEnabled(), c.multipoint);
    const int lightest = lightestDrawn(link);
    if (c.multipoint) EXPECT_GE(lightest, 0xB0);
    else EXPECT_LE(lightest, 0x80);
}

INSTANTIATE_TEST_SUITE_P(Multipoint, AddLinkLook,
                         ::testing::Values(AddLinkCase{"on", true}, AddLinkCase{"off", false}),
                         [](const ::testing::TestParamInfo<AddLinkCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- rows sliding under a resting pointer

// What changes the history rows while the pointer rests.
enum class Slide { historyListWheel, pageWheel, cardAboveUnplugged, historyRefreshed };
struct SlideCase {
    const char* name;
    Slide slide;
    int cards;   // Kivo480 dongles, each with its own card
    int entries; // history entries of each
    int windowHeight;
};

class RestingPointer : public PairingWindowTest, public ::testing::WithParamInterface<SlideCase> {
protected:
    static std::vector<SimHeadsetLink::PairedEntry> history(int entries) {
        std::vector<SimHeadsetLink::PairedEntry> list;
        for (int i = 0; i < entries; ++i)
            list.push_back({quint8(i), false, QByteArray::fromHex("AA00000000") + QByteArray(1, char(i + 1)), QStringLiteral("Phone %1").arg(i + 1)});
        return list;
    }
    // The cards from the top of the page down.
    static std::vector<NewPairingDeviceCell*> cardsTopDown(NewPairingController* page) {
        auto cards = page->cards();
        std::sort(cards.begin(), cards.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return cards;
    }
    // The history row a click at the pointer would land on.
    HistoryRow rowUnderPointer() const {
        for (QWidget* w = window->childAt(window->mapFromGlobal(QCursor::pos())); w; w = w->parentWidget()) {
            auto* list = qobject_cast<RecordListView*>(w->parentWidget());
            if (!list || list->viewport() != w) continue;
            return HistoryRow(list, list->indexAt(w->mapFromGlobal(QCursor::pos())));
        }
        return {};
    }
    // One notch of the wheel turned towards the user, where the pointer rests: the window system
    // hands it to the window, which gives it to the widget under the pointer and on up to the first
    // one that scrolls. Only an event from the window system (spontaneous) travels up that way: one
    // sent as the application's own stops at the row under the pointer, and nothing scrolls.
    void turnWheelDown() {
        QWindow* handle = window->windowHandle();
        const QPointF global = QCursor::pos();
        QWheelEvent wheel(handle->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(handle, &wheel);
        TestUtil::processEvents();
    }
    // Where a row's buttons show, by card and row, top down.
    static std::string rowsShowingButtons(NewPairingController* page) {
        QStringList shown;
        const auto cards = cardsTopDown(page);
        for (std::size_t c = 0; c < cards.size(); ++c) {
            for (const HistoryRow& row : HistoryRows::all(cards[c]))
                if (row.showsButtons()) shown << QStringLiteral("card %1 row %2").arg(c).arg(row.place());
        }
        return shown.join(QStringLiteral("; ")).toStdString();
    }
    static std::string whereIs(NewPairingController* page, const HistoryRow& row) {
        const auto cards = cardsTopDown(page);
        for (std::size_t c = 0; c < cards.size(); ++c) {
            if (cards[c]->tableView() == row.list()) return QStringLiteral("card %1 row %2").arg(c).arg(row.place()).toStdString();
        }
        return "none";
    }
};

TEST_P(RestingPointer, OnlyTheRowUnderItShowsItsButtons) {
    const SlideCase c = GetParam();
    // The pointer starts away from the window, wherever an earlier test left it.
    QCursor::setPos(QPoint(-100, -100));
    TestUtil::processEvents();
    startDelegate();
    std::vector<std::shared_ptr<SimDongle>> kivos;
    std::vector<std::shared_ptr<Dongle>> dongles;
    for (int i = 0; i < c.cards; ++i) {
        kivos.push_back(plugKivo480(nullptr, {}, {}, history(c.entries)));
        dongles.push_back(dongleOf(kivos.back(), false));
        ASSERT_TRUE(dongles.back());
    }
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    window->resize(1200, c.windowHeight);
    TestUtil::processEvents();
    ASSERT_TRUE(pumpUntil([&] {
        const auto cards = page->cards();
        return int(cards.size()) == c.cards &&
               std::all_of(cards.begin(), cards.end(), [&](auto* card) { return HistoryRows::count(card) == c.entries && !card->isLoading(); });
    }));
    settleAnimations();

    // The pointer comes to rest on the first row of the card it will watch, near the row's top.
    const auto cards = cardsTopDown(page);
    NewPairingDeviceCell* watched = cards[c.slide == Slide::cardAboveUnplugged ? 1 : 0];
    const HistoryRow rested = HistoryRows::at(watched, 0);
    RecordListView* restedList = watched->tableView();
    const QRect restedRect = restedList->visualRect(rested.index());
    movePointer(window.get(), inWindow(restedList->viewport(), QPoint(restedRect.width() / 3, restedRect.top() + 10)));
    // A window server reports the move a little later.
    TestUtil::waitUntil([&] { return restedList->hoveredIndex() == rested.index(); });
    ASSERT_EQ(rowUnderPointer().list(), restedList);
    ASSERT_EQ(rowUnderPointer().place(), 0);
    ASSERT_EQ(rowsShowingButtons(page), whereIs(page, rested)) << "the window system's enter shows them";

    switch (c.slide) {
    case Slide::historyListWheel:
    case Slide::pageWheel: {
        // The wheel scrolls the card's history when it is longer than its box, else the page.
        QScrollBar* history = watched->tableView()->verticalScrollBar();
        QScrollBar* scrolled = c.slide == Slide::historyListWheel ? history : page->pairScrollView()->verticalScrollBar();
        ASSERT_EQ(history->maximum() > 0, c.slide == Slide::historyListWheel);
        ASSERT_GT(scrolled->maximum(), 0);
        turnWheelDown();
        EXPECT_GT(scrolled->value(), 0) << "the wheel reached what scrolls";
        break;
    }
    case Slide::historyRefreshed: {
        // The device reports another name for the last entry at a later refresh (a history fetched
        // lately is skipped for a pass): nothing moves, but the card's rows are assigned again.
        link->history.back().name = QStringLiteral("Laptop");
        const HistoryRow last = HistoryRows::at(watched, HistoryRows::count(watched) - 1);
        ASSERT_TRUE(pumpUntil([&] { return last.name() == QStringLiteral("Laptop"); }, 3 * NewPairingController::kCycleSeconds + 5));
        settleAnimations();
        break;
    }
    case Slide::cardAboveUnplugged: {
        const auto top = std::find_if(dongles.begin(), dongles.end(),
                                      [&](const auto& d) { return page->cardFor(DongleDevice::asDevice(d)) == cards[0]; });
        ASSERT_NE(top, dongles.end());
        sim.unplug(kivos[std::size_t(top - dongles.begin())]);
        ASSERT_TRUE(pumpUntil([&] { return int(page->cards().size()) == c.cards - 1; }));
        settleAnimations();
        break;
    }
    }

    const HistoryRow under = rowUnderPointer();
    ASSERT_TRUE(under);
    const bool same = under.list() == restedList && under.place() == 0;
    if (c.slide == Slide::historyRefreshed) EXPECT_TRUE(same) << "the pointer stayed on its row";
    else EXPECT_FALSE(same) << "another row slid under the pointer";
    EXPECT_EQ(rowsShowingButtons(page), whereIs(page, under));
    screenshot(window.get(), QStringLiteral("resting-pointer-") + QLatin1String(c.name));
}

INSTANTIATE_TEST_SUITE_P(Hover, RestingPointer,
                         ::testing::Values(SlideCase{"history_list_wheel", Slide::historyListWheel, 1, 4, 900},
                                           SlideCase{"page_wheel", Slide::pageWheel, 3, 2, 620},
                                           SlideCase{"card_above_unplugged", Slide::cardAboveUnplugged, 3, 2, 900},
                                           SlideCase{"history_refreshed", Slide::historyRefreshed, 1, 2, 900}),
                         [](const ::testing::TestParamInfo<SlideCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- deleting an entry

// An entry deleted from the real window, by the pointer or by the keys: the delete reaches the
// device, the entry's row slides out to the left within 0.3 s on the application's clock while the
// rows below move up into its place, keeping what they show, and cannot be pressed while it slides;
// the list then holds the other entries, and the keyboard is on the row that took the deleted one's
// place.
enum class Owner { kivo480, parlon3 };
enum class Press { pointer, keys };
struct DeleteCase {
    const char* name;
    Owner owner;
    Press press;
    int deleted; // of the three entries
};

class DeletingAnEntry : public KeyboardDriverFixture, public ::testing::WithParamInterface<DeleteCase> {
protected:
    static inline const QStringList kAddresses{QStringLiteral("AA0000000001"), QStringLiteral("BB0000000002"), QStringLiteral("CC0000000003")};
    static inline const QStringList kNames{QStringLiteral("Phone A"), QStringLiteral("Laptop B"), QStringLiteral("Tablet C")};

    // A device of the kind asked for, with the three entries none of them connected.
    std::shared_ptr<DeviceProtocol> plugOwner(Owner owner) {
        if (owner == Owner::kivo480) {
            std::vector<SimHeadsetLink::PairedEntry> history;
            for (int i = 0; i < 3; ++i) history.push_back({quint8(i), false, QByteArray::fromHex(kAddresses[i].toLatin1()), kNames[i]});
            auto dongle = dongleOf(plugKivo480(nullptr, {}, {}, history), false);
            return dongle ? DongleDevice::asDevice(dongle) : nullptr;
        }
        std::vector<SimHeadsetJWNKTQ::PairedEntry> history;
        for (int i = 0; i < 3; ++i) history.push_back({quint8(i), QByteArray::fromHex(kAddresses[i].toLatin1()), false, kNames[i]});
        return plugKivo480WithJWNKTQ(false, history, true);
    }
    // The deletes of `address` the device has received, and whether it still lists the entry.
    int deletesReceived(Owner owner, const QString& address) const {
        const QByteArray bytes = QByteArray::fromHex(address.toLatin1());
        int n = 0;
        if (owner == Owner::kivo480) {
            for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == 14 && r.value.left(6) == bytes;
        } else {
            for (const auto& s : simJwn->seen) n += s.tag1 == 1 && s.tag2 == 9 && s.value.left(6) == bytes;
        }
        return n;
    }
    bool deviceLists(Owner owner, const QString& address) const {
        const QByteArray bytes = QByteArray::fromHex(address.toLatin1());
        if (owner == Owner::kivo480)
            return std::any_of(link->history.begin(), link->history.end(), [&](const auto& e) { return e.address == bytes; });
        return std::any_of(simJwn->history.begin(), simJwn->history.end(), [&](const auto& e) { return e.address == bytes; });
    }
    // The entries the card's list shows, by name, top down.
    static QStringList shownNames(NewPairingDeviceCell* card) {
        QStringList out;
        for (const HistoryRow& row : HistoryRows::all(card)) out << row.name();
        return out;
    }
    // Where the row of the entry named `name` stands in its card's list (which scrolls inside its
    // box), drawn as it is now (rising into a deleted row's place).
    static QPoint at(NewPairingDeviceCell* card, const QString& name) {
        for (const HistoryRow& row : HistoryRows::all(card)) {
            if (row.name() == name) return card->tableView()->visualRect(row.index()).topLeft() + card->tableView()->displacement(row.index());
        }
        return QPoint(-1, -1);
    }
};

TEST_P(DeletingAnEntry, ItsRowSlidesOutLeftAndTheRowsBelowMoveUp) {
    const DeleteCase c = GetParam();
    QCursor::setPos(QPoint(-100, -100));
    startDelegate();
    const std::shared_ptr<DeviceProtocol> device = plugOwner(c.owner);
    ASSERT_TRUE(device);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(device);
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([card] { return HistoryRows::count(card) == 3 && !card->isLoading(); }));
    ASSERT_EQ(shownNames(card), kNames);
    RecordListView* list = card->tableView();
    const HistoryRow gone = HistoryRows::at(card, c.deleted);
    const QString address = kAddresses[c.deleted];
    const QString goneName = kNames[c.deleted];
    std::map<int, int> startY; // the other rows, by their place before
    for (int i = 0; i < 3; ++i)
        if (i != c.deleted) startY[i] = at(card, kNames[i]).y();
    QRect removeAt; // where the row draws its delete button, in the list's viewport

    if (c.press == Press::pointer) {
        // The list scrolled to the row, the pointer on it.
        list->scrollTo(gone.index());
        TestUtil::processEvents();
        const QRect rowRect = list->visualRect(gone.index());
        movePointer(window.get(), list->viewport()->mapTo(window.get(), QPoint(rowRect.width() / 3, rowRect.center().y())));
        ASSERT_TRUE(gone.showsButtons());
        removeAt = gone.button(QStringLiteral("delete"));
        ASSERT_FALSE(removeAt.isEmpty());
        clickAt(list->viewport()->mapTo(window.get(), removeAt.center()));
    } else {
        // The list is one Tab stop; the arrows walk to the entry, its Delete key asks.
        ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
        for (int i = 0; i < c.deleted; ++i) press(Qt::Key_Down);
        ASSERT_EQ(ItemViewReading::focused().name, goneName);
        EXPECT_TRUE(ItemViewReading::focused().actions.contains(QStringLiteral("Delete: ") + goneName));
        removeAt = gone.button(QStringLiteral("delete"));
        press(Qt::Key_Delete);
    }
    HeadsetDeleteDeviceTipView* confirm = PairingPopover::confirmView(QApplication::activePopupWidget());
    ASSERT_TRUE(confirm);
    if (c.press == Press::pointer) {
        click(confirm->deleteButton());
    } else {
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), confirm->deleteButton());
        press(Qt::Key_Space);
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The device's answer starts the slide.
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [card] { return card->rowsSliding(); }, std::chrono::seconds(2)));
    EXPECT_EQ(deletesReceived(c.owner, address), 1);
    EXPECT_FALSE(deviceLists(c.owner, address)) << "the device has let the entry go";
    EXPECT_FALSE(shownNames(card).contains(goneName)) << "the list holds one entry less at once";
    EXPECT_EQ(HistoryRows::count(card), 2);
    const int startX = list->visualRect(list->model()->index(0, 0)).x();

    // Every 50 ms of the application's clock the row stands further left; the rows below it rise.
    std::vector<int> xs;
    std::vector<int> risen; // how far the row just below has risen
    for (int step = 0; step < 6; ++step) {
        ASSERT_FALSE(list->leavingRect().isEmpty()) << "still drawn after " << step * 50 << " ms";
        xs.push_back(list->leavingRect().x());
        if (c.deleted < 2) risen.push_back(startY[c.deleted + 1] - at(card, kNames[c.deleted + 1]).y());
        if (step == 2) {
            // A second press where the sliding row's delete button was asks nothing and sends nothing.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, removeAt.center());
            TestUtil::processEvents();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        advance(0.05);
    }
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i], xs[i - 1]) << "at " << i * 50 << " ms";
    EXPECT_LE(xs.front(), startX);
    EXPECT_GT(xs.back(), startX - list->viewport()->width()) << "not out yet before 0.3 s";
    for (std::size_t i = 1; i < risen.size(); ++i) EXPECT_GE(risen[i], risen[i - 1]);
    advance(0.06);
    EXPECT_FALSE(card->rowsSliding()) << "out within 0.3 s";
    EXPECT_TRUE(list->leavingRect().isEmpty()) << "the row has gone";
    EXPECT_EQ(deletesReceived(c.owner, address), 1);

    // The list after: the other entries, one row higher when they stood below the deleted one.
    QStringList expected = kNames;
    expected.removeAt(c.deleted);
    EXPECT_EQ(shownNames(card), expected);
    for (int i = 0; i < 3; ++i) {
        if (i == c.deleted) continue;
        EXPECT_EQ(at(card, kNames[i]).y(), startY[i] - (i > c.deleted ? PairedDeviceListCell::kHeight : 0)) << i;
    }
    EXPECT_EQ(card->pairedDeviceListBgView()->height(), 142);

    // The keyboard is on the entry that took the deleted one's place (the one above for the last),
    // read by its own name, in view.
    const QString taking = kNames[c.deleted < 2 ? c.deleted + 1 : c.deleted - 1];
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentRow(), c.deleted < 2 ? c.deleted : c.deleted - 1);
    EXPECT_EQ(ItemViewReading::focused().name, taking);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    screenshot(window.get(), QStringLiteral("deleted-entry-") + QLatin1String(c.name));

    // Later refreshes keep it gone.
    advance(NewPairingController::kCycleSeconds + 1);
    EXPECT_EQ(shownNames(card), expected);
}

INSTANTIATE_TEST_SUITE_P(Entries, DeletingAnEntry,
                         ::testing::Values(DeleteCase{"kivo480_pointer_middle", Owner::kivo480, Press::pointer, 1},
                                           DeleteCase{"kivo480_keys_last", Owner::kivo480, Press::keys, 2},
                                           DeleteCase{"parlon3_keys_first", Owner::parlon3, Press::keys, 0},
                                           DeleteCase{"parlon3_pointer_last", Owner::parlon3, Press::pointer, 2}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Thousands of headsets found in the air (one of them reported twice): the scan list holds each once
// but makes rows only for the few in view, and stays one Tab stop before Cancel. From the keyboard
// alone the arrows reach a device in the middle, read by its name, and Return pairs that one with
// the dongle.
class ManyFoundDevices : public KeyboardDriverFixture {};

TEST_F(ManyFoundDevices, TheArrowsReachOneInTheMiddleAndReturnPairsIt) {
    constexpr int kFound = 3000;
    constexpr int kWanted = 1717;
    const auto addressOf = [](int i) { return QStringLiteral("%1").arg(0xA00000000000LL + i, 12, 16, QLatin1Char('0')).toUpper(); };
    const auto nameOf = [](int i) { return QStringLiteral("Headset %1").arg(i, 4, 10, QLatin1Char('0')); };
    startDelegate();
    auto dongle = dongleOf(plugKivo480(nullptr, {}, {}), false);
    ASSERT_TRUE(dongle);
    for (int i = 0; i < kFound; ++i) link->scanResults.push_back({QByteArray::fromHex(addressOf(i).toLatin1()), nameOf(i)});
    link->scanResults.push_back({QByteArray::fromHex(addressOf(kWanted).toLatin1()), nameOf(kWanted)});
    link->scanReportDelayMs = 0;
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    QPointer<QWidget> add(page->cardFor(DongleDevice::asDevice(dongle))->addAvailableDevice());
    ASSERT_TRUE(tabUntil([&add](QWidget* w) { return w == add; }));
    press(Qt::Key_Return);
    QPointer<SearchView> sheet;
    ASSERT_TRUE(pumpUntil([&sheet] {
        sheet = shown<SearchView>();
        return sheet && sheet->devices().size() == std::size_t(kFound) && sheet->tableView()->count() == kFound;
    }));
    settle();
    EXPECT_EQ(sheet->devices().size(), std::size_t(kFound)) << "the one reported twice is listed once";
    RecordListView* list = sheet->tableView();
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();

    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }, 4));
    EXPECT_EQ(list->currentRow(), 0) << "the list is entered on its first device";
    // Page Down and Down walk to the device wanted.
    const auto current = [list] { return list->currentRow(); };
    for (int i = 0; i < kFound && current() + 10 < kWanted; ++i) press(Qt::Key_PageDown);
    for (int i = 0; i < 20 && current() < kWanted; ++i) press(Qt::Key_Down);
    for (int i = 0; i < 20 && current() > kWanted; ++i) press(Qt::Key_Up);
    settle();
    ASSERT_EQ(focus(), list);
    ASSERT_EQ(current(), kWanted);
    EXPECT_EQ(list->currentIndex().data().toString(), nameOf(kWanted));
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(kWanted))) << "the row reached is scrolled into view";

    // One Tab stop: Tab leaves for Cancel, Backtab comes back to the same device.
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), sheet->cancelBtn());
    press(Qt::Key_Backtab);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(current(), kWanted);

    const QByteArray wanted = QByteArray::fromHex(addressOf(kWanted).toLatin1());
    const auto pairingsAsked = [this](const QByteArray& address) {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == 13 && r.value.left(6) == address;
        return n;
    };
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return pairingsAsked(wanted) == 1; }));
    ASSERT_TRUE(pumpUntil([&sheet] { return !sheet || !sheet->isVisible(); }, 30)) << "the sheet closed once paired";
    EXPECT_TRUE(std::any_of(link->history.begin(), link->history.end(), [&](const auto& e) { return e.address == wanted; }))
        << "the dongle paired the device reached";
    int anyPairing = 0;
    for (const auto& r : dongleSim->dongleRequests()) anyPairing += r.tag1 == 16 && r.tag2 == 13;
    EXPECT_EQ(anyPairing, 1) << "only the device reached was asked for";
}

// A dongle remembering 200 devices: its card's list draws only the few in view however far the
// keyboard walks. From the keyboard alone Down reaches a device in the middle, its Connect reaches
// the dongle, the next device's Delete key asks, its confirmed deletion reaches the dongle, and the
// keyboard lands on the device taking the deleted one's place.
class ManyPairedDevices : public KeyboardDriverFixture {};

TEST_F(ManyPairedDevices, TheKeyboardConnectsOneInTheMiddleAndDeletesTheNext) {
    constexpr int kRemembered = 200;
    constexpr int kWanted = 117;
    const auto addressOf = [](int i) { return QByteArray::fromHex(QStringLiteral("AA00000%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1()); };
    const auto nameOf = [](int i) { return QStringLiteral("Device %1").arg(i, 3, 10, QLatin1Char('0')); };
    std::vector<SimHeadsetLink::PairedEntry> history;
    for (int i = 0; i < kRemembered; ++i) history.push_back({quint8(i), false, addressOf(i), nameOf(i)});
    startDelegate();
    auto dongle = dongleOf(plugKivo480(nullptr, {}, {}, history), false);
    ASSERT_TRUE(dongle);
    QPointer<NewPairingDeviceCell> card;
    if (NewPairingController* page = openPairingPage()) card = page->cardFor(DongleDevice::asDevice(dongle));
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([&] { return card->historyDevices().size() == std::size_t(kRemembered) && !card->isLoading(); }));
    RecordListView* list = card->tableView();
    EXPECT_EQ(HistoryRows::count(card), kRemembered) << "the list says how many it holds";
    const auto widgetsMade = [&card] { return card->findChildren<QWidget*>().size(); };
    const auto made = widgetsMade();
    // What the keyboard is on, as a screen reader reads it.
    const auto nameOn = [&] { return focus() == list ? ItemViewReading::focused().name : QString(); };
    const auto walkTo = [&](int wanted) {
        for (int i = 0; i < kRemembered && !nameOn().isEmpty() && nameOn() != nameOf(wanted); ++i)
            press(nameOn().mid(7).toInt() < wanted ? Qt::Key_Down : Qt::Key_Up);
    };

    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    EXPECT_EQ(nameOn(), nameOf(0)) << "Tab enters the list on its first row";
    walkTo(kWanted);
    ASSERT_EQ(nameOn(), nameOf(kWanted));
    EXPECT_EQ(ItemViewReading::focused().place, kWanted);
    EXPECT_EQ(ItemViewReading::focused().actions.value(0), QStringLiteral("Connect: ") + nameOf(kWanted)) << "the row's Connect first";
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(kWanted))) << "scrolled into view";
    EXPECT_EQ(widgetsMade(), made) << "walking the list makes no widgets";

    const auto asked = [this](quint32 tag2, const QByteArray& address) {
        int n = 0;
        for (const auto& r : dongleSim->dongleRequests()) n += r.tag1 == 16 && r.tag2 == tag2 && r.value.left(6) == address;
        return n;
    };
    press(Qt::Key_Space);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return asked(7, addressOf(kWanted)) == 1; }, std::chrono::seconds(5)));
    // The entry whose connection runs keeps its spinner while the keyboard leaves the list and the
    // list scrolls back to its top.
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), list);
    list->verticalScrollBar()->setValue(0);
    TestUtil::processEvents();
    ASSERT_TRUE(card->hasRunningOperation()) << "the dongle answers the connection later";
    EXPECT_TRUE(HistoryRows::at(card, kWanted).busy());
    EXPECT_EQ(HistoryRows::at(card, kWanted).status(), QStringLiteral("Connecting"));
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return !card->hasRunningOperation(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(std::any_of(link->history.begin(), link->history.end(), [&](const auto& e) { return e.address == addressOf(kWanted) && e.connected; }))
        << "the dongle connected the device reached";

    // The next row's Delete, by the arrows and its key; its confirmation by the keyboard.
    settle();
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    walkTo(kWanted + 1);
    ASSERT_EQ(nameOn(), nameOf(kWanted + 1));
    EXPECT_TRUE(ItemViewReading::focused().actions.contains(QStringLiteral("Delete: ") + nameOf(kWanted + 1)));
    press(Qt::Key_Delete);
    HeadsetDeleteDeviceTipView* confirm = PairingPopover::confirmView(QApplication::activePopupWidget());
    ASSERT_TRUE(confirm);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), confirm->deleteButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return asked(14, addressOf(kWanted + 1)) == 1 && card->rowsSliding(); },
                                            std::chrono::seconds(5)));
    advance(0.4);
    EXPECT_FALSE(card->rowsSliding());
    EXPECT_EQ(card->historyDevices().size(), std::size_t(kRemembered - 1));
    EXPECT_EQ(HistoryRows::count(card), kRemembered - 1);
    EXPECT_FALSE(std::any_of(link->history.begin(), link->history.end(), [&](const auto& e) { return e.address == addressOf(kWanted + 1); }))
        << "the dongle has let the entry go";
    // The keyboard is on the device taking the deleted one's place, read by its own name at its place.
    EXPECT_EQ(nameOn(), nameOf(kWanted + 2));
    EXPECT_EQ(ItemViewReading::focused().place, kWanted + 1);
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(kWanted + 1)));
    EXPECT_EQ(widgetsMade(), made);
}

// The dongle unplugged while a deleted entry's row slides: its card goes with the row, and the
// slide leaves nothing behind on the clock.
TEST_F(PairingWindowTest, ADongleUnpluggedWhileARowSlidesTakesItsCardAway) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {},
                            {{0, false, bytes("AA0000000001"), QStringLiteral("Phone A")},
                             {1, false, bytes("BB0000000002"), QStringLiteral("Laptop B")}});
    auto dongle = dongleOf(kivo, false);
    ASSERT_TRUE(dongle);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    QPointer<NewPairingDeviceCell> card = page->cardFor(DongleDevice::asDevice(dongle));
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([&] { return HistoryRows::count(card) == 2 && !card->isLoading(); }));
    ASSERT_TRUE(HistoryRows::at(card, 0).press(QStringLiteral("delete")));
    HeadsetDeleteDeviceTipView* confirm = PairingPopover::confirmView(QApplication::activePopupWidget());
    ASSERT_TRUE(confirm);
    click(confirm->deleteButton());
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return card->rowsSliding(); }, std::chrono::seconds(2)));
    advance(0.1);
    QPointer<RecordListView> list = card->tableView();
    dongle.reset();
    sim.unplug(kivo);
    ASSERT_TRUE(pumpUntil([&] { return page->devices().empty(); }));
    advance(1);
    settleAnimations();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
    EXPECT_FALSE(list);
    EXPECT_TRUE(page->blankView()->isVisible());
    advance(1);
}

// ---------------------------------------------------------------- multipoint off without the dongle's address

// A Kivo480 that never tells its address: turning a Dialon's multipoint off still goes through the
// headset's close, which refuses the empty address without a request; the refusal is judged like a
// refusal of the headset: the switch stays on, and the headset's call state is asked so that a call
// is named on the switch.
struct NoAddressCase {
    const char* name;
    bool calling;
};

class MultipointOffWithoutAddress : public PairingWindowTest, public ::testing::WithParamInterface<NoAddressCase> {};

TEST_P(MultipointOffWithoutAddress, IsJudgedAsTheHeadsetsRefusal) {
    const NoAddressCase c = GetParam();
    startDelegate();
    beforePlug = [](SimDongle& kivo) { kivo.setAnswer(17, 1, SimAnswer::silence()); };
    auto dialon = plugKivo480WithJWNKTQ(true, {}, true);
    ASSERT_TRUE(dialon);
    ASSERT_FALSE(std::dynamic_pointer_cast<Dongle480>(dialon->dongle())->bluetoothAddress().has_value());
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(dialon);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->titleSwitch()->isOn());
    simJwn->calling = c.calling;
    simJwn->seen.clear();
    MacToggle::lastButtonPressTime().reset();
    click(card->titleSwitch());
    advance(1.5);
    bool askedCall = false, closeSent = false;
    for (const auto& s : simJwn->seen) {
        askedCall |= s.tag1 == 2 && s.tag2 == 30;
        closeSent |= s.tag1 == 1 && s.tag2 == 16;
    }
    EXPECT_TRUE(askedCall) << "the call state is asked after the refusal";
    EXPECT_FALSE(closeSent) << "no close request without an address reaches the headset";
    EXPECT_TRUE(card->titleSwitch()->isOn());
    EXPECT_FALSE(card->titleProgressing());
    EXPECT_TRUE(dialon->multipointPairingState());
    auto* tip = PairingPopover::tipView(QApplication::activePopupWidget());
    if (c.calling) {
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->text(), QStringLiteral("This action is not supported during a call. Please try again later."));
    } else {
        EXPECT_FALSE(tip);
    }
}

INSTANTIATE_TEST_SUITE_P(Call, MultipointOffWithoutAddress,
                         ::testing::Values(NoAddressCase{"in_a_call", true}, NoAddressCase{"no_call", false}),
                         [](const ::testing::TestParamInfo<NoAddressCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- second-device sheet of a Dialon

// The Dialon's sheet ends on the first link report of a connection, whichever device it names: the
// first device coming back and the dongle's own link end it as a new device does; a device going
// away does not.
struct LinkReportCase {
    const char* name;
    const char* address;
    bool connected;
    bool ends;
};

class DialonSecondDeviceSheet : public PairingWindowTest, public ::testing::WithParamInterface<LinkReportCase> {};

TEST_P(DialonSecondDeviceSheet, EndsOnTheFirstReportedConnection) {
    const LinkReportCase c = GetParam();
    startDelegate();
    auto dialon = plugKivo480WithJWNKTQ(true, {{0, bytes("AA0000000001"), true, QStringLiteral("Phone A")}}, true);
    ASSERT_TRUE(dialon);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(dialon);
    ASSERT_TRUE(card && card->addAvailableDevice()->isEnabled());
    click(card->addAvailableDevice());
    advance(1);
    QPointer<ConnectSecondDeviceAlert> sheet = shown<ConnectSecondDeviceAlert>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(simJwn->pairingMode);
    simJwn->seen.clear();
    SimHeadsetJWNKTQ::pushLink(*dongleSim, bytes(c.address), c.connected, "Device");
    advance(1);
    int leaves = 0;
    for (const auto& s : simJwn->seen) leaves += s.tag1 == 1 && s.tag2 == 35;
    EXPECT_EQ(leaves, c.ends ? 1 : 0);
    EXPECT_EQ(simJwn->pairingMode, !c.ends);
    EXPECT_EQ(sheet && sheet->isVisible(), !c.ends);
    if (sheet && sheet->isVisible()) click(sheet->cancleBtn());
    advance(1);
}

INSTANTIATE_TEST_SUITE_P(Reports, DialonSecondDeviceSheet,
                         ::testing::Values(LinkReportCase{"new_device", "BB0000000002", true, true},
                                           LinkReportCase{"first_device_back", "AA0000000001", true, true},
                                           LinkReportCase{"dongle_link", "A1B2C3D4E5F6", true, true},
                                           LinkReportCase{"device_going_away", "BB0000000002", false, false}),
                         [](const ::testing::TestParamInfo<LinkReportCase>& info) { return std::string(info.param.name); });

} // namespace
