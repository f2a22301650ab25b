// The account centre's pickers from the keyboard, in the application's own window: the feedback
// form's product grid and screenshots, the edit sheet's province and city picker and its birthday
// calendar. Keys go through the window system to the focused control, as a user's do.
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageCollectionItem.h"
#include "Components/ImageFileDialog.h"
#include "Components/LinkedDatePicker.h"
#include "Components/StateButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackProductView.h"
#include "Controller/Account/View/FeedbackProductViewItem.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/RegionSelectView.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Extensions/StringLocalizable.h"
#include "common/GlobalVar.h"
#include "common/View/TarvoView.h"
#include "Extensions/TabOrder.h"
#include "support/AccessibilityChecks.h"
#include "support/PixelChecks.h"
#include "AccountPageFixture.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <set>

namespace {

class PickerKeyboard : public AccountPageFixture {
protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        UserStore::clearUserDataForLogout();
    }

    // The account page of a signed-in user, its window the active one as the user's click makes it.
    AccountViewController& openAccount() {
        AccountViewController& page = AccountPageFixture::openAccount();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return page;
    }
    template <typename T>
    T* sheet() const {
        for (T* s : window->findChildren<T*>()) {
            if (s->isVisible() && !s->isClosing()) return s;
        }
        return nullptr;
    }
    FeedbackView* openFeedback(AccountViewController& page) {
        click(page.otherView->feedbackButton);
        settle();
        return sheet<FeedbackView>();
    }
    // The edit sheet of a phone account in China, which has the District row.
    EditUserInfoView* openEditSheet(AccountViewController& page) {
        GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(QStringLiteral("China"), QStringLiteral("86"), QString()));
        TestUtil::processEvents();
        click(page.infoView->editButton);
        settle();
        return sheet<EditUserInfoView>();
    }
    // The edit sheet's district picker opened from the keyboard (Tab to the District button, Space).
    RegionSelectView* openDistrictPicker(EditUserInfoView* form) {
        if (!form || !tabTo(form->regionButton)) return nullptr;
        press(Qt::Key_Space);
        RegionSelectView* picker = form->regionView;
        return picker && picker->isVisible() ? picker : nullptr;
    }
    // A button of the calendar's month bar, by its name.
    static QToolButton* monthBar(LinkedDatePicker* picker, const char* name) {
        return picker->calendarDatePicker()->findChild<QToolButton*>(QLatin1String(name));
    }
    // The birthday calendar opened from the keyboard, on its day grid.
    LinkedDatePicker* openBirthdayPicker(EditUserInfoView* form) {
        if (!form || !tabTo(form->brithdayButton)) return nullptr;
        press(Qt::Key_Space);
        LinkedDatePicker* picker = form->datePicker;
        return picker && picker->isVisible() ? picker : nullptr;
    }
    void settle() {
        advance(0.4);
        TestUtil::waitUntil([] { return false; }, 100);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        TestUtil::processEvents();
    }
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
        TestUtil::processEvents();
    }
    QWidget* focus() const { return window->focusWidget(); }
    // The text of the name the keyboard is on.
    QString focusText() const {
        auto* label = qobject_cast<QLabel*>(focus());
        return label ? label->text() : QString();
    }
    // The colour the window shows at a point of `widget`.
    QColor shownAt(const QWidget* widget, QPoint point) const { return drawnPixel(window.get(), widget->mapTo(window.get(), point)); }
    // Tab, as often as it takes, until the keyboard is on `wanted`.
    bool tabTo(const QWidget* wanted, int limit = 60) {
        for (int i = 0; i < limit && focus() != wanted; ++i) press(Qt::Key_Tab);
        return focus() == wanted;
    }
    // Where Tab goes from the control the keyboard is on: the controls met before it comes back.
    QList<QWidget*> tabCycle(int limit = 40) {
        QList<QWidget*> met{focus()};
        for (int i = 0; i < limit; ++i) {
            press(Qt::Key_Tab);
            if (focus() == met.first()) return met;
            met << focus();
        }
        return met;
    }
    static QString accessibleName(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }
    static QAccessible::Role accessibleRole(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); }
    static bool accessibleSelected(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state().selected; }
    // `count` small pictures of different colours saved in `dir`, in order (fewer if one cannot be saved).
    static QList<QUrl> savePictures(const QTemporaryDir& dir, int count) {
        QList<QUrl> files;
        for (int i = 0; i < count; ++i) {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 120, 200));
            const QString path = dir.filePath(QStringLiteral("shot-%1.png").arg(i));
            if (image.save(path)) files << QUrl::fromLocalFile(path);
        }
        return files;
    }
    // `count` pictures saved in `dir` (`files`), chosen in the feedback form from its placeholder
    // with Tab and Space: the tiles shown then; none when a picture could not be saved.
    QList<ImageCollectionItem*> choosePicturesWithTheKeys(FeedbackView* form, const QTemporaryDir& dir, int count, QList<QUrl>& files) {
        files = savePictures(dir, count);
        if (files.size() != count) return {};
        form->imagePackerView->fileChooser = [files](QWidget*) { return std::optional<QList<QUrl>>(files); };
        if (!tabTo(form->imagePackerView->addButton())) return {};
        press(Qt::Key_Space);
        return form->imagePackerView->visibleItems();
    }
    // Whether `widget` lies wholly inside the visible part of the feedback form's scroll view.
    static bool shownInForm(FeedbackView* form, const QWidget* widget) {
        QWidget* view = form->scrollView->viewport();
        const QRect at(widget->mapTo(view, QPoint(0, 0)), widget->size());
        return view->rect().contains(at);
    }
    static bool isWithin(const QWidget* widget, const QWidget* ancestor) { return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget)); }
};

FeedbackProductViewItem* tileNamed(FeedbackProductView* picker, const QString& name) {
    for (FeedbackProductViewItem* item : picker->items()) {
        if (item->productName() == name) return item;
    }
    return nullptr;
}

} // namespace

// The product grid is one Tab stop on the current choice; the arrows move through the grid as it
// is laid out, the tile the keyboard is on is lit and ringed, Space or Return chooses it, and the
// keyboard goes back to the product row when the picker closes, by Escape or by Confirm.
TEST_F(PickerKeyboard, FeedbackProductGridIsOneTabStopWalkedWithTheArrows) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    ASSERT_TRUE(tabTo(form->productButton));
    press(Qt::Key_Space);
    QPointer<FeedbackProductView> picker = form->productView();
    ASSERT_TRUE(picker && picker->isVisible());
    FeedbackProductViewItem* none = tileNamed(picker, QStringLiteral("None"));
    ASSERT_TRUE(none);
    EXPECT_EQ(focus(), none) << "the keyboard is not on the current choice";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), none);
    for (FeedbackProductViewItem* item : picker->items()) {
        EXPECT_EQ(accessibleName(item), item->productName());
        EXPECT_EQ(accessibleRole(item), QAccessible::ListItem);
        EXPECT_EQ(accessibleSelected(item), item == none) << item->productName().toStdString();
    }
    const QList<QWidget*> stops = tabCycle();
    EXPECT_EQ(stops, (QList<QWidget*>{none, picker->cancelButton, picker->confirmButton}));

    // Two columns, four rows: None stands bottom right.
    const struct {
        Qt::Key key;
        const char* lands;
    } walk[] = {{Qt::Key_Up, "KIVO470 USB-A"}, {Qt::Key_Left, "KIVO480 USB-C"}, {Qt::Key_Left, "KIVO480 USB-C"},
                {Qt::Key_Down, "KIVO470 USB-C"}, {Qt::Key_Right, "None"},        {Qt::Key_Home, "DIALON"},
                {Qt::Key_Right, "PARLON2 PLUS"}, {Qt::Key_Down, "KIVO480 USB-A"}};
    for (const auto& step : walk) {
        press(step.key);
        FeedbackProductViewItem* tile = tileNamed(picker, QString::fromLatin1(step.lands));
        EXPECT_EQ(focus(), tile) << step.lands;
        EXPECT_EQ(KeyboardFocusRing::ringedControl(), tile) << step.lands;
    }
    // The tile the keyboard is on has its lit ground; the others the grid's.
    FeedbackProductViewItem* at = tileNamed(picker, QStringLiteral("KIVO480 USB-A"));
    expectNear(shownAt(at, QPoint(4, at->height() / 2)), NSColor::_393939(), 3);
    FeedbackProductViewItem* beside = tileNamed(picker, QStringLiteral("PARLON2"));
    expectNear(shownAt(beside, QPoint(4, beside->height() / 2)), NSColor::_2F2F2F(), 3);

    press(Qt::Key_Space);
    EXPECT_TRUE(at->isSelected());
    EXPECT_TRUE(accessibleSelected(at));
    EXPECT_FALSE(none->isSelected());
    EXPECT_FALSE(accessibleSelected(none));
    // Tab leaves the grid and comes back to the choice.
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), at);

    // Escape gives up the choice; the keyboard is back on the product row.
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(picker);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(focus(), form->productButton) << "the keyboard did not go back to the product row";
    EXPECT_EQ(form->productName(), QStringLiteral("None"));

    // Again, and Confirm with Return on the chosen tile's neighbour chosen by Return.
    press(Qt::Key_Space);
    picker = form->productView();
    ASSERT_TRUE(picker && picker->isVisible());
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    EXPECT_TRUE(tileNamed(picker, QStringLiteral("DIALON"))->isSelected());
    ASSERT_TRUE(tabTo(picker->confirmButton));
    press(Qt::Key_Space);
    settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->productName(), QStringLiteral("DIALON"));
    // Chosen, the keyboard lands where a second Return opens nothing.
    EXPECT_TRUE(TabOrder::startsNothing(focus()));
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(form->productView() && form->productView()->isVisible());
    EXPECT_TRUE(tabTo(form->productButton)) << "Tab goes on from there";
}

// The names of a level of the province and city picker are one Tab stop walked with the arrows;
// Return chooses a province and the keyboard goes on to its cities, then back to the provinces;
// Escape and Confirm give the keyboard back to the District button.
TEST_F(PickerKeyboard, DistrictPickerIsWalkedWithTheArrowsAndGivesTheKeyboardBack) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    RegionSelectView* picker = openDistrictPicker(form);
    ASSERT_TRUE(picker);
    QList<QLabel*> provinces = picker->itemLabels();
    ASSERT_GT(provinces.size(), 12);
    EXPECT_EQ(focus(), provinces.first());
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), provinces.first());
    for (QLabel* label : provinces) {
        EXPECT_EQ(accessibleName(label), label->text());
        EXPECT_EQ(accessibleRole(label), QAccessible::ListItem);
    }
    // One stop for the names; Cancel (Confirm waits for a city).
    EXPECT_EQ(tabCycle(), (QList<QWidget*>{provinces.first(), picker->findChild<StateButton*>(QStringLiteral("cancelButton"))}));

    // Down the column, across to the next one at the same height, and back.
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), provinces.at(1));
    press(Qt::Key_Right);
    QLabel* across = qobject_cast<QLabel*>(focus());
    ASSERT_TRUE(across && provinces.contains(across));
    EXPECT_GT(across->x(), provinces.at(1)->x());
    EXPECT_LT(std::abs(across->geometry().center().y() - provinces.at(1)->geometry().center().y()), across->height() + 14);
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), provinces.at(1));
    // The name the keyboard is on is lit.
    expectNear(shownAt(provinces.at(1), QPoint(provinces.at(1)->width() - 6, provinces.at(1)->height() / 2)), NSColor::_393939(), 3);
    expectNear(shownAt(provinces.at(2), QPoint(provinces.at(2)->width() - 6, provinces.at(2)->height() / 2)), NSColor::_2F2F2F(), 3);

    // A province of several cities: its cities, the keyboard on the first.
    QLabel* hebei = nullptr;
    for (QLabel* label : provinces) {
        if (label->text() == QLatin1String("Hebei")) hebei = label;
    }
    ASSERT_TRUE(hebei);
    while (focus() != hebei && provinces.contains(qobject_cast<QLabel*>(focus()))) {
        const qsizetype before = provinces.indexOf(qobject_cast<QLabel*>(focus()));
        press(Qt::Key_Down);
        if (provinces.indexOf(qobject_cast<QLabel*>(focus())) == before) break;
    }
    ASSERT_EQ(focus(), hebei);
    press(Qt::Key_Return);
    ASSERT_TRUE(picker->showsCities());
    const QList<QLabel*> cities = picker->itemLabels();
    ASSERT_GT(cities.size(), 1);
    EXPECT_EQ(focus(), cities.first());
    EXPECT_EQ(picker->selectedProvinceLabel->text(), QStringLiteral("Hebei"));
    // The province label, above the names, leads back to the provinces.
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), picker->selectedProvinceLabel);
    press(Qt::Key_Space);
    EXPECT_FALSE(picker->showsCities());
    EXPECT_EQ(focusText(), QStringLiteral("Hebei"));
    press(Qt::Key_Return);
    ASSERT_TRUE(picker->showsCities());
    press(Qt::Key_Down);
    const QString city = focusText();
    EXPECT_EQ(city, picker->itemLabels().at(1)->text());
    press(Qt::Key_Space);
    EXPECT_FALSE(picker->showsCities());
    EXPECT_EQ(focusText(), QStringLiteral("Hebei"));
    EXPECT_TRUE(accessibleSelected(focus()));

    // Escape: the sheet again, the keyboard on the District button, nothing taken.
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(focus(), form->regionButton) << "the keyboard did not go back to the District button";
    EXPECT_TRUE(form->regionTextField->text().isEmpty());

    // Once more, to Confirm.
    press(Qt::Key_Space);
    ASSERT_TRUE(picker->isVisible());
    press(Qt::Key_Down);  // Tianjin, a city of its own
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo(picker->confirmButton));
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(form->regionTextField->text(), QStringLiteral("Tianjin Tianjin"));
    // Chosen, the keyboard lands where a second Return opens nothing.
    EXPECT_TRUE(TabOrder::startsNothing(focus()));
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(tabTo(form->regionButton)) << "Tab goes on from there";
}

// Each chosen screenshot is a Tab stop named by its place; Space previews it, Delete or BackSpace
// removes it and the keyboard stays in the row: on the next picture, the add tile, or with none
// left the wide placeholder.
TEST_F(PickerKeyboard, ScreenshotsArePreviewedAndRemovedFromTheKeyboard) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    GQImagePickerView* pictures = form->imagePackerView;
    QTemporaryDir dir;
    QList<int> previewed;
    pictures->previewer = [&previewed](const QList<QUrl>&, int index) { previewed << index; };
    QList<QUrl> files;
    QList<ImageCollectionItem*> tiles = choosePicturesWithTheKeys(form, dir, 3, files);
    ASSERT_EQ(tiles.size(), 4);
    // The keyboard goes on to the first picture added, ringed and in the form's view, rather
    // than on to whatever follows the placeholder that hid.
    EXPECT_EQ(focus(), tiles[0]) << "the keyboard left the pictures";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), tiles[0]);
    EXPECT_TRUE(shownInForm(form, tiles[0]));
    // Every tile, a picture or the add tile, reads as a button.
    for (ImageCollectionItem* tile : tiles) EXPECT_EQ(accessibleRole(tile), QAccessible::PushButton) << accessibleName(tile).toStdString();

    ASSERT_TRUE(tabTo(tiles[0]));
    EXPECT_EQ(accessibleName(tiles[0]), QStringLiteral("Screenshot 1"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), tiles[1]);
    EXPECT_EQ(accessibleName(tiles[1]), QStringLiteral("Screenshot 2"));
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), tiles[1]);
    EXPECT_TRUE(tiles[1]->deleteButton()->isVisible()) << "the picture the keyboard is on shows no badge";
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(previewed, (QList<int>{1, 1}));

    press(Qt::Key_Delete);
    EXPECT_EQ(pictures->getSelectedImageURLs(), (QList<QUrl>{files[0], files[2]}));
    EXPECT_EQ(focus(), tiles[1]) << "the keyboard left the row";
    EXPECT_EQ(accessibleName(tiles[1]), QStringLiteral("Screenshot 2"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(pictures->getSelectedImageURLs(), (QList<QUrl>{files[0]}));
    EXPECT_EQ(focus(), tiles[1]);
    EXPECT_TRUE(tiles[1]->isAddButton());
    press(Qt::Key_Delete);  // the add tile holds no picture to remove
    EXPECT_EQ(pictures->getSelectedImageURLs().size(), 1);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), tiles[0]);
    press(Qt::Key_Delete);
    EXPECT_TRUE(pictures->getSelectedImageURLs().isEmpty());
    EXPECT_EQ(focus(), pictures->addButton());
    EXPECT_EQ(previewed.size(), 2);
}

// The keyboard's ring shows whole round every tile of the screenshots' row, the first and the last
// included: the row keeps room for it on every side.
TEST_F(PickerKeyboard, TheRingShowsWholeRoundEveryPictureTile) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    QTemporaryDir dir;
    QList<QUrl> files;
    const QList<ImageCollectionItem*> tiles = choosePicturesWithTheKeys(form, dir, 4, files);
    ASSERT_EQ(tiles.size(), 5);
    ASSERT_TRUE(tiles.last()->isAddButton());
    // The window with the ring round each tile in turn (Tab along the row, then one Backtab), with
    // how far the row was scrolled; the form scrolled alike in all of them.
    struct Shot {
        ImageCollectionItem* ringed;
        int rowScrolled;
        QImage window;
    };
    QList<Shot> shots;
    auto* row = qobject_cast<QScrollArea*>(form->imagePackerView->collectionView());
    ASSERT_TRUE(row);
    const int scrolled = form->scrollView->verticalScrollBar()->value();
    auto shoot = [&](ImageCollectionItem* tile) {
        ASSERT_TRUE(TestUtil::waitUntil([tile] { return KeyboardFocusRing::ringedControl() == tile; })) << "no ring";
        TestUtil::processEvents();
        shots << Shot{tile, row->horizontalScrollBar()->value(), window->grab().toImage().convertToFormat(QImage::Format_RGB32)};
        ASSERT_EQ(shots.last().window.size(), window->size()) << "grabbed at one pixel a point";
        ASSERT_EQ(form->scrollView->verticalScrollBar()->value(), scrolled);
    };
    for (ImageCollectionItem* tile : tiles) {
        ASSERT_TRUE(tabTo(tile));
        shoot(tile);
    }
    screenshot(window.get(), QStringLiteral("picker-keyboard-tile-ring"));
    press(Qt::Key_Backtab);
    shoot(tiles[tiles.size() - 2]);
    for (int i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // Compared with the window whose ring is round another tile, clear of this one's, the row
        // scrolled alike.
        const Shot& on = shots[i];
        const auto other = std::find_if(shots.begin(), shots.end(), [&on](const Shot& s) { return s.ringed != on.ringed && s.rowScrolled == on.rowScrolled; });
        ASSERT_NE(other, shots.end());
        const RingSides sides = ringSidesAround(tiles[i], on.window, other->window);
        const int across = tiles[i]->width() - 4;
        const int down = tiles[i]->height() - 4;
        EXPECT_GE(sides.top, across);
        EXPECT_GE(sides.bottom, across);
        if (tiles[i]->isAddButton()) {
            EXPECT_GE(sides.left, down);
            EXPECT_GE(sides.right, down);
        }
    }
}

// A picture added from the add tile takes the keyboard where the add tile stood, and the first
// picture of the row reads as a button after the others were deleted, as before.
TEST_F(PickerKeyboard, PictureAddedFromTheAddTileTakesTheKeyboard) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    GQImagePickerView* pictures = form->imagePackerView;
    QTemporaryDir dir;
    const QList<QUrl> files = savePictures(dir, 2);
    ASSERT_EQ(files.size(), 2);
    int asked = 0;
    pictures->fileChooser = [&files, &asked](QWidget*) { return std::optional<QList<QUrl>>(QList<QUrl>{files.at(asked++ % 2)}); };
    ASSERT_TRUE(tabTo(pictures->addButton()));
    press(Qt::Key_Return);
    QList<ImageCollectionItem*> tiles = pictures->visibleItems();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(focus(), tiles[0]);
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), tiles[1]);
    ASSERT_TRUE(tiles[1]->isAddButton());
    press(Qt::Key_Space);
    tiles = pictures->visibleItems();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(focus(), tiles[1]);
    EXPECT_EQ(accessibleName(tiles[1]), QStringLiteral("Screenshot 2"));
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), tiles[1]);
    EXPECT_TRUE(shownInForm(form, tiles[1]));
    // The first picture deleted, the one that moves into its tile still reads as a button.
    press(Qt::Key_Backtab);
    ASSERT_EQ(focus(), tiles[0]);
    press(Qt::Key_Delete);
    EXPECT_EQ(accessibleName(tiles[0]), QStringLiteral("Screenshot 1"));
    EXPECT_EQ(accessibleRole(tiles[0]), QAccessible::PushButton);
    // Its picture and the view under it are no part of what a screen reader is shown.
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(tiles[0]);
    for (int i = 0; i < tile->childCount(); ++i) {
        EXPECT_NE(tile->child(i)->object(), tiles[0]->thumbnailImageView());
        EXPECT_NE(tile->child(i)->object(), tiles[0]->tarvoView());
    }
}

// Through the application's own picture chooser: the first picture chosen takes the keyboard,
// ringed and in the form's view, once the chooser has closed and the window is back in front.
TEST_F(PickerKeyboard, FirstPictureFromTheChooserTakesTheKeyboard) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    GQImagePickerView* pictures = form->imagePackerView;
    QTemporaryDir dir;
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(QColor(20, 160, 90));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("chosen.png"))));
    ASSERT_TRUE(tabTo(pictures->addButton()));
    press(Qt::Key_Space);
    ImageFileDialog* chooser = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&chooser] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ImageFileDialog*>(w); d && d->isVisible()) chooser = d;
        }
        return chooser != nullptr;
    }));
    chooser->setDirectory(dir.path());
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("chosen.png"));
    QTest::keyClick(name, Qt::Key_Return);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The keyboard moves as the picture lands; its ring follows from the event loop, and the row
    // scrolls the picture into view: wait for all three.
    TestUtil::waitUntil([&] {
        const QList<ImageCollectionItem*> items = pictures->visibleItems();
        return items.size() == 2 && focus() == items.at(0) && KeyboardFocusRing::ringedControl() == items.at(0) &&
               shownInForm(form, items.at(0));
    });
    const QList<ImageCollectionItem*> tiles = pictures->visibleItems();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(focus(), tiles[0]) << "the keyboard left the pictures";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), tiles[0]);
    EXPECT_TRUE(shownInForm(form, tiles[0]));
}

// The product row reads as "Product" with the chosen product as its description, following the
// choice; the product tiles light only where the keyboard is, never under the pointer alone.
TEST_F(PickerKeyboard, ProductRowSaysTheChoiceAndOnlyTheKeyboardLightsATile) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(form->productButton);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Product"));
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("None"));
    ASSERT_TRUE(tabTo(form->productButton));
    press(Qt::Key_Space);
    QPointer<FeedbackProductView> picker = form->productView();
    ASSERT_TRUE(picker && picker->isVisible());
    FeedbackProductViewItem* none = tileNamed(picker, QStringLiteral("None"));
    // Beside the current choice, in view with it.
    FeedbackProductViewItem* pointed = tileNamed(picker, QStringLiteral("KIVO470 USB-C"));
    ASSERT_TRUE(none && pointed);
    ASSERT_EQ(focus(), none);
    // The pointer resting on another product (the offscreen window system sends no enter of its
    // own here: the tile is marked as under the pointer as Qt marks it).
    pointed->setAttribute(Qt::WA_UnderMouse, true);
    QEnterEvent enter(QPointF(4, 4), pointed->mapTo(window.get(), QPointF(4, 4)), pointed->mapToGlobal(QPointF(4, 4)));
    QCoreApplication::sendEvent(pointed, &enter);
    pointed->update();
    TestUtil::processEvents();
    ASSERT_TRUE(pointed->underMouse());
    expectNear(shownAt(pointed, QPoint(4, pointed->height() / 2)), NSColor::_2F2F2F(), 3);
    expectNear(shownAt(none, QPoint(4, none->height() / 2)), NSColor::_393939(), 3);
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    ASSERT_TRUE(tabTo(picker->confirmButton));
    press(Qt::Key_Space);
    settle();
    EXPECT_EQ(form->productName(), QStringLiteral("DIALON"));
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Product"));
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("DIALON"));
}

// With the birthday calendar open the keyboard stays in it: Tab goes round its date line, month
// bar and day grid, each named; Return in the year field shows that year and keeps it open, and a
// day then picked with Return carries that year; Escape gives the keyboard back to the birthday.
TEST_F(PickerKeyboard, BirthdayCalendarHoldsTheKeyboardAndTakesATypedYear) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    LinkedDatePicker* picker = openBirthdayPicker(form);
    ASSERT_TRUE(picker);
    QCalendarWidget* calendar = picker->calendarDatePicker();
    auto* days = calendar->findChild<QTableView*>();
    auto* prev = monthBar(picker, "qt_calendar_prevmonth");
    auto* next = monthBar(picker, "qt_calendar_nextmonth");
    auto* month = monthBar(picker, "qt_calendar_monthbutton");
    auto* year = monthBar(picker, "qt_calendar_yearbutton");
    ASSERT_TRUE(days && prev && next && month && year);
    EXPECT_EQ(focus(), days);

    const QList<QWidget*> stops = tabCycle();
    for (QWidget* stop : stops) EXPECT_TRUE(isWithin(stop, picker)) << "Tab left the calendar for " << stop->objectName().toStdString();
    for (QWidget* control : {static_cast<QWidget*>(days), static_cast<QWidget*>(prev), static_cast<QWidget*>(month), static_cast<QWidget*>(year)}) {
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [control](QWidget* s) { return isWithin(s, control); }))
            << control->objectName().toStdString() << " is not reached";
    }
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [picker](QWidget* s) { return isWithin(s, picker->inputDatePicker()); }));
    EXPECT_EQ(accessibleName(prev), QStringLiteral("Previous month"));
    EXPECT_EQ(accessibleName(next), QStringLiteral("Next month"));
    EXPECT_EQ(accessibleName(picker->inputDatePicker()), QStringLiteral("Date"));
    EXPECT_TRUE(picker->isVisible());

    // The previous month with Return on its button: still open, the date line follows.
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(tabTo(prev));
    press(Qt::Key_Return);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(calendar->monthShown(), today.addMonths(-1).month());
    EXPECT_EQ(picker->inputDatePicker()->date().month(), today.addMonths(-1).month());

    // The year typed into the year field.
    ASSERT_TRUE(tabTo(year));
    press(Qt::Key_Space);
    auto* yearField = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    ASSERT_TRUE(yearField && yearField->isVisible());
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("1985"));
    press(Qt::Key_Return);
    EXPECT_TRUE(picker->isVisible()) << "Return in the year field closed the calendar";
    EXPECT_EQ(calendar->yearShown(), 1985);
    EXPECT_EQ(focus(), year);
    EXPECT_EQ(picker->inputDatePicker()->date().year(), 1985);
    EXPECT_TRUE(form->brithdayTextField->text().isEmpty()) << "no day is picked yet";

    // A day picked in the grid with Return carries the year shown.
    ASSERT_TRUE(tabTo(days));
    press(Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(form->brithdayTextField->text().startsWith(QStringLiteral("1985-"))) << form->brithdayTextField->text().toStdString();
    EXPECT_EQ(focus(), form->brithdayButton);

    // Escape from any of its controls: closed, the keyboard on the birthday.
    press(Qt::Key_Space);
    ASSERT_TRUE(picker->isVisible());
    ASSERT_TRUE(tabTo(month));
    press(Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(focus(), form->brithdayButton);
}

// Only the control that has the keyboard reads as focused in the birthday calendar: on the day grid
// its selected day does; on the month or the year button none of the days does, also once a month
// picked from the month menu has moved the selected day with the page.
TEST_F(PickerKeyboard, OnlyTheControlWithTheKeyboardReadsAsFocusedInTheCalendar) {
    AccountViewController& page = openAccount();
    LinkedDatePicker* picker = openBirthdayPicker(openEditSheet(page));
    ASSERT_TRUE(picker);
    // The day grid has the keyboard as the calendar opens; a June is shown.
    QCalendarWidget* calendar = picker->calendarDatePicker();
    auto* days = calendar->findChild<QTableView*>();
    ASSERT_TRUE(days && focus() == days);
    picker->setDate(QDateTime(QDate(1985, 6, 16), QTime(8, 0)));
    auto* month = monthBar(picker, "qt_calendar_monthbutton");
    auto* year = monthBar(picker, "qt_calendar_yearbutton");
    // The days of the grid read as focused, by their numbers.
    auto focusedDays = [days] {
        QStringList found;
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(days);
        for (int i = 0; grid && i < grid->childCount(); ++i) {
            QAccessibleInterface* day = grid->child(i);
            if (day && day->state().focused) found << day->text(QAccessible::Name);
        }
        return found;
    };
    // Anything in the calendar read as focused that is neither the control with the keyboard, nor
    // one of its items, nor a part holding it that hands the keyboard on to it (the calendar).
    std::function<void(QAccessibleInterface*, bool, QStringList&, int)> walk = [&walk](QAccessibleInterface* iface, bool inKeyboard,
                                                                                     QStringList& found, int depth) {
        if (!iface || !iface->isValid() || depth > 40 || iface->state().invisible) return;
        QWidget* keys = QApplication::focusWidget();
        const bool keyboard = iface->object() && iface->object() == keys;
        auto* part = qobject_cast<QWidget*>(iface->object());
        const bool holdsIt = part && keys && part->isAncestorOf(keys);
        if (iface->state().focused && !keyboard && !inKeyboard && !holdsIt) {
            found << QStringLiteral("%1 '%2'").arg(int(iface->role())).arg(iface->text(QAccessible::Name));
        }
        for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), keyboard || inKeyboard, found, depth + 1);
    };
    auto focusedElsewhere = [&] {
        QStringList found;
        walk(QAccessible::queryAccessibleInterface(picker), false, found, 0);
        return found.join(QStringLiteral(", ")).toStdString();
    };

    EXPECT_EQ(focusedDays(), QStringList{QStringLiteral("16")});
    EXPECT_EQ(focusedElsewhere(), "");
    ASSERT_TRUE(tabTo(month));
    EXPECT_EQ(focusedDays(), QStringList());
    EXPECT_EQ(focusedElsewhere(), "");

    // January from the month menu, with the keys: the selected day moves with the page. The menu
    // runs a loop of its own while it is open; the keys reach it there.
    bool menuOpened = false;
    QTimer::singleShot(0, window.get(), [this, &menuOpened] {
        menuOpened = QApplication::activePopupWidget() != nullptr;
        if (!menuOpened) return;
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    });
    press(Qt::Key_Space);
    ASSERT_TRUE(menuOpened) << "the month menu did not open";
    ASSERT_TRUE(TestUtil::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_EQ(calendar->monthShown(), 1);
    EXPECT_EQ(picker->inputDatePicker()->date(), QDate(1985, 1, 16)) << "the selected day did not follow the page";
    EXPECT_EQ(focus(), month);
    EXPECT_EQ(focusedDays(), QStringList());
    EXPECT_EQ(focusedElsewhere(), "");
    ASSERT_TRUE(tabTo(year));
    EXPECT_EQ(focusedDays(), QStringList());
    EXPECT_EQ(focusedElsewhere(), "");

    // Back on the grid, its selected day reads as focused again.
    ASSERT_TRUE(tabTo(days));
    EXPECT_EQ(focusedDays(), QStringList{QStringLiteral("16")});
    EXPECT_EQ(focusedElsewhere(), "");
    press(Qt::Key_Escape);
}

// The birthday calendar closed while the keyboard is in it, with Escape, with Return on a day and
// with a click on a day: the window hides the calendar's controls round the keyboard and the ring,
// and the keyboard comes back to the birthday with the ring drawn round it and no ring left over
// anywhere else. Run with freed memory filled, a widget freed while the window hid it fails here.
TEST_F(PickerKeyboard, ClosingTheBirthdayCalendarGivesTheKeyboardAndItsRingBackToTheBirthday) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    const QDate today = QDate::currentDate();
    auto dayGrid = [form] { return form->datePicker->calendarDatePicker()->findChild<QTableView*>(); };
    const struct {
        const char* how;
        std::function<void()> close;
        bool picksADay;
        bool byKeys;
    } ways[] = {
        {"Escape", [&] { press(Qt::Key_Escape); }, false, true},
        {"Return on a day", [&] { press(Qt::Key_Return); }, true, true},
        {"a click on a day",
         [&] {
             QTableView* days = dayGrid();
             ASSERT_TRUE(days);
             clickAt(days->viewport()->mapTo(window.get(), days->visualRect(days->currentIndex()).center()));
         },
         true, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        form->brithdayTextField->clear();
        ASSERT_TRUE(tabTo(form->brithdayButton));
        press(Qt::Key_Space);
        ASSERT_TRUE(form->datePicker && form->datePicker->isVisible());
        ASSERT_TRUE(isWithin(focus(), form->datePicker));
        EXPECT_TRUE(KeyboardFocusRing::ringedControl() && isWithin(KeyboardFocusRing::ringedControl(), form->datePicker))
            << "the keyboard in the calendar shows no ring";

        way.close();
        TestUtil::processEvents();
        EXPECT_FALSE(form->datePicker->isVisible());
        EXPECT_TRUE(form->isVisible()) << "closing the calendar closed the sheet";
        EXPECT_EQ(focus(), form->brithdayButton) << "the keyboard left the birthday";
        EXPECT_EQ(form->brithdayTextField->text().isEmpty(), !way.picksADay);
        if (way.picksADay) {
            EXPECT_EQ(form->brithdayTextField->text().toStdString(), today.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        }
        // The ring is drawn round the birthday (after the keys), and nowhere else.
        if (way.byKeys) {
            EXPECT_EQ(KeyboardFocusRing::ringedControl(), form->brithdayButton);
        }
        const QRect birthday(form->brithdayButton->mapTo(window.get(), QPoint(0, 0)), form->brithdayButton->size());
        int drawn = 0;
        for (QWidget* ring : window->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"))) {
            if (!ring->isVisible()) continue;
            ++drawn;
            const QRect at(ring->mapTo(window.get(), QPoint(0, 0)), ring->size());
            EXPECT_TRUE(at.contains(birthday) && birthday.adjusted(-8, -8, 8, 8).contains(at)) << "a ring is drawn away from the birthday";
        }
        EXPECT_LE(drawn, 1);
        if (way.byKeys) {
            EXPECT_EQ(drawn, 1) << "no ring is drawn after the keys";
        }
    }
}

// The feedback form's product row is drawn as the text fields above it are: the same ground, the
// same frame at the same place, and a caption in the same type as theirs.
TEST_F(PickerKeyboard, FeedbackProductRowLooksLikeTheFields) {
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    form->scrollView->ensureWidgetVisible(form->productButton, 0, 0);
    TestUtil::processEvents();
    screenshot(window.get(), QStringLiteral("feedback-product-row"));
    QWidget* field = form->contactInfoTextField;
    QWidget* product = form->productButton;
    ASSERT_EQ(product->x(), field->x());
    ASSERT_EQ(product->width(), field->width());
    // Across the left and right edges, half-way down: ground, frame, ground, as the field draws them.
    for (int x : {0, 1, 2, 3, 4, 6, field->width() - 7, field->width() - 5, field->width() - 4, field->width() - 3, field->width() - 1}) {
        SCOPED_TRACE(x);
        expectNear(shownAt(product, QPoint(x, product->height() / 2)), shownAt(field, QPoint(x, field->height() / 2)), 6);
    }
    // Inside the frame, away from the product's name and the arrow.
    expectNear(shownAt(product, QPoint(product->width() / 2 + 40, 7)), NSColor::_2F2F2F(), 3);
    QLabel* productCaption = nullptr;
    QLabel* nameCaption = nullptr;
    for (QLabel* label : form->scrollContentView->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Product")) productCaption = label;
        if (label->text() == QLatin1String("Name")) nameCaption = label;
    }
    ASSERT_TRUE(productCaption && nameCaption);
    // The product's name starts where the fields' texts start and is drawn in their weight: no
    // more ink than the field's own font gives the same word.
    EXPECT_EQ(form->productNameImage->mapTo(form, QPoint(0, 0)).x(), form->contactInfoTextField->textField()->mapTo(form, QPoint(0, 0)).x());
    auto ink = [](const QImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 110 && qAlpha(image.pixel(x, y)) > 110;
        }
        return lit;
    };
    QImage shown = form->productNameImage->pixmap().toImage();
    shown.setDevicePixelRatio(1.0);
    QImage plain(shown.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter painter(&plain);
        painter.scale(shown.width() / 120.0, shown.height() / 20.0);
        painter.setFont(form->contactInfoTextField->textField()->font());
        painter.setPen(NSColor::_F1F1F1());
        painter.drawText(QPointF(0, 15), QStringLiteral("None"));
    }
    EXPECT_LT(ink(shown), ink(plain) * 1.25) << "the product's name is drawn bolder than the fields' texts";
    EXPECT_EQ(productCaption->font().weight(), nameCaption->font().weight());
    EXPECT_EQ(productCaption->font().pixelSize(), nameCaption->font().pixelSize());
    EXPECT_EQ(productCaption->palette().color(QPalette::WindowText), nameCaption->palette().color(QPalette::WindowText));
}

// The sign-up's verification-code field reached from the keyboard shows the fields' own input
// frame and no second, light ring round the text inside it; so does every field of its kind.
TEST_F(PickerKeyboard, SignUpCodeFieldDrawsNoRingInsideItsFrame) {
    MainViewController& main = openMain();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* step = new RegisterViewController();
    step->setAccount(QStringLiteral("13800138000"));
    ASSERT_TRUE(UserAuthentication::presentOver(&main, step));
    advance(1);
    TestUtil::processEvents();
    for (QLineEdit* editor : {step->codeInput()->textField(), step->passwordInput()->secureTextField()}) {
        SCOPED_TRACE(editor->parentWidget()->objectName().toStdString());
        step->backButton()->setFocus(Qt::TabFocusReason);
        TestUtil::processEvents();
        const QImage away = window->grab().toImage().scaled(window->size());
        editor->setFocus(Qt::TabFocusReason);
        TestUtil::processEvents();
        ASSERT_TRUE(editor->hasFocus());
        const QImage on = window->grab().toImage().scaled(window->size());
        EXPECT_EQ(ringPixelsAround(editor, on, away), 0) << "a ring is drawn inside the field's frame";
        // The field's own frame shows the keyboard is there.
        expectNear(on.pixelColor(editor->parentWidget()->mapTo(window.get(), QPoint(3, editor->parentWidget()->height() / 2))), NSColor::_FF7A3D(), 8);
    }
}

// The birthday and the district are one Tab stop each, their button, named by the caption and read
// with the value the field beside or under it shows; the field itself is no stop.
TEST_F(PickerKeyboard, ReadOnlyFieldsAreOneTabStopReadWithTheirValue) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->regionButton->isVisible());
    const struct {
        const char* caption;
        QPushButton* button;
        QLineEdit* field;
        // Fills the field from the keyboard.
        std::function<void()> choose;
    } rows[] = {
        {"Birthday", form->brithdayButton, form->brithdayTextField,
         [&] {
             ASSERT_TRUE(openBirthdayPicker(form));
             press(Qt::Key_Return);  // the day the keyboard is on
         }},
        {"District", form->regionButton, form->regionTextField,
         [&] {
             ASSERT_TRUE(tabTo(form->regionButton));
             press(Qt::Key_Space);
             ASSERT_TRUE(form->regionView && form->regionView->isVisible());
             press(Qt::Key_Down);  // Tianjin, a city of its own
             press(Qt::Key_Return);
             ASSERT_TRUE(tabTo(form->regionView->confirmButton));
             press(Qt::Key_Return);
             settle();
         }},
    };
    form->nameTextField->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> stops = tabCycle();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        const QString caption = QString::fromLatin1(row.caption);
        EXPECT_TRUE(stops.contains(row.button));
        EXPECT_FALSE(stops.contains(row.field)) << "the field beside the button is a second stop";
        int named = 0;
        for (QWidget* stop : stops) named += accessibleName(stop).startsWith(caption);
        EXPECT_EQ(named, 1);
        EXPECT_EQ(accessibleName(row.button), caption);
        row.choose();
        // A day chosen in place leaves the keyboard on its button; a district chosen in the picker
        // that took the form's place lands it where a second Return opens nothing.
        EXPECT_TRUE(focus() == row.button || TabOrder::startsNothing(focus()));
        ASSERT_FALSE(row.field->text().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row.button)->text(QAccessible::Description), row.field->text());
    }
    EXPECT_EQ(form->regionTextField->text(), QStringLiteral("Tianjin Tianjin"));
}

// The birthday and the district are read once each, in every language: their button carries the
// caption as its name and the value as its description; neither the caption nor the field beside
// or under the button reads it again, and the value is read only with the button.
class PickerKeyboardInLanguage : public PickerKeyboard, public ::testing::WithParamInterface<const char*> {};

TEST_P(PickerKeyboardInLanguage, BirthdayAndDistrictAreEachReadOnceWithTheirValue) {
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam())));
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->regionButton->isVisible());
    // Both fields hold a value, as after a choice.
    form->brithdayTextField->setText(QStringLiteral("1985-03-09"));
    form->regionTextField->setText(QStringLiteral("Tianjin Tianjin"));
    TestUtil::processEvents();
    const auto read = AccessibilityChecks::readTexts(form);
    const struct {
        const char* key;
        QPushButton* button;
        QLineEdit* field;
    } rows[] = {{"Birthday", form->brithdayButton, form->brithdayTextField}, {"District", form->regionButton, form->regionTextField}};
    for (const auto& row : rows) {
        const QString caption = localizable(QString::fromLatin1(row.key));
        SCOPED_TRACE(caption.toStdString());
        QList<QObject*> named;
        QList<QObject*> valued;
        for (const auto& [iface, text] : read) {
            if (text == caption) named << iface->object();
            if (text == row.field->text()) valued << iface->object();
        }
        EXPECT_EQ(named, QList<QObject*>{row.button});
        EXPECT_TRUE(valued.isEmpty()) << "the value is read beside the button";
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row.button);
        EXPECT_EQ(button->text(QAccessible::Name), caption);
        EXPECT_EQ(button->text(QAccessible::Description), row.field->text());
    }
    // The other captions are read once too, with their controls.
    for (const char* key : {"Name", "Gender"}) {
        const QString caption = localizable(QString::fromLatin1(key));
        const auto times = std::count_if(read.begin(), read.end(), [&caption](const auto& entry) { return entry.second == caption; });
        EXPECT_EQ(times, 1) << key;
    }
}

// Outside China the contact row is a calling code and a phone number: the caption names the number
// alone, the calling code has a name of its own, so neither name is read twice.
TEST_P(PickerKeyboardInLanguage, ThePhoneRowReadsItsCallingCodeAndItsNumberUnderANameEach) {
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam())));
    AccountViewController& page = openAccount();
    GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(QStringLiteral("Germany"), QStringLiteral("49"), QString()));
    TestUtil::processEvents();
    click(page.infoView->editButton);
    settle();
    EditUserInfoView* form = sheet<EditUserInfoView>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->phoneCodeMenu->isVisible());
    const auto read = AccessibilityChecks::readTexts(form);
    const QString number = localizable(QStringLiteral("Phone number"));
    const QString code = localizable(QStringLiteral("Calling code"));
    ASSERT_NE(number, code);
    for (const auto& [name, object] : {std::pair{number, static_cast<QObject*>(form->accountTextField)}, std::pair{code, static_cast<QObject*>(form->phoneCodeMenu)}}) {
        SCOPED_TRACE(name.toStdString());
        QList<QObject*> named;
        for (const auto& [iface, text] : read) {
            if (text == name) named << iface->object();
        }
        EXPECT_EQ(named, QList<QObject*>{object});
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->phoneCodeMenu)->text(QAccessible::Value), form->phoneCodeMenu->currentText());
}

// Every error text the account centre's sheets and the sign-up show is spoken where it appears,
// wherever the keyboard is, in the application's language: one given by a press (Confirm,
// Register) each time the press meets it, one given while typing as it appears, not again at
// each key that keeps it.
TEST_P(PickerKeyboardInLanguage, EveryErrorOfTheSheetsIsSpokenAsItShows) {
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam())));
    AccountViewController& page = openAccount();
    auto retype = [this](const QString& text) {
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Backspace);
        type(text);
    };
    // The error shown reads as an alert named by its text, in the application's language.
    auto expectSpoken = [](QWidget* alert, const char* key, int) {
        const QString text = localizable(QString::fromLatin1(key));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(alert);
        EXPECT_TRUE(alert->isVisible()) << key;
        EXPECT_EQ(iface->text(QAccessible::Name), text) << key;
        if (qobject_cast<QLabel*>(alert)) {
            EXPECT_EQ(iface->role(), QAccessible::AlertMessage) << key;
        }
    };
    struct {
        void clear() {}
    } spoken;

    {
        SCOPED_TRACE("edit sheet");
        EditUserInfoView* form = openEditSheet(page);
        ASSERT_TRUE(form);
        ASSERT_TRUE(tabTo(form->nameTextField));
        retype(QStringLiteral("   "));
        ASSERT_TRUE(tabTo(form->confirmButton));
        spoken.clear();
        press(Qt::Key_Space);
        ASSERT_TRUE(form->nameErrorButton->isVisible());
        press(Qt::Key_Space);
        expectSpoken(form->nameErrorButton, "Please enter your name", 2);
        // Return in the blank name confirms too: the prompt is spoken with the keyboard still in the
        // name, and the first key typed there reaches the name, the prompt making way.
        ASSERT_TRUE(tabTo(form->nameTextField));
        ASSERT_FALSE(form->nameErrorButton->isVisible());
        press(Qt::Key_Return);
        ASSERT_TRUE(form->nameErrorButton->isVisible());
        EXPECT_EQ(focus(), form->nameTextField);
        expectSpoken(form->nameErrorButton, "Please enter your name", 1);
        type(QStringLiteral("A"));
        EXPECT_FALSE(form->nameErrorButton->isVisible()) << "the prompt stays over what is typed";
        EXPECT_TRUE(form->nameTextField->text().endsWith(QLatin1Char('A'))) << form->nameTextField->text().toStdString();
        retype(QStringLiteral("Ada"));
        ASSERT_TRUE(tabTo(form->accountTextField));
        retype(QStringLiteral("ada@example"));
        ASSERT_TRUE(tabTo(form->confirmButton));
        spoken.clear();
        press(Qt::Key_Space);
        ASSERT_TRUE(form->errorLabel->isVisible());
        press(Qt::Key_Space);
        expectSpoken(form->errorLabel, "Incorrect email format", 2);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->errorLabel)->role(), QAccessible::AlertMessage);
        EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty());
        press(Qt::Key_Escape);
        settle();
    }
    {
        SCOPED_TRACE("registration sheet");
        click(page.registerView->registerButton);
        settle();
        RegisterProductView* form = sheet<RegisterProductView>();
        ASSERT_TRUE(form);
        ASSERT_TRUE(tabTo(form->SNInputView->textField()));
        spoken.clear();
        type(QStringLiteral("ZZZZ"));
        ASSERT_TRUE(form->errorLabel->isVisible());
        type(QStringLiteral("ZZ"));
        expectSpoken(form->errorLabel, "This product is not supported or was entered incorrectly", 1);
        press(Qt::Key_Escape);
        settle();
    }
    {
        SCOPED_TRACE("feedback form");
        FeedbackView* form = openFeedback(page);
        ASSERT_TRUE(form);
        ASSERT_TRUE(tabTo(form->contentTextView->multilineTextView()));
        type(QString(500, QLatin1Char('a')));
        spoken.clear();
        type(QStringLiteral("a"));
        ASSERT_TRUE(form->contentErrorLabel && form->contentErrorLabel->isVisible());
        type(QStringLiteral("a"));
        expectSpoken(form->contentErrorLabel, "Enter no more than 500 characters", 1);
        press(Qt::Key_Escape);
        settle();
    }
    {
        SCOPED_TRACE("sign-up");
        auto* step = new RegisterViewController();
        step->setAccount(QStringLiteral("ada@example.com"));
        ASSERT_TRUE(UserAuthentication::presentOver(window->mainViewController(), step));
        settle();
        ASSERT_TRUE(tabTo(step->codeInput()->textField()));
        type(QStringLiteral("123456"));
        for (TextInputView* input : {step->passwordInput(), step->rePasswordInput()}) {
            ASSERT_TRUE(tabTo(input->secureTextField()));
            type(QStringLiteral("short"));
        }
        ASSERT_TRUE(tabTo(step->confirmButton()));
        spoken.clear();
        press(Qt::Key_Space);
        press(Qt::Key_Space);
        QAccessibleInterface* tip = QAccessible::queryAccessibleInterface(step->errorTipLabel());
        EXPECT_TRUE(step->errorTipLabel()->isVisible());
        EXPECT_EQ(tip->role(), QAccessible::AlertMessage);
        EXPECT_FALSE(step->errorTipLabel()->text().isEmpty());
        EXPECT_EQ(tip->text(QAccessible::Name), step->errorTipLabel()->text());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PickerKeyboardInLanguage, ::testing::Values("en", "de", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// With the mouse alone, the birthday calendar opens, picks a day and closes without a ring; the
// keys still go to it (Escape closes the calendar, not the sheet). The name's own prompt, clicked,
// puts the cursor in the name without a ring either.
TEST_F(PickerKeyboard, TheMouseAloneOpensAndClosesTheCalendarWithoutARing) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    auto ringsShown = [this] {
        int shown = 0;
        for (QWidget* ring : window->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"))) shown += ring->isVisible();
        return shown;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clickAt(centreOf(form->brithdayTextField));
        TestUtil::processEvents();
        ASSERT_TRUE(form->datePicker && form->datePicker->isVisible());
        EXPECT_TRUE(isWithin(focus(), form->datePicker)) << "the keys do not go to the calendar";
        EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr);
        EXPECT_EQ(ringsShown(), 0);
        if (round == 0) {
            QTableView* days = form->datePicker->calendarDatePicker()->findChild<QTableView*>();
            ASSERT_TRUE(days);
            clickAt(days->viewport()->mapTo(window.get(), days->visualRect(days->currentIndex()).center()));
            TestUtil::processEvents();
            EXPECT_EQ(form->brithdayTextField->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        } else {
            press(Qt::Key_Escape);
        }
        ASSERT_TRUE(pump([&] { return !form->datePicker->isVisible() && focus() == form->brithdayButton; }));
        EXPECT_TRUE(form->isVisible());
        if (round == 0) {
            EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr) << "a ring after clicks alone";
            EXPECT_EQ(ringsShown(), 0);
        } else {
            // Escape is a key: the keyboard is shown where it went back to.
            EXPECT_EQ(KeyboardFocusRing::ringedControl(), form->brithdayButton);
        }
    }

    // The name's prompt over an empty name, clicked.
    form->nameTextField->clear();
    clickAt(centreOf(form->confirmButton));
    TestUtil::processEvents();
    ASSERT_TRUE(form->nameErrorButton->isVisible());
    clickAt(centreOf(form->nameErrorButton));
    TestUtil::processEvents();
    EXPECT_EQ(focus(), form->nameTextField);
    EXPECT_FALSE(form->nameErrorButton->isVisible());
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr);
    EXPECT_EQ(ringsShown(), 0);
}

// The feedback product grid's tiles are read as the form's Product row reads the same choice, in
// the application's language, and follow a change of language while the grid is open.
TEST_F(PickerKeyboard, ProductTilesAreReadInTheApplicationsLanguage) {
    LanguageType::setCurrentLanguage(LanguageType::de);
    AccountViewController& page = openAccount();
    FeedbackView* form = openFeedback(page);
    ASSERT_TRUE(form);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->productButton)->text(QAccessible::Description), QStringLiteral("Keine"));
    form->scrollView->ensureWidgetVisible(form->productButton, 0, 0);
    TestUtil::processEvents();
    clickAt(centreOf(form->productButton));
    settle();
    QPointer<FeedbackProductView> picker = form->productView();
    ASSERT_TRUE(picker && picker->isVisible());
    FeedbackProductViewItem* none = tileNamed(picker, QStringLiteral("None"));
    FeedbackProductViewItem* dialon = tileNamed(picker, QStringLiteral("DIALON"));
    ASSERT_TRUE(none && dialon);
    EXPECT_EQ(accessibleName(none), QStringLiteral("Keine"));
    EXPECT_EQ(accessibleName(dialon), QStringLiteral("DIALON"));
    LanguageType::setCurrentLanguage(LanguageType::ja);
    TestUtil::processEvents();
    EXPECT_EQ(accessibleName(none), QStringLiteral("なし"));
    EXPECT_EQ(accessibleName(dialon), QStringLiteral("DIALON"));
    LanguageType::setCurrentLanguage(LanguageType::en);
    TestUtil::processEvents();
    EXPECT_EQ(accessibleName(none), QStringLiteral("None"));
}

// The calendar's parts are read by name and value: the date line as the date it shows, the year
// field as the year, the day grid by the month it shows.
TEST_F(PickerKeyboard, BirthdayCalendarPartsAreReadByNameAndValue) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    ASSERT_TRUE(form);
    LinkedDatePicker* picker = openBirthdayPicker(form);
    ASSERT_TRUE(picker);
    QCalendarWidget* calendar = picker->calendarDatePicker();
    auto* days = calendar->findChild<QTableView*>();
    auto* prev = monthBar(picker, "qt_calendar_prevmonth");
    auto* year = monthBar(picker, "qt_calendar_yearbutton");
    ASSERT_TRUE(days && prev && year);
    ASSERT_EQ(focus(), days);

    const QLocale english(QLocale::English);
    auto monthShown = [&] { return english.standaloneMonthName(calendar->monthShown()) + QLatin1Char(' ') + QString::number(calendar->yearShown()); };
    EXPECT_EQ(accessibleName(days), monthShown());
    EXPECT_EQ(accessibleRole(days), QAccessible::Table);

    // The birthday is named once, by the control that opened the calendar; the calendar and its
    // date line are named for what they are.
    int birthdays = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{form->brithdayButton, picker, picker->inputDatePicker(), calendar, days}) {
        birthdays += accessibleName(w).contains(QStringLiteral("Birthday"));
    }
    EXPECT_EQ(birthdays, 1);
    EXPECT_EQ(accessibleName(calendar), QStringLiteral("Calendar"));

    // The date line: a text field named as the date, its value the date shown.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(picker->inputDatePicker());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->role(), QAccessible::EditableText);
    EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("Date"));
    const QString shown = picker->inputDatePicker()->text();
    EXPECT_EQ(shown, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(line->text(QAccessible::Value), shown);
    EXPECT_EQ(line->valueInterface(), nullptr) << "a date read as a number";
    ASSERT_TRUE(line->textInterface());
    EXPECT_EQ(line->textInterface()->text(0, line->textInterface()->characterCount()), shown);

    // The previous month: the grid's name and the date line follow it.
    ASSERT_TRUE(tabTo(prev));
    press(Qt::Key_Return);
    EXPECT_EQ(accessibleName(days), monthShown()) << "the grid's name did not follow the month";
    EXPECT_EQ(line->text(QAccessible::Value), picker->inputDatePicker()->text());
    EXPECT_EQ(picker->inputDatePicker()->date(), calendar->selectedDate());

    // The year field opened from the year button.
    ASSERT_TRUE(tabTo(year));
    press(Qt::Key_Space);
    auto* yearField = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    ASSERT_TRUE(yearField && yearField->isVisible());
    EXPECT_EQ(accessibleName(yearField), QStringLiteral("Year"));
    EXPECT_EQ(accessibleRole(yearField), QAccessible::SpinBox);
    press(Qt::Key_Escape);
}

// The district picker's province label: read with its caption; a button and a Tab stop while the
// cities show, plain text while the provinces show. Only the name the keyboard is on is lit, not
// the one under the pointer.
TEST_F(PickerKeyboard, DistrictProvinceLabelIsNamedAndOnlyTheKeyboardsNameIsLit) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    RegionSelectView* picker = openDistrictPicker(form);
    ASSERT_TRUE(picker);
    QLabel* header = picker->selectedProvinceLabel;
    const QList<QLabel*> provinces = picker->itemLabels();
    ASSERT_GT(provinces.size(), 4);
    EXPECT_EQ(accessibleName(header), QStringLiteral("Province/State"));
    EXPECT_EQ(accessibleRole(header), QAccessible::StaticText);
    EXPECT_FALSE(header->focusPolicy() & Qt::TabFocus);

    // The pointer over a name the keyboard is not on lights nothing.
    ASSERT_EQ(focus(), provinces.first());
    QLabel* pointed = provinces.at(3);
    QTest::mouseMove(window->windowHandle(), pointed->mapTo(window.get(), pointed->rect().center()));
    TestUtil::processEvents();
    picker->repaint();
    expectNear(shownAt(pointed, QPoint(pointed->width() - 6, pointed->height() / 2)), NSColor::_2F2F2F(), 3);
    expectNear(shownAt(provinces.first(), QPoint(provinces.first()->width() - 6, provinces.first()->height() / 2)), NSColor::_393939(), 3);

    // Hebei, a province of several cities.
    while (focusText() != QLatin1String("Hebei")) {
        const QString before = focusText();
        press(Qt::Key_Down);
        ASSERT_NE(focusText(), before) << "no Hebei";
    }
    press(Qt::Key_Return);
    ASSERT_TRUE(picker->showsCities());
    EXPECT_EQ(accessibleName(header), QStringLiteral("Province/State: Hebei"));
    EXPECT_EQ(accessibleRole(header), QAccessible::Button);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), header);
    press(Qt::Key_Space);
    EXPECT_FALSE(picker->showsCities());
    EXPECT_EQ(accessibleRole(header), QAccessible::StaticText);
    EXPECT_EQ(accessibleName(header), QStringLiteral("Province/State: Hebei"));
    press(Qt::Key_Escape);
}

// The district names stand in three columns across the picker, the columns as long as the names
// need, scrolled up and down under a scroller over their right edge; nothing scrolls sideways. The
// keys reach every name and bring it into view.
TEST_F(PickerKeyboard, DistrictNamesStandInThreeColumnsThatScrollDown) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    RegionSelectView* picker = openDistrictPicker(form);
    ASSERT_TRUE(picker);
    const QList<QLabel*> provinces = picker->itemLabels();
    ASSERT_GT(provinces.size(), 30);
    std::set<int> columns;
    for (QLabel* label : provinces) {
        columns.insert(label->x());
        EXPECT_LE(label->geometry().right(), RegionSelectView::kWidth) << label->text().toStdString();
    }
    EXPECT_EQ(columns, (std::set<int>{16, 146, 276}));
    // Down each column in order, then on at the top of the next one.
    for (qsizetype i = 1; i < provinces.size(); ++i) {
        const QLabel* before = provinces[i - 1];
        const QLabel* label = provinces[i];
        if (label->x() == before->x()) EXPECT_EQ(label->y(), before->geometry().bottom() + 1 + 14) << label->text().toStdString();
        else EXPECT_TRUE(label->x() == before->x() + 130 && label->y() == 14) << label->text().toStdString();
    }
    QScrollArea* area = picker->scrollView;
    EXPECT_EQ(picker->contentView->width(), RegionSelectView::kWidth);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the names scroll sideways";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_GT(picker->contentView->height(), RegionSelectView::kContentHeight);
    ASSERT_TRUE(picker->scroller->isVisible());
    EXPECT_EQ(picker->scroller->maximum(), picker->contentView->height() - area->viewport()->height());
    EXPECT_EQ(picker->scroller->value(), 0);
    auto shown = [area](const QWidget* label) {
        return area->viewport()->rect().contains(QRect(label->mapTo(area->viewport(), QPoint(0, 0)), label->size()));
    };
    EXPECT_TRUE(shown(provinces.first()));
    QLabel* last = *std::max_element(provinces.begin(), provinces.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    EXPECT_FALSE(shown(last));
    // The lowest name, reached with the keys, is scrolled into view.
    for (int i = 0; i < provinces.size() && focus() != last; ++i) {
        const QWidget* before = focus();
        press(Qt::Key_Down);
        if (focus() == before) press(Qt::Key_Right);
    }
    ASSERT_EQ(focus(), last);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return shown(last); })) << "the name the keyboard is on is out of view";
    EXPECT_GT(picker->scroller->value(), 0);
    EXPECT_EQ(picker->scroller->value(), area->verticalScrollBar()->value());
    // The wheel over the names scrolls them.
    picker->scroller->setValue(picker->scroller->maximum());
    const QPoint low(RegionSelectView::kWidth / 2, area->viewport()->height() - 4);
    QWheelEvent wheel(QPointF(low), QPointF(area->viewport()->mapToGlobal(low)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_LT(picker->scroller->value(), picker->scroller->maximum()) << "the wheel over the names did nothing";
    press(Qt::Key_Escape);
}

// A click on a province shows its cities with the keyboard on the first and no ring round it; a key
// used then shows the ring where the keyboard goes.
TEST_F(PickerKeyboard, DistrictNamesClickedShowNoRingUntilAKeyIsUsed) {
    AccountViewController& page = openAccount();
    EditUserInfoView* form = openEditSheet(page);
    // Opened from the keyboard: the ring is on the first province.
    RegionSelectView* picker = openDistrictPicker(form);
    ASSERT_TRUE(picker);
    QLabel* hebei = nullptr;
    for (QLabel* label : picker->itemLabels()) {
        if (label->text() == QLatin1String("Hebei")) hebei = label;
    }
    ASSERT_TRUE(hebei);
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), picker->itemLabels().first());
    auto lit = [this](QLabel* label) { return shownAt(label, QPoint(label->width() - 6, label->height() / 2)); };

    clickAt(hebei->mapTo(window.get(), QPoint(6, hebei->height() / 2)));
    TestUtil::processEvents();
    ASSERT_TRUE(picker->showsCities());
    const QList<QLabel*> cities = picker->itemLabels();
    ASSERT_GT(cities.size(), 1);
    EXPECT_EQ(focus(), cities.first());
    settle();
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr) << "a click brought the ring";
    for (QWidget* ring : window->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"))) EXPECT_FALSE(ring->isVisible());
    expectNear(lit(cities.first()), NSColor::_2F2F2F(), 3);

    press(Qt::Key_Down);
    ASSERT_EQ(focus(), cities.at(1));
    EXPECT_TRUE(TestUtil::waitUntil([&] { return KeyboardFocusRing::ringedControl() == cities.at(1); })) << "a key brought no ring";
    expectNear(lit(cities.at(1)), NSColor::_393939(), 3);

    // A click on a city: the provinces again, the keyboard on the province, no ring.
    clickAt(cities.at(1)->mapTo(window.get(), QPoint(6, cities.at(1)->height() / 2)));
    TestUtil::processEvents();
    ASSERT_FALSE(picker->showsCities());
    EXPECT_EQ(focusText(), QStringLiteral("Hebei"));
    settle();
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr);
    press(Qt::Key_Escape);
}
