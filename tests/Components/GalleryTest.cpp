// The control gallery: every control in its main states, each saved as a PNG (in $TARVO_GALLERY_DIR,
// else the build folder's tests/gallery) so the look can be reviewed, with the geometry and colours
// that are fixed checked on the pixels.
#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "Components/ImageCollectionItem.h"
#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"
#include "Components/BatteryLevelView.h"
#include "Components/ClickableTextView.h"
#include "Components/ConnectButton.h"
#include "Components/GQImagePickerView.h"
#include "Components/HUD.h"
#include "Components/LinkedDatePicker.h"
#include "Components/LoadingButton.h"
#include "Components/MacToggle.h"
#include "Components/NoDevicesView.h"
#include "Components/PairingBlankView.h"
#include "Components/PopoverTipView.h"
#include "Components/ProgressView.h"
#include "Components/QVMFlatButton.h"
#include "Components/StateButton.h"
#include "Components/ThinLineBorderView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/ViewPopup.h"
#include "View/NetworkErrorView.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomLoadingViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "common/ViewController/PicTextAlertController.h"
#include "support/FakeScheduler.h"
#include "support/PixelChecks.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#ifndef TARVO_GALLERY_DEFAULT_DIR
// Used when the build defines no folder. It must stay a string literal, because galleryDir() wraps
// it in QStringLiteral, and being relative it is resolved against the working directory.
#define TARVO_GALLERY_DEFAULT_DIR "gallery"
#endif

namespace {
// Shared by the stage's palette and the blended expectations, so both follow when the colour is
// changed.
const QColor kStage = NSColor::_2A2A2A();

// An empty variable counts the same as an unset one. mkpath also makes missing parent folders and
// accepts a folder that exists already; if it can't make one, the failure surfaces in save(),
// where the picture can't be written.
QString galleryDir() {
    QString dir = qEnvironmentVariable("TARVO_GALLERY_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TARVO_GALLERY_DEFAULT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// A dark stage the size of the control plus a margin, like the application's pages.
struct Stage : QWidget {
    // Left free on all four sides: a control of 120 by 32 gives a stage of 144 by 56. at() adds
    // the same margin, so tests name points in the control's own coordinates.
    static constexpr int kMargin = 12;
    QWidget* control = nullptr;
    // Takes ownership of the control through setParent, which is why the tests create controls
    // with new and don't delete them. The control must get its parent before show(), because
    // setParent hides a widget and showing the parent then brings the child up with it.
    explicit Stage(QWidget* c, QSize size) : control(c) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kStage);
        setPalette(p);
        c->setParent(this);
        c->setGeometry(kMargin, kMargin, size.width(), size.height());
        resize(size.width() + 2 * kMargin, size.height() + 2 * kMargin);
        show();
        // Lets the events caused by showing and resizing run before a test touches the control or
        // grabs it.
        QApplication::processEvents();
    }
    // The pixel at a point of the control.
    QColor at(const QImage& shot, int x, int y) const { return shot.pixelColor(kMargin + x, kMargin + y); }
};

// Writes the widget to the gallery at full resolution and returns a copy with one pixel per point.
// On a display with a scale of 2, a stage of 144 by 56 is grabbed as 288 by 112 pixels and scaled
// back to 144 by 56, so the same check coordinates hold at either scale.
QImage save(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    const QString path = galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed write is recorded and the test goes on. The ASSERT macros can't be used here, since
    // they return without a value and this function returns an image.
    EXPECT_TRUE(pixmap.save(path)) << path.toStdString();
    QImage image = pixmap.toImage();
    // The default fast scaling in the next step picks pixels and doesn't average them, so flat
    // areas keep their exact colour.
    image.setDevicePixelRatio(1.0);
    return image.scaled(widget->size());  // compare in points
}

// The opaque colour that results from painting top with the given alpha over an opaque below,
// channel by channel. With alpha 0.5, a channel of 0 over 0.2 gives 0 * 0.5 + 0.2 * 0.5 = 0.1.
QColor blend(const QColor& top, double alpha, const QColor& below) {
    return QColor::fromRgbF(top.redF() * alpha + below.redF() * (1 - alpha), top.greenF() * alpha + below.greenF() * (1 - alpha),
                            top.blueF() * alpha + below.blueF() * (1 - alpha));
}


// GoogleTest builds a new fixture for each test, so the clock starts afresh. The toggle's last
// press time is reached through the class and would carry over from one test to the next, hence
// the reset in SetUp.
struct Gallery : ::testing::Test {
    FakeScheduler clock;
    void SetUp() override { MacToggle::lastButtonPressTime().reset(); }
};
}

TEST_F(Gallery, StateButtons) {
    const std::pair<int, const char*> states[] = {{0, "normal"}, {1, "disabled"}, {2, "clickable"}};
    for (auto [raw, name] : states) {
        auto* button = new StateButton;
        button->setText(QStringLiteral("Save"));
        button->setButtonStateInt(raw);
        Stage stage(button, QSize(120, 32));
        const QImage shot = save(&stage, QStringLiteral("state_button_%1").arg(QLatin1String(name)));
        // A point near the upper left, clear of the centred label, so that the face is measured
        // and not the text.
        const QColor bg = stage.at(shot, 8, 3);
        if (raw == 0) expectNear(bg, NSColor::_4A4A4A(), 1);
        // The disabled face is see-through: 0.3 of its colour over 0.7 of the stage. The tolerance
        // is 2 here because the control's blend and the expected one may round differently.
        if (raw == 1) expectNear(bg, blend(NSColor::_4A4A4A(), 0.3, kStage), 2);
        if (raw == 2) expectNear(bg, NSColor::_FF7A3D(), 1);
        // Corner radius 3: the very corner shows the stage.
        expectNear(stage.at(shot, 0, 0), kStage, 12);
    }
}

TEST_F(Gallery, ToggleSwitches) {
    for (bool on : {false, true}) {
        auto* toggle = new MacToggle(16);
        toggle->setFillColor(NSColor::_FF7A3D());
        toggle->setOutlineColor(NSColor::_4A4A4A());
        toggle->setIsOn(on);
        // Moves the fake clock past the switching time without real waiting, so the knob is
        // grabbed at its end position and not on the way.
        clock.advance(std::chrono::milliseconds(300));
        // The toggle sets its own size from the height it was given, so that size is handed to the
        // stage unchanged; 16 must give 38 by 16.
        Stage stage(toggle, toggle->size());
        const QImage shot = save(&stage, on ? QStringLiteral("toggle_on") : QStringLiteral("toggle_off"));
        EXPECT_EQ(toggle->size(), QSize(38, 16));
        if (on) {
            expectNear(stage.at(shot, 6, 8), NSColor::_FF7A3D(), 2);  // the track filled by its border
            expectNear(stage.at(shot, 30, 8), QColor(Qt::white), 2);  // knob at 22...38
        } else {
            // The mirror image of the case above: with the knob 16 wide at the left end, its
            // centre is x = 8, and x = 30 now falls on the bare track.
            expectNear(stage.at(shot, 30, 8), NSColor::_4A4A4A(), 2);
            expectNear(stage.at(shot, 8, 8), QColor(Qt::white), 2);
        }
    }
    // A second size with a thicker outline and the disabled look. It is saved for viewing, without
    // a check on its pixels.
    auto* big = new MacToggle(44);
    big->setOutlineWidth(2);
    big->setIsEnabled(false);
    Stage stage(big, big->size());
    save(&stage, QStringLiteral("toggle_44_disabled"));
}

TEST_F(Gallery, ProgressBars) {
    auto* bar = new ProgressView;
    bar->setProgress(0.5);
    Stage stage(bar, QSize(200, 8));
    const QImage shot = save(&stage, QStringLiteral("progress_half"));
    // Half of a 200 wide bar ends at x = 100, so 50 lies well inside the filled part and 150 well
    // inside the rest.
    expectNear(stage.at(shot, 50, 4), NSColor::_FF7A3D(), 1);
    expectNear(stage.at(shot, 150, 4), NSColor::_4A4A4A(), 1);
    // The tolerance is wide because a smoothed round end may leave a trace of the bar's colour in
    // the corner pixel.
    expectNear(stage.at(shot, 0, 0), kStage, 30);  // rounded ends
}

TEST_F(Gallery, BatteryLevels) {
    // A percent or volts of -1 means that its setter isn't called, which is why the tests below
    // use >= 0: a level of 0 is a real case. An invalid bar colour means that there is no bar to
    // measure and the picture is just saved.
    struct Case { const char* name; double percent; double volts; bool charging; QColor bar; };
    const Case cases[] = {{"battery_57", 57, -1, false, BatteryLevelView::green()},
                          {"battery_15", 15, -1, false, BatteryLevelView::red()},
                          {"battery_0", 0, -1, false, QColor()},
                          {"battery_parlon2_3_95v", -1, 3.95, false, BatteryLevelView::green()},
                          {"battery_charging", 80, -1, true, QColor()}};
    for (const Case& c : cases) {
        auto* view = new BatteryLevelView;
        if (c.percent >= 0) view->setLevel(c.percent);
        if (c.volts >= 0) view->setLevelWithParl2(c.volts);
        if (c.charging) view->setIsCharging(true);
        Stage stage(view, QSize(60, 24));
        const QImage shot = save(&stage, QLatin1String(c.name));
        // The point x = 40 has to lie within the bar at 15 percent as well as at 57.
        if (c.bar.isValid()) expectNear(stage.at(shot, 40, 12), c.bar, 2);
        // The bar stays inside the picture's cavity: the outline above it is untouched.
        if (c.bar.isValid()) expectNear(stage.at(shot, 40, 7), QColor(0xBA, 0xBA, 0xBA), 40);
    }
}

TEST_F(Gallery, TextInputs) {
    using State = TextInputView::TextInputViewState;
    struct Case { const char* name; State state; QColor border; };
    const Case cases[] = {{"text_input_normal", State::normal, NSColor::_4A4A4A()},
                          {"text_input_input", State::input, NSColor::_FF7A3D()},
                          {"text_input_error", State::error, NSColor::_FF3D3D()}};
    for (const Case& c : cases) {
        auto* input = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline);
        input->setPlaceholderString(QStringLiteral("Email"));
        // The normal case stays empty so that its picture shows the placeholder; the other two
        // show typed text.
        if (c.state != State::normal) input->setText(QStringLiteral("user@example.com"));
        input->setFocusPolicy(Qt::NoFocus);
        input->textField()->setFocusPolicy(Qt::NoFocus);  // the stage must not start an edit
        Stage stage(input, QSize(280, 44));
        // Set once the stage is up, so that nothing done on showing the input can replace the
        // state under test.
        input->setState(c.state);
        const QImage shot = save(&stage, QLatin1String(c.name));
        // At mid-height x = 3 is on the border line in all three states, while x = 1 is outside
        // it. There the input state shows a halo of 0.3 orange over the stage and the normal state
        // the bare stage. The error state is measured inside the border instead, at (8, 8), where
        // its face is tinted with 0.3 red.
        expectNear(stage.at(shot, 3, 22), c.border, 2);
        if (c.state == State::error) expectNear(stage.at(shot, 8, 8), blend(NSColor::_FF3D3D(), 0.3, kStage), 3);
        if (c.state == State::input) expectNear(stage.at(shot, 1, 22), blend(NSColor::_FF7A3D(), 0.3, kStage), 3);
        if (c.state == State::normal) expectNear(stage.at(shot, 1, 22), kStage, 1);
    }
    auto* secure = new TextInputView(TextInputView::TextInputViewMode::secureSingleline);
    // The secure mode is chosen in the constructor, and hiding the text is switched on separately
    // here.
    secure->setIsSecureInput(true);
    secure->setText(QStringLiteral("password"));
    Stage secureStage(secure, QSize(280, 44));
    save(&secureStage, QStringLiteral("text_input_secure"));
    auto* multi = new TextInputView(TextInputView::TextInputViewMode::multiline);
    multi->setText(QStringLiteral("First line of feedback\nSecond line"));
    Stage multiStage(multi, QSize(280, 100));
    save(&multiStage, QStringLiteral("text_input_multiline"));
}

TEST_F(Gallery, Buttons) {
    for (bool on : {false, true}) {
        // Both sets of colours are given in both rounds, so setOn() alone decides which set is
        // painted.
        auto* flat = new QVMFlatButton;
        flat->setTitle(QStringLiteral("English"));
        flat->setButtonColor(NSColor::_2F2F2F());
        flat->setActiveButtonColor(NSColor::_393939());
        flat->setBorderColor(NSColor::_4A4A4A());
        flat->setActiveBorderColor(NSColor::_FF7A3D());
        flat->setTextColor(NSColor::_BABABA());
        flat->setActiveTextColor(NSColor::_FFFFFF());
        flat->setOn(on);
        Stage stage(flat, QSize(160, 36));
        const QImage shot = save(&stage, on ? QStringLiteral("flat_button_on") : QStringLiteral("flat_button_off"));
        expectNear(stage.at(shot, 10, 18), on ? NSColor::_393939() : NSColor::_2F2F2F(), 2);
        // The top row of pixels holds the border. Its tolerance is much wider than that of the
        // face because a thin smoothed line can mix with what lies beside it.
        expectNear(stage.at(shot, 80, 0), on ? NSColor::_FF7A3D() : NSColor::_4A4A4A(), 25);
    }
    for (bool on : {false, true}) {
        auto* connect = new ConnectButton;
        connect->setIsOn(on);
        Stage stage(connect, QSize(100, 28));
        const QImage shot = save(&stage, on ? QStringLiteral("connect_button_on") : QStringLiteral("connect_button_off"));
        // The face has the same colour whether the button is on or off; what differs between the
        // two is left to the saved pictures.
        expectNear(stage.at(shot, 6, 14), NSColor::_4A4A4A(), 2);
    }
    auto* link = new UnderlineTextArrowButton;
    link->setText(QStringLiteral("Add a device"));
    // The text is set before this, since the size hint is asked for here and has to fit that text.
    Stage linkStage(link, link->sizeHint());
    save(&linkStage, QStringLiteral("underline_arrow_button"));

    auto* idle = new LoadingButton;
    AttributedTitle title;
    title.text = QStringLiteral("Try Again");
    title.color = NSColor::_F1F1F1();
    title.underline = true;
    idle->defaultAttributedTitle = title;
    // Called after the title is assigned, so that the button goes into its idle state with the
    // finished title in place.
    idle->setIsLoading(false);
    Stage idleStage(idle, QSize(80, 28));
    save(&idleStage, QStringLiteral("loading_button_idle"));
    auto* busy = new LoadingButton;
    busy->setIsLoading(true);
    Stage busyStage(busy, QSize(80, 28));
    save(&busyStage, QStringLiteral("loading_button_loading"));
}

TEST_F(Gallery, Alerts) {
    QWidget screen;
    screen.resize(640, 480);
    screen.show();
    CustomAlertViewController::Content both;
    both.title = QStringLiteral("Firmware update");
    both.tips = QStringLiteral("Keep the headset near the adapter until the update has finished.");
    both.cancelBtnTitle = QStringLiteral("Cancel");
    both.conformBtnTitle = QStringLiteral("Update");
    CustomAlertViewController* alert = CustomAlertViewController::show(&screen, both);
    // The pointer is used right below, so a null result has to end the test here.
    ASSERT_NE(alert, nullptr);
    QImage shot = save(alert, QStringLiteral("alert_two_buttons"));
    EXPECT_EQ(alert->width(), 238);
    // Down the middle of the top edge, the row at 0 is the border and the row at 2 is already the
    // panel's face.
    expectNear(shot.pixelColor(alert->width() / 2, 2), NSColor::_2F2F2F(), 1);
    expectNear(shot.pixelColor(alert->width() / 2, 0), NSColor::_4A4A4A(), 20);
    // Four points in from the button's left edge at mid-height, which is beside the label. The
    // position is read from the button, so the check follows if the layout moves it.
    expectNear(shot.pixelColor(alert->cancelBtn()->geometry().left() + 4, alert->cancelBtn()->geometry().center().y()), NSColor::_4A4A4A(), 1);
    // The first alert is dismissed before the next one is put on the same screen.
    alert->cancelAction();

    CustomAlertViewController::Content tipsOnly;
    // The title is an optional: reset() makes it absent, which is not the same as an empty string.
    tipsOnly.title.reset();
    tipsOnly.tips = QStringLiteral("You have reached the maximum number of wireless adapters.");
    alert = CustomAlertViewController::show(&screen, tipsOnly);
    ASSERT_NE(alert, nullptr);
    shot = save(alert, QStringLiteral("alert_tips_only"));
    // Without a second button the cancel button takes the full row: 206 is the alert's width of
    // 238 less 16 on either side.
    EXPECT_EQ(alert->cancelBtn()->width(), 206);
    alert->cancelAction();

    PicTextAlertController pic(ImageAssets::image(QStringLiteral("update_exclamation")), QStringLiteral("Delete this device?"),
                               QStringLiteral("Its settings and pairing records are removed."), QStringLiteral("Delete"), std::nullopt);
    // This alert is not shown first; grab() can render a hidden widget.
    shot = save(&pic, QStringLiteral("pic_text_alert"));
    expectNear(shot.pixelColor(4, 4), NSColor::_2F2F2F(), 1);
    EXPECT_EQ(pic.width(), 238);
}

TEST_F(Gallery, OverlaysAndPopups) {
    QWidget screen;
    screen.resize(480, 320);
    screen.setAutoFillBackground(true);
    QPalette p = screen.palette();
    p.setColor(QPalette::Window, kStage);
    screen.setPalette(p);
    screen.show();

    auto* hud = new HUD(QRect(0, 0, 200, 40));
    hud->setText(QStringLiteral("Saved"));
    ViewPopup::show(hud, &screen, QSize(200, 40));
    // Lets the popup finish appearing, since the mask is measured at its full strength of 0.5.
    clock.advance(std::chrono::milliseconds(300));
    QImage shot = save(&screen, QStringLiteral("popup_hud_over_mask"));
    expectNear(shot.pixelColor(10, 10), blend(Qt::black, 0.5, kStage), 2);
    // The popup is 200 wide and centred on x = 240, so it spans 140 to 340. The point 240 - 95 =
    // 145 is 5 inside its left edge, clear of the text.
    expectNear(shot.pixelColor(240 - 95, 160), Qt::black, 1);
    ViewPopup::hide(hud);
    clock.advance(std::chrono::milliseconds(300));
    // Hiding takes time on the fake clock, and widgets released with deleteLater go when their
    // events are delivered. Both are done here so that the next overlay is grabbed on a clear
    // screen.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    CustomLoadingViewController::showLoading(&screen);
    shot = save(&screen, QStringLiteral("loading_spinner"));
    // The point is 36 left of the centre, on the box around the spinner and away from the spinner
    // itself.
    expectNear(shot.pixelColor(240 - 36, 160), NSColor::_4A4A4A(), 1);
    CustomLoadingViewController::hideLoading();

    CustomTipsViewController::showTips(QStringLiteral("The settings have been saved."), &screen);
    shot = save(&screen, QStringLiteral("tips"));
    // geometry() is relative to the parent, so using it on the screen's picture relies on that
    // parent starting at the screen's top left corner.
    const QRect box = CustomTipsViewController::shared().tipsView()->geometry();
    expectNear(shot.pixelColor(box.left() + 4, box.center().y()), blend(Qt::black, 0.9, kStage), 2);
    // The tips controller is a shared object that this test doesn't own, so its time is run on
    // before the screen it was given is destroyed.
    clock.advance(std::chrono::seconds(2));

    auto* tip = new PopoverTipView(QRect(0, 0, 300, 50));
    tip->setText(QStringLiteral("Hold the headset's button for three seconds to pair it again."));
    Stage tipStage(tip, tip->size());
    shot = save(&tipStage, QStringLiteral("popover_tip"));
    expectNear(tipStage.at(shot, 2, 2), NSColor::_2F2F2F(), 1);

    auto* banner = new NetworkErrorView;
    Stage bannerStage(banner, QSize(260, 36));
    shot = save(&bannerStage, QStringLiteral("offline_banner"));
    expectNear(bannerStage.at(shot, 4, 18), NSColor::hex(QStringLiteral("#552E2E")), 1);
}

TEST_F(Gallery, DisplayViews) {
    auto* empty = new NoDevicesView;
    empty->setTitle(QStringLiteral("No device connected"));
    Stage emptyStage(empty, QSize(240, 100));
    save(&emptyStage, QStringLiteral("no_devices_view"));

    auto* left = new PairingBlankView(QStringLiteral("update_success"), QStringLiteral("Update complete"), 2);
    Stage leftStage(left, QSize(200, 40));
    save(&leftStage, QStringLiteral("blank_view_image_left"));
    // The last argument is what sets the two views apart: 2 puts the image to the left of the text
    // and 5 puts it above, which needs a stage 80 high where 40 was enough.
    auto* above = new PairingBlankView(QStringLiteral("update_success"), QStringLiteral("Update complete"), 5);
    Stage aboveStage(above, QSize(200, 80));
    save(&aboveStage, QStringLiteral("blank_view_image_above"));

    auto* clickable = new ClickableTextView;
    // The width has to be known before the text is laid out. The height of 10 is temporary; the
    // stage asks heightForWidth(260) for the real one.
    clickable->resize(260, 10);
    clickable->setText(QStringLiteral("By signing in you agree to the Terms of Use and the Privacy Policy."),
                       {QStringLiteral("Terms of Use"), QStringLiteral("Privacy Policy")});
    Stage clickStage(clickable, QSize(260, clickable->heightForWidth(260)));
    save(&clickStage, QStringLiteral("clickable_text"));

    auto* frame = new ThinLineBorderView;
    Stage frameStage(frame, QSize(120, 60));
    const QImage shot = save(&frameStage, QStringLiteral("thin_border"));
    expectNear(frameStage.at(shot, 60, 0), NSColor::_4A4A4A(), 2);
    // The view paints its edge and leaves the middle see-through, so the stage shows at its
    // centre.
    expectNear(frameStage.at(shot, 60, 30), kStage, 1);
}

TEST_F(Gallery, Pickers) {
    // Declared before the stage, so the picture files are still there while the picker is being
    // destroyed. The folder is deleted with this object.
    QTemporaryDir dir;
    auto* picker = new GQImagePickerView;
    Stage emptyStage(picker, QSize(360, 72));
    save(&emptyStage, QStringLiteral("image_picker_empty"));
    QList<QUrl> files;
    const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow};
    for (int i = 0; i < 3; ++i) {
        // The second picture is tall and narrow and the others are wide, so the tiles are seen
        // with both shapes.
        QImage image(i == 1 ? QSize(60, 200) : QSize(300, 200), QImage::Format_ARGB32);
        image.fill(colours[i]);
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        image.save(path);
        files << QUrl::fromLocalFile(path);
    }
    // Stands in for the file dialog, which would block the test. The list is captured by value, so
    // the function stays valid on its own.
    picker->fileChooser = [files](QWidget*) -> std::optional<QList<QUrl>> { return files; };
    picker->selectImages();
    const QImage shot = save(&emptyStage, QStringLiteral("image_picker_three"));
    // Three pictures were chosen, and the picker shows one further tile besides them.
    EXPECT_EQ(picker->visibleItems().size(), 4);

    auto* date = new LinkedDatePicker;
    // A fixed date keeps the picture the same from run to run.
    date->setDate(QDateTime(QDate(1990, 5, 17), QTime(8, 0)));
    Stage dateStage(date, QSize(280, 240));
    save(&dateStage, QStringLiteral("linked_date_picker"));
}

namespace {
// A button made to show a state without a pointer: hovered, held down, or focused from the keyboard.
void showState(QPushButton* button, ButtonLook::State state) {
    // This is the flag that underMouse() reads. Setting it by hand sends no enter event, so it
    // affects painting that asks for the flag.
    if (state == ButtonLook::State::hovered) button->setAttribute(Qt::WA_UnderMouse, true);
    // Gives the pressed look without emitting pressed() or clicked(), so no action of the button
    // is started.
    if (state == ButtonLook::State::pressed) button->setDown(true);
}
}

TEST_F(Gallery, ButtonStates) {
    // Hover lightens, a press darkens, Tab focus draws a light ring: on every button of ours.
    const std::pair<ButtonLook::State, const char*> states[] = {
        {ButtonLook::State::hovered, "hover"}, {ButtonLook::State::pressed, "pressed"}};
    for (auto [state, name] : states) {
        auto* button = new StateButton;
        button->setText(QStringLiteral("Save"));
        auto* connect = new ConnectButton;
        // The stage takes a single widget, so both buttons go into one row. The second starts at
        // 112, and its sample at x = 120 is 8 points in, just like x = 8 for the first.
        QWidget* row = new QWidget;
        button->setParent(row);
        connect->setParent(row);
        button->setGeometry(0, 0, 100, 32);
        connect->setGeometry(112, 0, 100, 32);
        Stage stage(row, QSize(212, 32));
        // Applied after the stage has been shown, so that the events of showing can't undo it.
        showState(button, state);
        showState(connect, state);
        const QImage shot = save(&stage, QStringLiteral("buttons_%1").arg(QLatin1String(name)));
        // The expected colour comes from ButtonLook itself: what is checked is that both buttons
        // follow the common rule, not which shade the rule gives.
        expectNear(stage.at(shot, 8, 16), ButtonLook::fillFor(NSColor::_4A4A4A(), state), 2);
        expectNear(stage.at(shot, 120, 16), ButtonLook::fillFor(NSColor::_4A4A4A(), state), 2);
    }
    auto* focused = new StateButton;
    focused->setText(QStringLiteral("Save"));
    focused->setButtonStateInt(2);
    Stage stage(focused, QSize(100, 32));
    stage.activateWindow();
    // A widget gets the keyboard focus just when its window is active, and activation is
    // asynchronous, so the test waits and stops if it doesn't happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage));
    focused->clearFocus();  // the window gave it focus on showing; now it comes from the keyboard
    // Setting focus on a widget that has it already sends no new focus event, so the Tab reason
    // would be lost without the clearFocus() above.
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasFocus());
    const QImage shot = save(&stage, QStringLiteral("buttons_keyboard_focus"));
    EXPECT_TRUE(ButtonLook::hasKeyboardFocus(focused));
    // The light ring stands out from the orange face just inside it.
    EXPECT_GT(stage.at(shot, 50, 1).blue(), stage.at(shot, 50, 5).blue() + 60);
}

TEST_F(Gallery, PickerStates) {
    QTemporaryDir dir;
    QList<QUrl> files;
    const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow, Qt::darkGreen, Qt::darkRed};
    for (int i = 0; i < 5; ++i) {
        QImage image(i == 1 ? QSize(60, 200) : QSize(300, 200), QImage::Format_ARGB32);
        image.fill(colours[i]);
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        image.save(path);
        files << QUrl::fromLocalFile(path);
    }
    // Three pictures, the pointer resting on the first: its badge and border, and rounded corners.
    auto* picker = new GQImagePickerView;
    // Hands over the first three of the five files; the second picker below gets the whole list.
    picker->fileChooser = [files](QWidget*) -> std::optional<QList<QUrl>> { return files.mid(0, 3); };
    Stage stage(picker, QSize(360, 72));
    picker->selectImages();
    // Calls the item's handler directly, so the result doesn't depend on where the real pointer
    // is.
    picker->visibleItems().first()->mouseEntered();
    QImage shot = save(&stage, QStringLiteral("image_picker_hover_badge"));
    const QRect first = picker->visibleItems().first()->geometry();
    EXPECT_EQ(first.size(), QSize(58, 64));
    // QRect::right() is left + width - 1, hence the extra 1. With a first tile at 0 and 58 wide,
    // right() is 57; a second tile at 68 gives 68 - 57 - 1 = 10.
    EXPECT_EQ(picker->visibleItems().at(1)->geometry().left() - first.right() - 1, 10);

    // Five pictures in a narrow picker: the row scrolls, and no scroll bar covers the tiles.
    auto* full = new GQImagePickerView;
    full->fileChooser = [files](QWidget*) -> std::optional<QList<QUrl>> { return files; };
    // Five tiles of 58 with four gaps of 10 need 330 points, more than the 220 given here, so the
    // row has to scroll.
    Stage fullStage(full, QSize(220, 72));
    full->selectImages();
    // The colour check that follows samples (200, 65). A tile starts at 4 and is 64 high, so y =
    // 65 is in its last rows, where a scroll bar would lie. The colour expected is that of the
    // fifth picture, so the row must stand scrolled to its end.
    shot = save(&fullStage, QStringLiteral("image_picker_five_scrolled"));
    auto* area = qobject_cast<QScrollArea*>(full->collectionView());
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    // The bottom rows of the tiles show pictures, not a bar.
    expectNear(fullStage.at(shot, 200, 4 + 64 - 3), blend(QColor(Qt::darkRed), 1.0, kStage), 40);

    auto* date = new LinkedDatePicker;
    date->setDate(QDateTime(QDate(1990, 5, 17), QTime(8, 0)));
    Stage dateStage(date, QSize(280, 240));
    save(&dateStage, QStringLiteral("linked_date_picker_dark"));
}

namespace {
// One page of controls in one language, as a screen would show them.
QWidget* languagePage() {
    // Texts are looked up while the page is being built, so the language has to be set before the
    // call. The page has no parent yet; the caller's Stage takes it over.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* row = new QWidget;
    // The local name hides the save() helper within this function. The three buttons are placed by
    // hand with gaps of 12: 100 + 12 = 112 and 212 + 12 = 224.
    auto* save = new StateButton(row);
    save->setText(localizable(QStringLiteral("OK")));
    save->setButtonStateInt(2);
    save->setGeometry(0, 0, 100, 32);
    auto* connect = new ConnectButton(row);
    connect->setGeometry(112, 0, 100, 32);
    auto* disconnect = new ConnectButton(row);
    disconnect->setIsOn(true);
    disconnect->setGeometry(224, 0, 110, 32);
    // The row has no layout of its own and so reports no size for its children; without a fixed
    // height the page's layout couldn't tell how much room they need.
    row->setFixedHeight(32);
    layout->addWidget(row);
    auto* banner = new NetworkErrorView;
    banner->setFixedHeight(36);
    layout->addWidget(banner);
    auto* input = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline);
    input->setPlaceholderString(localizable(QStringLiteral("Select image")));
    input->setFixedHeight(44);
    input->setFocusPolicy(Qt::NoFocus);
    // As in the single inputs above, showing the page must not start an edit and change the
    // border.
    input->textField()->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(input);
    auto* picker = new GQImagePickerView;
    picker->setFixedHeight(72);
    layout->addWidget(picker);
    auto* blank = new PairingBlankView(QStringLiteral("update_success"), localizable(QStringLiteral("Low battery")), 2);
    blank->setFixedHeight(40);
    layout->addWidget(blank);
    auto* link = new UnderlineTextArrowButton;
    // The alignment keeps the link at its own width; without it the layout would stretch it across
    // the page.
    layout->addWidget(link, 0, Qt::AlignLeft);
    return page;
}
}

TEST_F(Gallery, CjkPages) {
    // Chinese, Japanese and Korean texts in the controls and the two alerts: nothing clipped, no
    // descender cut, the CJK face used throughout.
    struct Lang {
        LanguageType language;
        const char* title;
        const char* content;
    };
    const Lang langs[] = {
        {LanguageType::zh, "删除这个设备吗？", "删除后需要重新配对耳机。"},
        {LanguageType::HK, "刪除這個裝置嗎？", "刪除後需要重新配對耳機。"},
        {LanguageType::ja, "このデバイスを削除しますか？", "削除後はヘッドセットを再ペアリングする必要があります。"},
        {LanguageType::ko, "이 기기를 삭제할까요?", "삭제 후에는 헤드셋을 다시 페어링해야 합니다."},
    };
    // The current language is global to the program. It is remembered here and put back after the
    // loop, so that tests run later find it as it was.
    const LanguageType before = LanguageType::currentLanguage();
    for (const Lang& lang : langs) {
        // Comes before anything is built in this round, since localizable() and the controls take
        // their texts from the language in force at that time.
        LanguageType::setCurrentLanguage(lang.language);
        const QString code = lang.language.fileKey;
        // The fixed rows add up to 32 + 36 + 44 + 72 + 40 = 224 and the five gaps to 50, which
        // leaves 26 of the 300 points for the link at the bottom.
        Stage stage(languagePage(), QSize(360, 300));
        save(&stage, QStringLiteral("cjk_page_%1").arg(code));

        QWidget screen;
        screen.resize(640, 480);
        screen.show();
        CustomAlertViewController::Content content;
        content.title = QString::fromUtf8(lang.title);
        content.tips = QString::fromUtf8(lang.content);
        content.conformBtnTitle = localizable(QStringLiteral("OK"));
        CustomAlertViewController* alert = CustomAlertViewController::show(&screen, content);
        ASSERT_NE(alert, nullptr);
        // The language code is part of the file name, so the rounds don't overwrite one another's
        // pictures.
        save(alert, QStringLiteral("cjk_alert_%1").arg(code));
        alert->cancelAction();

        PicTextAlertController pic(ImageAssets::image(QStringLiteral("update_exclamation")), QString::fromUtf8(lang.title),
                                   QString::fromUtf8(lang.content), localizable(QStringLiteral("OK")), localizable(QStringLiteral("Close")));
        const QImage shot = save(&pic, QStringLiteral("cjk_pic_text_alert_%1").arg(code));
        // The label must be at least one full line high in its own font; anything less would cut
        // the characters off at the top or bottom.
        EXPECT_GE(pic.titleTextLabel()->height(), QFontMetrics(pic.titleTextLabel()->font()).height());
        expectNear(shot.pixelColor(4, 4), NSColor::_2F2F2F(), 1);
    }
    LanguageType::setCurrentLanguage(before);
}
