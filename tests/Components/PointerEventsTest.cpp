// The controls driven the way a pointer and a keyboard drive them: every event enters through the
// window, so Qt itself decides which widget is under the pointer, sends enter and leave, and keeps a
// pressed button's pointer grabbed while it is dragged away.
#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ClickableTextView.h"
#include "Components/ConnectButton.h"
#include "Components/CursorTextView.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageCollectionItem.h"
#include "Components/MacToggle.h"
#include "Components/QVMFlatButton.h"
#include "Components/StateButton.h"
#include "support/FakeScheduler.h"
#include "support/PixelChecks.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// A dark top-level window that is shown and active, as the application's window is.
struct Window : QWidget {
    Window() {
        resize(420, 240);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, NSColor::_2A2A2A());
        setPalette(p);
    }
    bool open() {
        show();
        activateWindow();
        return QTest::qWaitForWindowExposed(this) && QTest::qWaitForWindowActive(this);
    }
    QWindow* handle() { return windowHandle(); }
    // A point of a child widget in window coordinates.
    QPoint at(const QWidget* widget, QPoint local) const { return widget->mapTo(this, local); }
    // The pointer moved with no button held: the platform's cursor moves, and the window hears of
    // it as the desktop would tell it.
    void moveTo(QPoint windowPoint) {
        const QPoint global = mapToGlobal(windowPoint);
        // A cursor already there (left by an earlier window) would send nothing.
        if (QCursor::pos() == global) {
            QCursor::setPos(global + QPoint(1, 1));
            QApplication::processEvents();
        }
        QCursor::setPos(global);
        QApplication::processEvents();
    }
    void move(const QWidget* widget, QPoint local) { moveTo(at(widget, local)); }
    void press(const QWidget* widget, QPoint local) { QTest::mousePress(handle(), Qt::LeftButton, {}, at(widget, local)); }
    void release(QPoint windowPoint) {
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, windowPoint);
        moveTo(windowPoint);
    }
    void click(const QWidget* widget, QPoint local) {
        move(widget, local);
        QTest::mouseClick(handle(), Qt::LeftButton, {}, at(widget, local));
    }
    // Dragging with the button held: the move carries the pressed button.
    void drag(QPoint windowPoint) { QTest::mouseMove(handle(), windowPoint); }
};

QColor pixel(QWidget* widget, QPoint point) { return drawnPixel(widget, point); }

struct PointerFixture : ::testing::Test {
    FakeScheduler clock;
    Window window;
    void SetUp() override {
        MacToggle::lastButtonPressTime().reset();
        // Each test's window opens with the pointer away from it, not where the last test left it.
        QCursor::setPos(QPoint(2000, 2000));
        QApplication::processEvents();
    }
};
}

TEST_F(PointerFixture, FlatButtonPressDraggedOutAndReleasedSendsNothing) {
    auto* button = new QVMFlatButton(&window);
    button->setGeometry(20, 20, 120, 36);
    ASSERT_TRUE(window.open());
    int actions = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&actions] { ++actions; });

    window.move(button, QPoint(60, 18));
    window.press(button, QPoint(60, 18));
    EXPECT_TRUE(button->isOn());  // on from the press
    EXPECT_TRUE(button->mouseDown);
    window.drag(QPoint(300, 200));
    EXPECT_FALSE(button->mouseDown);  // leaving it while held ends the press
    window.release(QPoint(300, 200));
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(button->isOn());  // and it stays on

    // Dragged out and back in before the release: the press was given up on the way.
    window.press(button, QPoint(60, 18));
    window.drag(QPoint(300, 200));
    window.drag(window.at(button, QPoint(60, 18)));
    window.release(window.at(button, QPoint(60, 18)));
    EXPECT_EQ(actions, 0);

    window.click(button, QPoint(60, 18));
    EXPECT_EQ(actions, 1);
}

TEST_F(PointerFixture, FlatButtonFadesToItsOffColoursAndStartsWithADarkGreyBorder) {
    auto* button = new QVMFlatButton(&window);
    button->setGeometry(20, 20, 120, 36);
    EXPECT_EQ(button->borderColor(), QColor(0x55, 0x55, 0x55));  // the platform's dark grey
    ASSERT_TRUE(window.open());
    button->setButtonColor(NSColor::_2F2F2F());
    button->setActiveButtonColor(NSColor::_FF7A3D());
    for (QVariantAnimation* running : button->findChildren<QVariantAnimation*>()) running->setCurrentTime(running->duration());

    button->setOn(true);  // on takes 0 s
    EXPECT_EQ(button->shownBackground(), NSColor::_FF7A3D());
    button->setOn(false);  // off takes 0.1 s
    EXPECT_EQ(button->layerBackground(), NSColor::_2F2F2F());  // the model value at once
    EXPECT_EQ(button->shownBackground(), NSColor::_FF7A3D());  // the drawing still at the start
    QList<QVariantAnimation*> fades = button->findChildren<QVariantAnimation*>();
    ASSERT_FALSE(fades.isEmpty());
    for (QVariantAnimation* fade : fades) {
        EXPECT_EQ(fade->duration(), 100);
        fade->setCurrentTime(50);
    }
    const QColor halfway = button->shownBackground();
    EXPECT_GT(halfway.red(), NSColor::_2F2F2F().red());
    EXPECT_LT(halfway.red(), NSColor::_FF7A3D().red());
    expectNear(pixel(button, QPoint(10, 18)), halfway, 2);
    for (QVariantAnimation* fade : button->findChildren<QVariantAnimation*>()) fade->setCurrentTime(100);
    EXPECT_EQ(button->shownBackground(), NSColor::_2F2F2F());
}

TEST_F(PointerFixture, ToggleReleasedOffTheSwitchChangesNothingAndRests) {
    auto* toggle = new MacToggle(16, &window);
    toggle->move(20, 20);
    ASSERT_TRUE(window.open());
    std::vector<bool> reports;
    toggle->callback = [&reports](bool on) { reports.push_back(on); };
    window.move(toggle, QPoint(4, 8));
    window.press(toggle, QPoint(4, 8));
    EXPECT_GT(toggle->knobWidth(), toggle->knobDiameter());
    window.drag(QPoint(300, 200));
    window.release(QPoint(300, 200));
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(toggle->isUserInteraction());
    EXPECT_DOUBLE_EQ(toggle->knobWidth(), toggle->knobDiameter());
    EXPECT_DOUBLE_EQ(toggle->knobLeft(), 0);
    EXPECT_TRUE(reports.empty());

    window.click(toggle, QPoint(4, 8));  // not held against the guard: no click was accepted
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(reports, (std::vector<bool>{true}));
}

TEST_F(PointerFixture, ButtonsShowHoverPressAndKeyboardFocus) {
    auto* first = new StateButton(&window);
    first->setText(QStringLiteral("Save"));
    first->setGeometry(20, 20, 120, 32);
    auto* connect = new ConnectButton(&window);
    connect->setGeometry(20, 80, 120, 32);
    ASSERT_TRUE(window.open());
    const QPoint inside(8, 16);
    for (QPushButton* button : {static_cast<QPushButton*>(first), static_cast<QPushButton*>(connect)}) {
        const QColor fill = NSColor::_4A4A4A();
        window.moveTo(QPoint(400, 220));
        EXPECT_FALSE(button->underMouse()) << QCursor::pos().x() << "," << QCursor::pos().y() << " window at "
                                           << window.mapToGlobal(QPoint(0, 0)).x() << "," << window.mapToGlobal(QPoint(0, 0)).y();
        expectNear(pixel(button, inside), fill, 2);
        window.move(button, inside);
        ASSERT_TRUE(button->underMouse());
        expectNear(pixel(button, inside), ButtonLook::hovered(fill), 2);
        window.press(button, inside);
        expectNear(pixel(button, inside), ButtonLook::pressed(fill), 2);
        window.release(window.at(button, inside));
        expectNear(pixel(button, inside), ButtonLook::hovered(fill), 2);
        EXPECT_FALSE(ButtonLook::hasKeyboardFocus(button));  // neither a click nor the window's activation draws a ring
    }
    window.moveTo(QPoint(400, 220));
    auto type = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key, modifiers);
    };
    auto ringShown = [](QPushButton* button) { return pixel(button, QPoint(60, 1)).lightness() > pixel(button, QPoint(60, 5)).lightness() + 30; };
    EXPECT_FALSE(ringShown(first));
    type(Qt::Key_Tab);
    if (!connect->hasFocus()) type(Qt::Key_Tab);
    ASSERT_TRUE(connect->hasFocus());
    EXPECT_TRUE(ButtonLook::hasKeyboardFocus(connect));
    EXPECT_TRUE(ringShown(connect));
    EXPECT_FALSE(ringShown(first));
    type(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_TRUE(ringShown(first));
    EXPECT_FALSE(ringShown(connect));
    int clicks = 0;
    QObject::connect(first, &QPushButton::clicked, &window, [&clicks] { ++clicks; });
    type(Qt::Key_Space);  // the focused button answers the keyboard
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerFixture, ImagePickerBadgeStaysWhileThePointerTravelsOntoIt) {
    QTemporaryDir dir;
    QList<QUrl> files;
    for (int i = 0; i < 3; ++i) {
        QImage image(QSize(120, 90), QImage::Format_ARGB32);
        image.fill(i == 0 ? Qt::red : Qt::blue);
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        ASSERT_TRUE(image.save(path));
        files << QUrl::fromLocalFile(path);
    }
    auto* picker = new GQImagePickerView(&window);
    picker->setGeometry(10, 10, 400, 72);
    picker->fileChooser = [files](QWidget*) -> std::optional<QList<QUrl>> { return files; };
    QList<QList<QUrl>> previews;
    picker->previewer = [&previews](const QList<QUrl>& urls, int index) { previews << QList<QUrl>{urls.at(index)}; };
    ASSERT_TRUE(window.open());
    window.click(picker->addButton(), QPoint(100, 30));
    ASSERT_EQ(picker->getSelectedImageURLs(), files);
    const QList<ImageCollectionItem*> tiles = picker->visibleItems();
    ASSERT_EQ(tiles.size(), 4);

    // Tiles of the layout's size, 10 apart.
    for (ImageCollectionItem* tile : tiles) EXPECT_EQ(tile->size(), picker->itemSize());
    EXPECT_EQ(tiles[1]->geometry().left() - tiles[0]->geometry().right() - 1, 10);

    ImageCollectionItem* tile = tiles[0];
    window.move(tile, QPoint(20, 40));  // over the thumbnail
    EXPECT_TRUE(tile->deleteButton()->isVisible());
    EXPECT_EQ(tile->thumbnailBorderWidth(), 1);
    const QPoint badge = tile->deleteButton()->geometry().center();
    window.move(tile, QPoint(badge.x(), 22));  // onto the thumbnail just below the badge
    window.move(tile, badge);                  // onto the badge itself
    EXPECT_TRUE(tile->deleteButton()->isVisible());
    EXPECT_TRUE(tiles[1]->deleteButton()->isHidden());

    window.click(tile, badge);
    EXPECT_EQ(picker->getSelectedImageURLs(), (QList<QUrl>{files[1], files[2]}));
    EXPECT_TRUE(previews.isEmpty());  // the badge deletes, it does not open the preview
    // The next picture moved under the resting pointer: its badge shows at once.
    EXPECT_TRUE(picker->visibleItems().first()->deleteButton()->isVisible());

    // Leaving the tile hides the badge; the gap between two tiles belongs to neither.
    window.move(tile, QPoint(20, 40));
    window.move(tiles[1], QPoint(-5, 40));
    EXPECT_TRUE(tile->deleteButton()->isHidden());
    EXPECT_EQ(tile->thumbnailBorderWidth(), 0);
    window.moveTo(QPoint(5, 230));
    for (ImageCollectionItem* t : picker->visibleItems()) EXPECT_TRUE(t->deleteButton()->isHidden());

    window.click(picker->visibleItems().first(), QPoint(29, 35));  // a click on the picture previews it
    EXPECT_EQ(previews, (QList<QList<QUrl>>{{files[1]}}));
}

TEST_F(PointerFixture, ImagePickerRowScrollsSidewaysWithoutAScrollBar) {
    QTemporaryDir dir;
    QList<QUrl> files;
    for (int i = 0; i < 5; ++i) {
        QImage image(QSize(60, 60), QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(image.save(path));
        files << QUrl::fromLocalFile(path);
    }
    auto* picker = new GQImagePickerView(&window);
    picker->setGeometry(10, 10, 200, 72);  // room for three tiles
    picker->fileChooser = [files](QWidget*) -> std::optional<QList<QUrl>> { return files; };
    ASSERT_TRUE(window.open());
    picker->selectImages();
    auto* area = qobject_cast<QScrollArea*>(picker->collectionView());
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());  // nothing covers the tiles
    QScrollBar* bar = area->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // scrolled to the tiles just added

    const QPoint over = area->viewport()->rect().center();
    auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(over), QPointF(area->viewport()->mapToGlobal(over)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &event);
    };
    wheel(QPoint(0, 120));  // an ordinary wheel turned up scrolls back towards the first tile
    EXPECT_LT(bar->value(), bar->maximum());
    for (int i = 0; i < 10; ++i) wheel(QPoint(0, 120));
    EXPECT_EQ(bar->value(), 0);
    wheel(QPoint(-120, 0));  // a sideways swipe
    EXPECT_GT(bar->value(), 0);
}

TEST_F(PointerFixture, ClickableTextKeepsThePointingHandAfterHoveringLinks) {
    auto* clickable = new ClickableTextView(&window);
    clickable->setGeometry(10, 10, 300, 40);
    clickable->setText(QStringLiteral("By signing in you agree to the Terms of Use."), {QStringLiteral("Terms of Use")});
    ASSERT_TRUE(window.open());
    auto* view = clickable->findChild<CursorTextView*>();
    ASSERT_NE(view, nullptr);
    QWidget* surface = view->viewport();
    const int linkX = QFontMetrics(NSFont::systemFont(10)).horizontalAdvance(QStringLiteral("By signing in you agree to the Ter"));
    const QPoint link(linkX, 6);
    const QPoint plain(10, 6);
    for (const QPoint& p : {plain, link, plain, link, plain, link}) {
        window.move(surface, p);
        EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor) << p.x();
    }
}

TEST_F(PointerFixture, PickerPressesDraggedOffTheirTargetDoNothing) {
    QTemporaryDir dir;
    QImage image(QSize(60, 60), QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(image.save(path));
    auto* picker = new GQImagePickerView(&window);
    picker->setGeometry(10, 10, 400, 72);
    int chooserRuns = 0;
    picker->fileChooser = [&chooserRuns, path](QWidget*) -> std::optional<QList<QUrl>> {
        ++chooserRuns;
        return QList<QUrl>{QUrl::fromLocalFile(path)};
    };
    ASSERT_TRUE(window.open());
    window.move(picker->addButton(), QPoint(100, 30));
    window.press(picker->addButton(), QPoint(100, 30));
    window.drag(QPoint(200, 200));
    window.release(QPoint(200, 200));
    EXPECT_EQ(chooserRuns, 0);
    window.click(picker->addButton(), QPoint(100, 30));
    ASSERT_EQ(chooserRuns, 1);

    ImageCollectionItem* tile = picker->visibleItems().first();
    const QPoint badge = tile->deleteButton()->geometry().center();
    window.move(tile, QPoint(20, 40));
    window.move(tile, badge);
    window.press(tile, badge);
    window.drag(QPoint(200, 200));
    window.release(QPoint(200, 200));
    EXPECT_EQ(picker->getSelectedImageURLs().size(), 1);  // not deleted
}
