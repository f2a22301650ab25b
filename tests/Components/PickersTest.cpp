/*
 * Tests the pickers through their real widgets: the linked date field and calendar, the strip of
 * chosen images with its tiles, and the file dialog behind it. A date change by the user in one
 * date picker updates the other and reports once, with a flag for its source; a date set by code
 * reports nothing. Images go from a file chooser into the picker's list, then to reusable tiles,
 * and the whole list is reported. Tests that send keys or look at pixels show the widget first,
 * since focus, visibility and painting depend on it.
 */
#include "Components/GQImagePickerView.h"
#include "Components/ImageCollectionItem.h"
#include "Components/ImageFileDialog.h"
#include "Components/LinkedDatePicker.h"
#include "AppStyle/NSColor.h"
#include "Extensions/StringLocalizable.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(LinkedDatePicker, AssigningShowsBothAndUserChangesReportOnce) {
    LinkedDatePicker picker;
    // The picker starts at the present moment. The five seconds allow for the time between
    // building it and reading it.
    EXPECT_LE(std::abs(picker.date().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(picker.inputDatePicker()->maximumDate(), QDate::currentDate());
    EXPECT_EQ(picker.calendarDatePicker()->maximumDate(), QDate::currentDate());
    std::vector<std::pair<QDate, bool>> reports;
    picker.dateChanged = [&reports](const QDateTime& date, bool fromCalendar) { reports.emplace_back(date.date(), fromCalendar); };
    const QDate birthday(1990, 5, 17);
    // An assignment by code reaches both pickers without a report, otherwise loading a stored date
    // would look like an edit by the user.
    picker.setDate(QDateTime(birthday, QTime(8, 0)));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(picker.inputDatePicker()->date(), birthday);
    EXPECT_EQ(picker.calendarDatePicker()->selectedDate(), birthday);

    picker.inputDatePicker()->setDate(QDate(1991, 1, 2));  // as typed
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(QDate(1991, 1, 2), false));
    EXPECT_EQ(picker.calendarDatePicker()->selectedDate(), QDate(1991, 1, 2));

    // Selecting a date from code does not make QCalendarWidget emit clicked, so the signal is sent
    // by hand. Selection and click together may give only one report.
    picker.calendarDatePicker()->setSelectedDate(QDate(1992, 3, 4));
    emit picker.calendarDatePicker()->clicked(QDate(1992, 3, 4));  // as clicked
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::make_pair(QDate(1992, 3, 4), true));
    EXPECT_EQ(picker.inputDatePicker()->date(), QDate(1992, 3, 4));
    EXPECT_EQ(picker.date().date(), QDate(1992, 3, 4));

    // Both pickers end at today, so a date three days ahead must not get into the shared date.
    picker.inputDatePicker()->setDate(QDate::currentDate().addDays(3));  // the future is refused
    EXPECT_LE(picker.date().date(), QDate::currentDate());
}

namespace {
struct PickerFixture : ::testing::Test {
    QTemporaryDir dir;
    // One entry is used up per call of the chooser. An empty queue stands for a cancelled dialog.
    QList<std::optional<QList<QUrl>>> answers;
    GQImagePickerView picker;
    int changes = 0;
    QList<QUrl> lastChange;

    QUrl makeImage(const QString& name, QSize size = QSize(40, 80), Qt::GlobalColor colour = Qt::blue) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path);
        return QUrl::fromLocalFile(path);
    }
    // The file exists and has a picture's name but holds plain text, so it can be opened but not
    // decoded.
    QUrl makeBroken(const QString& name) {
        QFile file(dir.filePath(name));
        (void)file.open(QIODevice::WriteOnly);
        file.write("not a picture");
        return QUrl::fromLocalFile(file.fileName());
    }
    void SetUp() override {
        picker.resize(400, 80);
        // Takes the place of the file dialog, so selectImages() gets its answer at once and no
        // window opens.
        picker.fileChooser = [this](QWidget*) -> std::optional<QList<QUrl>> {
            if (answers.isEmpty()) return std::nullopt;
            return answers.takeFirst();
        };
        picker.selectedImageChanged = [this](const QList<QUrl>& urls) {
            ++changes;
            lastChange = urls;
        };
        // isVisible() is true only when the parents are shown as well, so the checks on child
        // widgets need the picker on screen.
        picker.show();
    }
};
}

TEST_F(PickerFixture, CountsTilesAndCapsAtFive) {
    EXPECT_EQ(picker.itemSize(), QSize(58, 64));
    // The add tile counts as an item, so an empty picker has one. The strip stays hidden then and
    // the separate add button is shown instead.
    EXPECT_EQ(picker.numberOfItems(), 1);
    EXPECT_FALSE(picker.collectionView()->isVisible());
    EXPECT_TRUE(picker.addButton()->isVisible());

    const QUrl a = makeImage(QStringLiteral("a.png"));
    answers << QList<QUrl>{a, a, a, a};  // the same file twice counts twice
    picker.selectImages();
    EXPECT_EQ(picker.getSelectedImageURLs().size(), 4);
    // Four pictures and the add tile make five. Equal files are not merged.
    EXPECT_EQ(picker.numberOfItems(), 5);
    EXPECT_TRUE(picker.collectionView()->isVisible());
    EXPECT_FALSE(picker.addButton()->isVisible());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(picker.visibleItems().last()->isAddButton());

    const QUrl b = makeImage(QStringLiteral("b.png"));
    const QUrl c = makeImage(QStringLiteral("c.png"));
    // Two are offered with one place left: the first is taken and c is dropped. With five pictures
    // the add tile gives up its place, so the number of items stays at 5.
    answers << QList<QUrl>{b, c};
    picker.selectImages();
    EXPECT_EQ(picker.getSelectedImageURLs(), (QList<QUrl>{a, a, a, a, b}));
    EXPECT_EQ(picker.numberOfItems(), 5);
    EXPECT_FALSE(picker.visibleItems().last()->isAddButton());
    // The report carries the complete list, not just the picture that was added.
    EXPECT_EQ(lastChange.size(), 5);
}

TEST_F(PickerFixture, PanelEnablesOnlyWhatStillFits) {
    const QUrl a = makeImage(QStringLiteral("a.png"));
    answers << QList<QUrl>{a, a, a};
    picker.selectImages();
    // Three are chosen already, so the answer is yes while 3 plus the argument is below five: 0
    // and 1 pass, 2 would already fill the picker.
    EXPECT_TRUE(picker.panelShouldEnable(0));
    EXPECT_TRUE(picker.panelShouldEnable(1));
    EXPECT_FALSE(picker.panelShouldEnable(2));
}

TEST_F(PickerFixture, CancelChangesNothingDeleteDoesNotReport) {
    // Nothing has been queued, so the chooser returns nullopt. A cancel must not even report an
    // unchanged list.
    picker.selectImages();  // cancelled
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(picker.getSelectedImageURLs().isEmpty());
    const QUrl a = makeImage(QStringLiteral("a.png"));
    const QUrl b = makeImage(QStringLiteral("b.png"));
    answers << QList<QUrl>{a, b};
    picker.selectImages();
    ASSERT_EQ(changes, 1);
    // The tiles are asked for again before each deletion, since the strip changes with the list.
    // Deletions shorten the list, but the count of reports stays at 1.
    picker.visibleItems().first()->onDelete();
    EXPECT_EQ(picker.getSelectedImageURLs(), QList<QUrl>{b});
    EXPECT_EQ(changes, 1);
    picker.visibleItems().first()->onDelete();
    EXPECT_TRUE(picker.getSelectedImageURLs().isEmpty());
    // With the last picture gone the picker returns to its first look, the plain add button
    // without a strip.
    EXPECT_FALSE(picker.collectionView()->isVisible());
    EXPECT_TRUE(picker.addButton()->isVisible());
}

TEST_F(PickerFixture, UnreadableOrEmptyPicturesShowNothingAndReusedTilesForget) {
    const QUrl good = makeImage(QStringLiteral("good.png"));
    const QUrl broken = makeBroken(QStringLiteral("broken.png"));
    answers << QList<QUrl>{good};
    picker.selectImages();
    ImageCollectionItem* tile = picker.visibleItems().first();
    EXPECT_TRUE(tile->hasThumbnail());
    tile->onDelete();
    answers << QList<QUrl>{broken};
    picker.selectImages();
    // Only if it is the same object does the next check mean anything: a new tile would have no
    // thumbnail anyway, while a reused one has to drop the old picture when the new one cannot be
    // read.
    ASSERT_EQ(picker.visibleItems().first(), tile);  // the same tile, reused
    EXPECT_FALSE(tile->hasThumbnail());
    EXPECT_TRUE(ImageCollectionItem::scaleAndCropImage(QImage(), QSize(58, 58)).isNull());
    // A picture without width gives no scale to work from, so the result is empty, as it is for a
    // null picture.
    EXPECT_TRUE(ImageCollectionItem::scaleAndCropImage(QImage(QSize(0, 10), QImage::Format_ARGB32), QSize(58, 58)).isNull());
}

TEST(ImageCollectionItem, TallPictureIsCroppedEvenlyAndHoverShowsTheBadge) {
    QImage tall(50, 200, QImage::Format_ARGB32);
    tall.fill(Qt::green);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) tall.setPixelColor(x, y, Qt::red);  // the top band is cut away
    const QImage scaled = ImageCollectionItem::scaleAndCropImage(tall, QSize(58, 58)).toImage();
    // The result has twice the asked size, 116 for 58. The width of 50 grows by 2.32, which makes
    // the height 464, and 174 are cut from the top and from the bottom. The red band is only about
    // 46 high after scaling, so none of it may remain.
    EXPECT_EQ(scaled.size(), QSize(116, 116));
    EXPECT_EQ(scaled.pixelColor(58, 2), QColor(Qt::green));
    EXPECT_EQ(scaled.pixelColor(1, 58), QColor(Qt::green));

    ImageCollectionItem item;
    item.setAddButton();
    item.mouseEntered();
    // isHidden() and not isVisible(): the item has not been shown, so isVisible() would be false
    // in either case.
    EXPECT_TRUE(item.deleteButton()->isHidden());
    // The file does not exist, yet the tile is now a picture tile. The badge depends on that and
    // not on a loaded picture, so an unreadable one can still be removed.
    item.setImage(QUrl::fromLocalFile(QStringLiteral("/nonexistent.png")));
    item.mouseEntered();
    EXPECT_FALSE(item.deleteButton()->isHidden());
    EXPECT_EQ(item.thumbnailBorderWidth(), 1);
    item.mouseExited();
    EXPECT_TRUE(item.deleteButton()->isHidden());
    EXPECT_EQ(item.thumbnailBorderWidth(), 0);
    // 42 + 16 = 58, so the badge ends at the tile's right edge and is not cut off.
    EXPECT_EQ(item.deleteButton()->geometry(), QRect(42, 2, 16, 16));  // inside the 58-point tile
}

TEST(LinkedDatePicker, ArrowsInTheCalendarMoveTheDayAndReturnOrAClickPicksIt) {
    QWidget window;
    auto* picker = new LinkedDatePicker(&window);
    picker->setGeometry(0, 0, 300, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<std::pair<QDate, bool>> reports;
    picker->dateChanged = [&reports](const QDateTime& date, bool fromCalendar) { reports.emplace_back(date.date(), fromCalendar); };
    picker->setDate(QDateTime(QDate(1990, 5, 17), QTime(8, 0)));
    // The calendar's days are drawn by a table view inside QCalendarWidget, and that view is what
    // receives the keys.
    auto* days = picker->calendarDatePicker()->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);

    // The keys move the day, which both pickers show, and pick nothing.
    struct Step {
        Qt::Key key;
        QDate expected;
    };
    // Each step goes on from the day before it: left to the 16th, down a week to the 23rd, right
    // to the 24th.
    const Step steps[] = {{Qt::Key_Left, QDate(1990, 5, 16)}, {Qt::Key_Down, QDate(1990, 5, 23)}, {Qt::Key_Right, QDate(1990, 5, 24)}};
    for (const Step& step : steps) {
        QTest::keyClick(days, step.key);
        EXPECT_EQ(picker->calendarDatePicker()->selectedDate(), step.expected);
        EXPECT_EQ(picker->inputDatePicker()->date(), step.expected);
        EXPECT_EQ(picker->date().date(), step.expected);
        // Moving the day keeps the time of day that was assigned.
        EXPECT_EQ(picker->date().time(), QTime(8, 0));
    }
    EXPECT_TRUE(reports.empty()) << "a key that moves the day picked it";
    // Return picks the day moved to.
    QTest::keyClick(days, Qt::Key_Return);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), std::make_pair(QDate(1990, 5, 24), true));

    // A click on a day picks it, also when it is the day already selected.
    const QModelIndex index = days->indexAt(days->viewport()->rect().center());
    ASSERT_TRUE(index.isValid());
    const QRect cell = days->visualRect(index);
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
    // Which day lies in the middle depends on the layout, so the reported date is compared with
    // the field and not with a fixed value.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports.back().second);
    EXPECT_EQ(picker->inputDatePicker()->date(), reports.back().first);
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
    // A second click on the selected day changes nothing in the date but still counts as picking
    // it, so it is reported again.
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports.back(), reports[1]);

    // Typing in the date field reports from the field.
    picker->inputDatePicker()->setFocus();
    // The down key steps the date in the field, which is an edit by the user: it reports with
    // false and moves the calendar along.
    QTest::keyClick(picker->inputDatePicker(), Qt::Key_Down);
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_FALSE(reports.back().second);
    EXPECT_EQ(picker->calendarDatePicker()->selectedDate(), reports.back().first);
}

TEST(LinkedDatePicker, BothPickersFollowTheDarkLook) {
    QWidget window;
    auto* picker = new LinkedDatePicker(&window);
    picker->setGeometry(0, 0, 300, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // The shot is scaled back to the widget's own size so that points are in widget coordinates on
    // a high-density screen too. Lightness runs from 0 to 255, and below 90 counts as dark.
    auto darkAt = [](QWidget* widget, QPoint point) {
        QImage image = widget->grab().toImage();
        image.setDevicePixelRatio(1.0);
        return image.scaled(widget->size()).pixelColor(point).lightness() < 90;
    };
    EXPECT_TRUE(darkAt(picker->inputDatePicker(), QPoint(picker->inputDatePicker()->width() / 2, picker->inputDatePicker()->height() / 2 + 6)));
    auto* days = picker->calendarDatePicker()->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    // Near the bottom left corner of the day table, to catch a light background there.
    EXPECT_TRUE(darkAt(days, QPoint(2, days->height() - 3)));
    EXPECT_TRUE(darkAt(picker->calendarDatePicker(), QPoint(picker->calendarDatePicker()->width() / 2, 3)));  // the month bar
    EXPECT_GT(days->palette().color(QPalette::Text).lightness(), 200);  // light text on it
}

TEST(ImageFileDialog, TooManyFilesKeepTheDialogOpenAndSaySo) {
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QImage image(QSize(10, 10), QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name))));
    }
    // The second argument is how many files may be taken, here 2.
    ImageFileDialog dialog(nullptr, 2);
    dialog.setDirectory(dir.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Qt's own file dialog gives its name field this object name; a native dialog would have no
    // such child to find.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(dialog.notice()->isVisible());

    name->setFocus();
    // Several files are typed as quoted names with spaces between them. Three are one more than
    // allowed.
    name->setText(QStringLiteral("\"a.png\" \"b.png\" \"c.png\""));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());  // not taken, not dropped: still choosing
    EXPECT_TRUE(dialog.notice()->isVisible());
    // The 5 is part of the fixed text; the remaining number given to the user is put in for %@.
    // Going through localizable() keeps the check valid in another language.
    EXPECT_EQ(dialog.notice()->text(),
              localizable(QStringLiteral("Up to 5 images can be attached. Please select no more than %@."), QStringLiteral("2")));

    // Two names fit the limit, so the same dialog now closes as accepted: the refusal before did
    // not spoil it.
    name->setText(QStringLiteral("\"a.png\" \"c.png\""));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedUrls().size(), 2);
}

// The chooser opens in the user's pictures folder where there is one, else in the home folder,
// never in the folder the application happened to be started from.
TEST(ImageFileDialog, OpensInThePicturesFolderOrHome) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    for (const bool withPictures : {true, false}) {
        SCOPED_TRACE(withPictures);
        QTemporaryDir user;
        // The config folder stays empty, so no user-dirs file there can name a different pictures
        // folder and the default under HOME applies.
        ASSERT_TRUE(QDir(user.path()).mkpath(QStringLiteral("config")));
        if (withPictures) {
            ASSERT_TRUE(QDir(user.path()).mkpath(QStringLiteral("Pictures")));
        }
        qputenv("HOME", user.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", user.filePath(QStringLiteral("config")).toLocal8Bit());
        const QString expected = withPictures ? user.filePath(QStringLiteral("Pictures")) : user.path();
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(ImageFileDialog::startFolder()).canonicalPath(), QDir(expected).canonicalPath());
        ImageFileDialog dialog(nullptr, 5);
        // The dialog itself has to open there too, not just the function return the right folder.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(expected).canonicalPath());
    }
    qputenv("HOME", home);
    // qgetenv gives a null array for a variable that was not set. It is removed again in that
    // case, since setting it to empty text would not be the same.
    if (config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config);
    }
}

TEST(ImageCollectionItem, ThumbnailIsClippedToItsRoundedCorners) {
    QTemporaryDir dir;
    // One solid colour, so that a corner still showing the picture is easy to recognise.
    QImage red(QSize(200, 200), QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(path));
    ImageCollectionItem item;
    item.setImage(QUrl::fromLocalFile(path));
    item.show();
    QImage shot = item.grab().toImage();
    shot.setDevicePixelRatio(1.0);
    shot = shot.scaled(item.size());
    const QRect thumb = item.thumbnailImageView()->geometry();
    // The thumbnail starts 6 below the top of the tile, which is 64 high: 6 + 58.
    EXPECT_EQ(thumb, QRect(0, 6, 58, 58));
    EXPECT_EQ(shot.pixelColor(thumb.center()), QColor(Qt::red));
    // The top right corner is left out; the delete badge has its place there.
    for (const QPoint corner : {thumb.topLeft(), thumb.bottomLeft(), thumb.bottomRight()}) {
        const QColor c = shot.pixelColor(corner);
        // Pure red gives 255 here and a grey gives 0, so the check holds for a light or dark
        // background and leaves room for smoothing at the edge.
        EXPECT_LT(c.red() - c.green(), 60) << corner.x() << "," << corner.y();  // not the picture's red
    }
}
