// Every sheet and popup of the device, pairing, update and sign-in screens in the application's
// window at its smallest size, in every language of the application: the sheet lies inside the
// window, every control in it can be clicked (it lies inside the window and nothing covers it), and
// every text and button title in it is shown whole.
#include "AppDelegate/TAWindowController.h"
#include "Components/ClickableTextView.h"
#include "Components/HandCursorButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Components/MacToggle.h"
#include "Components/StateButton.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "common/LanguageType.h"
#include "common/View/MaskView.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/AnimationWait.h"
#include "support/LabelFit.h"
#include "support/ShownExtent.h"
#include "support/ShellDevices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <tuple>

namespace {

// Parameterised tests that bring up one sheet in one language and measure the living widget. A
// value of this enum picks a branch of open(), which plugs simulated devices, sets the backend's
// answers and clicks through the main window until the sheet is up, or gives null when a step
// fails. The test bodies then use outline(), inWindow() and clickable() to compare the sheet with
// the main window in that window's coordinates. The settings and sign-in suites are aliases of the
// same fixture, so they share open() and differ in their checks and case tables. The language has
// to be set before open() runs, because the sheets are built during it.
enum class Sheet {
    parlon2Settings,
    parlon3Settings,
    dialonSettings,
    dialonEqualizer,
    kivo480Settings,
    kivo480WithDialonSettings,
    parlon2BehindKivo470Settings,
    resetQuestion,
    scanAndPair,
    secondDevice,
    multipointExplanation,
    pairingFailed,
    dataLinkFailed,
    headsetReleaseNotes,
    headsetConfirm,
    dongleReleaseNotes,
    dongleConfirm,
    updateProgress,
    updateSuccess,
    updateFailure,
    cancelQuestion,
    languagePackProgress,
    betaCode,
    tooManyDongles,
    signIn,
    signInByCode,
    signUp,
    signUpCode,
    regionChooser,
};

// The name ends up in the test's name, the screenshot's file name and the failure messages, so it
// has to be unique within its table and made of letters, digits and underscores.
struct SheetCase {
    Sheet sheet;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

// A new sheet needs a value in the enum, a branch in open() and a row here.
// kivo480WithDialonSettings and parlon2BehindKivo470Settings have no row: they run only through
// kSettingsSheets.
const SheetCase kSheets[] = {
    {Sheet::parlon2Settings, "parlon2_settings"},
    {Sheet::parlon3Settings, "parlon3_settings"},
    {Sheet::dialonSettings, "dialon_settings"},
    {Sheet::dialonEqualizer, "dialon_eq_mode"},
    {Sheet::kivo480Settings, "kivo480_settings"},
    {Sheet::resetQuestion, "reset_question"},
    {Sheet::scanAndPair, "scan_and_pair"},
    {Sheet::secondDevice, "second_device"},
    {Sheet::multipointExplanation, "multipoint_explanation"},
    {Sheet::pairingFailed, "pairing_failed"},
    {Sheet::dataLinkFailed, "data_link_failed"},
    {Sheet::headsetReleaseNotes, "headset_release_notes"},
    {Sheet::headsetConfirm, "headset_update_confirm"},
    {Sheet::dongleReleaseNotes, "dongle_release_notes"},
    {Sheet::dongleConfirm, "dongle_update_confirm"},
    {Sheet::updateProgress, "update_progress"},
    {Sheet::updateSuccess, "update_success"},
    {Sheet::updateFailure, "update_failure"},
    {Sheet::cancelQuestion, "update_cancel_question"},
    {Sheet::languagePackProgress, "language_pack_progress"},
    {Sheet::betaCode, "beta_code"},
    {Sheet::tooManyDongles, "too_many_dongles_alert"},
    {Sheet::signIn, "sign_in"},
    {Sheet::signInByCode, "sign_in_by_code"},
    {Sheet::signUp, "sign_up"},
    {Sheet::signUpCode, "sign_up_code"},
    {Sheet::regionChooser, "region_chooser"},
};

// Every language of the application.
const char* const kLanguages[] = {"en", "zh-Hans", "zh-HK", "fr", "de", "es", "ja", "ko"};

using Case = std::tuple<SheetCase, const char*>;

// Joins the sheet's name and the language: "sign_in" with "zh-Hans" becomes "sign_in_zh_Hans". Two
// rows giving the same result would clash, since GoogleTest wants unique names within an
// instantiation.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string language = std::get<1>(info.param);
    // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the hyphen
    // of "zh-HK" has to go.
    for (char& c : language)
        if (c == '-') c = '_';
    return std::string(std::get<0>(info.param).name) + "_" + language;
}

// Brings the simulated devices and the window from its base together with the case's parameter.
// The helpers that open something return null on failure instead of asserting, so the test body
// reports the failure with its own ASSERT.
class SheetFitTest : public ShellDevicesFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The window as small as the window manager lets the user make it.
    void smallestWindow() {
        // The events are processed right after the resize, so that positions read or clicked next
        // come from the new layout and not the old one.
        window->resize(window->minimumSize());
        TestUtil::processEvents();
    }
    // Null when page 0 is of another type. The pages are addressed by their place in the menu: 0
    // for the devices, 1 for pairing, 2 for updates.
    DeviceViewController* devicesPage() { return qobject_cast<DeviceViewController*>(window->mainViewController()->page(0)); }
    // The tile of the first device on the devices page that is (or is not) a headset.
    DeviceTile* tileOf(bool headset) {
        // Devices and tiles are matched by index, so the tile returned is the one at the place of
        // the first matching device.
        DeviceViewController* page = devicesPage();
        if (!page) return nullptr;
        // Bounded by both lists, as there may be fewer tiles than devices for a moment: with two
        // devices and one tile only index 0 is looked at, and a caller that polls finds the second
        // one later.
        for (std::size_t i = 0; i < page->devices().size() && i < page->tiles().size(); ++i) {
            // Whatever is not a Headset counts as the other kind, so tileOf(false) gives the tile
            // of a dongle.
            if (bool(std::dynamic_pointer_cast<Headset>(page->devices()[i])) == headset) return qobject_cast<DeviceTile*>(page->tiles()[i]);
        }
        return nullptr;
    }
    // The main window of a returning user in the smallest size, the devices (if any) plugged before.
    MainViewController& smallestMain() {
        // openMain() has to come first, since the resize works on the window it opens.
        MainViewController& main = openMain();
        smallestWindow();
        return main;
    }
    // Goes the user's way: the devices page, the tile, then its picture. Devices have to be
    // plugged before the call, because it opens the main window itself.
    QWidget* openSettingsOf(bool headset) {
        MainViewController& main = smallestMain();
        clickAt(centreOf(main.cell(0)));
        DeviceTile* tile = nullptr;
        // The condition stores the tile as it tests for it, so once the wait succeeds the pointer
        // is the one just found.
        if (!pumpUntil([&] { return (tile = tileOf(headset)) != nullptr; }, 20)) return nullptr;
        advance(1);
        clickAt(centreOf(tile->mainImageButton()));
        DeviceDetailViewController* detail = nullptr;
        // The result of the wait is not looked at: if the page does not show up, detail is still
        // null and that is what the caller gets.
        pumpUntil([&] { return (detail = shownChild<DeviceDetailViewController>()) != nullptr; }, 5);
        TestUtil::waitForAnimations(); // the page slides in real time
        return detail;
    }
    // Opens the main window as well, so a case calls either this or smallestMain(), and sets up
    // its devices first.
    NewPairingController* pairingPage() {
        MainViewController& main = smallestMain();
        clickAt(centreOf(main.cell(1)));
        advance(1);
        TestUtil::waitForAnimations(); // the cards slide in real time
        return qobject_cast<NewPairingController*>(main.page(1));
    }
    // Pressed once it lies under the pointer (cards slide in).
    bool pressWhenUnderPointer(const std::function<QWidget*()>& find) {
        // The widget is asked for again at each poll, as its card may not exist yet. It counts as
        // reachable once the topmost widget at its centre is the widget itself, which fails while
        // it is still sliding in or lies under something else.
        if (!pump([&] {
                QWidget* w = find();
                return w && w->isVisible() && w->isEnabled() && window->childAt(centreOf(w)) == w;
            }, 20))
            return false;
        // Looked up once more, so that the click goes to where the widget is now and not to a
        // pointer kept from an earlier poll.
        clickAt(centreOf(find()));
        return true;
    }
    // The backend offers a newer firmware with release notes of a few paragraphs.
    void offerUpdateWithNotes() {
        // The notes have three lines, so the sheet is measured with a text that wraps and stacks
        // and not with a single short line.
        backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, QStringLiteral("success"),
                            QJsonObject{{QStringLiteral("versionName"), QStringLiteral("2.0.0")},
                                        {QStringLiteral("url"), QStringLiteral("https://downloads.example.com/fw.bin")},
                                        {QStringLiteral("updateDesc"),
                                         QStringLiteral("1. Clearer calls in loud rooms.\n2. The battery lasts longer.\n"
                                                        "3. Pairing with a second phone is faster.")},
                                        {QStringLiteral("currentLatest"), false}});
    }
    // The release notes, opened from the device's badge on its tile.
    UpdateReleaseNotesAlert* openReleaseNotes(bool headset) {
        // Set before the main window opens, so that the answer is in place by the time the badge
        // is waited for.
        offerUpdateWithNotes();
        MainViewController& main = smallestMain();
        clickAt(centreOf(main.cell(0)));
        DeviceTile* tile = nullptr;
        // The order within the condition matters: the badge is asked for only once a tile was
        // found. Waiting for the tile alone would click a badge that is not shown yet.
        if (!pumpUntil([&] { return (tile = tileOf(headset)) && tile->updateView()->isVisible(); }, 20)) return nullptr;
        clickAt(centreOf(tile->updateView()));
        pumpUntil([] { return shown<UpdateReleaseNotesAlert>() != nullptr; }, 5);
        return shown<UpdateReleaseNotesAlert>();
    }
    // Continues from the release notes, so a failure there gives null here too and the confirm
    // question is not waited for.
    QWidget* openConfirm(bool headset) {
        UpdateReleaseNotesAlert* notes = openReleaseNotes(headset);
        if (!notes) return nullptr;
        click(notes->updateNowBtn());
        pumpUntil([] { return shown<UpdateConfirmAlert>() != nullptr; }, 5);
        return shown<UpdateConfirmAlert>();
    }
    // The firmware progress sheet as the update engine presents it, with its stage line.
    NewUpdateProgressAlertView* openProgress() {
        // No update runs behind this sheet: it is presented directly and fed by notifications,
        // which keeps its progress at a fixed value while it is measured.
        smallestMain();
        auto* sheet = new NewUpdateProgressAlertView();
        if (!sheet->presentOn(TAHelper::getCurrentVC())) return nullptr;
        // Both lines of the stage text are localized and joined by a line break, so the sheet has
        // to hold the two-line text in the case's language. The progress travels as a string, not
        // as a number.
        post(kUpdateProgressTips, {{QStringLiteral("tips"), localizable(QStringLiteral("Updating...")) + QStringLiteral("\n") + localizable(QStringLiteral("Please make sure the device is connected"))},
                                   {QStringLiteral("progress"), QStringLiteral("42.0")}});
        return sheet;
    }
    // Events are processed after posting, so that what the observers changed is laid out before
    // the caller goes on.
    static void post(const char* name, const QVariantMap& info = {}) {
        Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), {}, info);
        TestUtil::processEvents();
    }
    // The sign-in screen, opened from the main window's button.
    LoginViewController* openSignIn() {
        MainViewController& main = smallestMain();
        clickAt(centreOf(main.findChild<QPushButton*>(QStringLiteral("loginButton"))));
        advance(1);
        return shownChild<LoginViewController>();
    }

    // Null when any step on the way fails; the tests assert on the result before they measure
    // anything.
    QWidget* open(Sheet sheet);
    // The case's sheet, opened in the case's language, a moment after it came up.
    QWidget* openInItsLanguage() {
        // The language is switched before the sheet is opened, so its texts are created in that
        // language and not translated while it is up.
        const auto [c, language] = GetParam();
        LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(language)));
        QWidget* sheet = open(c.sheet);
        advance(0.5);
        return sheet;
    }

    // `check` in the window at its smallest and at the size the application opens it at, told
    // which ("900x620").
    void inBothWindowSizes(const std::function<void(const std::string& where)>& check) {
        // The smallest size comes first and the window is left at 960x640 afterwards, so a check
        // that needs the smallest window cannot follow this call without another resize.
        for (const QSize size : {window->minimumSize(), QSize(960, 640)}) {
            window->resize(size);
            advance(0.2);
            TestUtil::processEvents();
            // Fails if the window did not take the size, for example because its minimum is
            // larger. A failing ASSERT here ends this function, while one inside `check` ends only
            // that call and the next size is still tried.
            ASSERT_EQ(window->size(), size);
            check(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        }
    }

    // A shown widget of class T in the main window.
    template <class T>
    T* shownChild() const {
        // Hidden instances are passed over, as a page may keep some. With several shown, the first
        // in the order of the object tree is returned.
        for (T* w : window->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }

    // The widget that has to lie inside the window: a sheet's own window, or the popup (or the frame
    // it scrolls in) over the dimming mask.
    QWidget* outline(QWidget* sheet) const {
        // Without a scrolling frame on the way up, the sheet is its own outline.
        QWidget* outer = sheet;
        // Walks up as far as the mask and lets each frame found replace the one before, so the
        // outermost counts. Stopping at the mask keeps out what lies beneath it.
        for (QWidget* w = sheet; w && w != window.get() && !qobject_cast<MaskView*>(w); w = w->parentWidget()) {
            if (qobject_cast<QScrollArea*>(w)) outer = w;
        }
        return outer;
    }
    // A widget in another window has no common ancestor chain that mapTo() could follow, so it
    // goes through screen coordinates: a sheet at (300, 200) on the screen over a main window at
    // (100, 50) lies at (200, 150) in it.
    QRect inWindow(QWidget* w) const {
        if (w->window() != window.get()) return QRect(window->mapFromGlobal(w->mapToGlobal(QPoint())), w->size());
        return QRect(w->mapTo(window.get(), QPoint()), w->size());
    }
    // The control is in view (frames it scrolls in are scrolled to it), inside the window, and a
    // click at its centre reaches it.
    ::testing::AssertionResult clickable(QWidget* control) const {
        // Scrolls the frames around the control from the innermost outwards and stops at the
        // control's own window, so frames of the window below a sheet are left alone.
        QWidget* child = control;
        for (QWidget* w = control->parentWidget(); w && !child->isWindow(); child = w, w = w->parentWidget()) {
            // The frames stay scrolled after the call. With margins of 0 they move just as far as
            // the control needs.
            if (auto* frame = qobject_cast<QScrollArea*>(w)) frame->ensureWidgetVisible(control, 0, 0);
        }
        TestUtil::processEvents();
        QWidget* top = control->window();
        // Taken after the scrolling, since the centre moves with it. The point is relative to the
        // control's own window and is shifted by that window's place for the check against the
        // main window.
        const QPoint at = control->mapTo(top, control->rect().center());
        if (!window->rect().contains(inWindow(top).topLeft() + at)) return ::testing::AssertionFailure() << "outside the window";
        QWidget* hit = top->childAt(at);
        // A child of the control at that point, such as a label within a button, counts as the
        // control. If there is no widget at all, hit is null and the failure says "nothing".
        if (hit != control && !control->isAncestorOf(hit))
            return ::testing::AssertionFailure() << "covered by " << (hit ? hit->metaObject()->className() : "nothing") << " "
                                                 << (hit ? hit->objectName().toStdString() : std::string());
        return ::testing::AssertionSuccess();
    }
};

// Each branch builds its whole scene, and the main window is opened once in each. Devices are
// plugged before that, except for the beta code, where the Dialon is brought up afterwards.
QWidget* SheetFitTest::open(Sheet sheet) {
    switch (sheet) {
    case Sheet::parlon2Settings:
        startDelegate();
        if (!dongleOf(plugKivo480(std::make_shared<SimHeadsetMZK>(), "470", QStringLiteral("Parlon2 UC by Tarvo")), true)) return nullptr;
        return openSettingsOf(true);
    case Sheet::parlon3Settings:
    case Sheet::dialonSettings:
        startDelegate();
        // The flag picks the headset behind the dongle: true for the Dialon, false for the
        // Parlon3.
        if (!plugKivo480WithJWNKTQ(sheet == Sheet::dialonSettings)) return nullptr;
        return openSettingsOf(true);
    case Sheet::dialonEqualizer: {
        startDelegate();
        if (!plugKivo480WithJWNKTQ(true)) return nullptr;
        QWidget* detail = openSettingsOf(true);
        QWidget* tab = detail ? detail->findChild<QWidget*>(QStringLiteral("EQModeBox")) : nullptr;
        // clickable() is called for its effect too: it scrolls the tab into view, so the click
        // that follows hits it.
        if (!tab || !clickable(tab)) return nullptr;
        clickAt(centreOf(tab));
        advance(1);
        // The page is returned and not the tab, since the equalizer is shown within the same
        // settings page.
        return detail;
    }
    case Sheet::kivo480WithDialonSettings:
        startDelegate();
        if (!plugKivo480WithJWNKTQ(true)) return nullptr;
        // The headset is plugged as well, but it is the dongle's tile that gets opened: this is
        // the dongle's page while a Dialon is connected to it.
        return openSettingsOf(false);
    case Sheet::parlon2BehindKivo470Settings:
        startDelegate();
        // The same headset as in parlon2Settings, behind another type of dongle.
        if (!dongleOf(plugKivo480(std::make_shared<SimHeadsetMZK>(), "470", QStringLiteral("Parlon2 UC by Tarvo"), {}, DongleType::Kivo470A),
                      true))
            return nullptr;
        return openSettingsOf(true);
    case Sheet::kivo480Settings:
    case Sheet::resetQuestion: {
        startDelegate();
        // No headset is given here, and the last argument is false to match; the cases with a
        // simulated headset pass true.
        if (!dongleOf(plugKivo480(nullptr, {}, {}), false)) return nullptr;
        auto* detail = qobject_cast<DeviceDetailViewController*>(openSettingsOf(false));
        // Covers both the finished settings case and a page that did not open, where detail is
        // null.
        if (!detail || sheet == Sheet::kivo480Settings) return detail;
        if (!clickable(detail->resetButton())) return nullptr;
        clickAt(centreOf(detail->resetButton()));
        return visibleAlert();
    }
    case Sheet::scanAndPair: {
        startDelegate();
        auto kivo = plugKivo480(nullptr, {}, {});
        auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
        if (!dongle) return nullptr;
        // Set before the button is pressed, so the search has them to find. The long name tests
        // that a row still shows its text whole.
        link->scanResults = {{QByteArray::fromHex("AA0000000001"), QStringLiteral("Phone of a long name for a test")},
                             {QByteArray::fromHex("AA0000000002"), QStringLiteral("Laptop")}};
        NewPairingController* page = pairingPage();
        // There may be no card for the dongle yet; the null then returned keeps
        // pressWhenUnderPointer() polling.
        if (!page || !pressWhenUnderPointer([&]() -> QWidget* { return page->cardFor(dongle) ? page->cardFor(dongle)->addAvailableDevice() : nullptr; }))
            return nullptr;
        advance(1.5);
        return shown<SearchView>();
    }
    case Sheet::secondDevice:
    case Sheet::multipointExplanation: {
        startDelegate();
        auto headset = plugKivo480WithJWNKTQ(true);
        if (!headset) return nullptr;
        NewPairingController* page = pairingPage();
        if (!page) return nullptr;
        // A function and not a stored pointer, so that every poll sees the card that exists at
        // that moment.
        auto card = [&]() { return page->cardFor(headset); };
        if (sheet == Sheet::secondDevice) {
            if (!pressWhenUnderPointer([&]() -> QWidget* { return card() ? card()->addAvailableDevice() : nullptr; })) return nullptr;
            advance(0.5);
            return shown<ConnectSecondDeviceAlert>();
        }
        if (!pressWhenUnderPointer([&]() -> QWidget* { return card() ? card()->titleButton() : nullptr; })) return nullptr;
        advance(0.4);
        return shownChild<MultipointPairingAlert>();
    }
    case Sheet::pairingFailed: {
        NewPairingController* page = pairingPage();
        if (!page) return nullptr;
        auto* message = new NotSuppotedTextController();
        // The error is chosen before the sheet is presented, so it comes up with its text already
        // in place.
        message->setErrorType(CallErrorType::connectionFailed);
        if (!PairingSheet::present(page, message)) return nullptr;
        TestUtil::processEvents();
        return message;
    }
    case Sheet::dataLinkFailed:
        smallestMain();
        // present() only tells whether it worked, so the alert itself is looked up in the window
        // afterwards.
        if (!ConnectSppErrorAlert::present(window->centralWidget())) return nullptr;
        TestUtil::processEvents();
        return window->findChild<ConnectSppErrorAlert*>();
    case Sheet::headsetReleaseNotes:
    case Sheet::dongleReleaseNotes:
        startDelegate();
        // Plugs the Dialon for the headset's notes and a dongle alone for the dongle's; either
        // branch is true when the plugging failed.
        if (sheet == Sheet::headsetReleaseNotes ? !plugKivo480WithJWNKTQ(true) : !dongleOf(plugKivo480(nullptr, {}, {}), false)) return nullptr;
        return openReleaseNotes(sheet == Sheet::headsetReleaseNotes);
    case Sheet::headsetConfirm:
    case Sheet::dongleConfirm:
        startDelegate();
        if (sheet == Sheet::headsetConfirm ? !plugKivo480WithJWNKTQ(true) : !dongleOf(plugKivo480(nullptr, {}, {}), false)) return nullptr;
        return openConfirm(sheet == Sheet::headsetConfirm);
    case Sheet::updateProgress: return openProgress();
    case Sheet::updateSuccess: {
        NewUpdateProgressAlertView* progress = openProgress();
        // The success is shown by the progress sheet itself, so the same pointer is returned, now
        // in its final state.
        if (progress) post(kUpdateDone);
        return progress;
    }
    case Sheet::updateFailure: {
        NewUpdateProgressAlertView* progress = openProgress();
        if (progress)
            post(kUpdateError, {{QStringLiteral("title"), localizable(QStringLiteral("Update failed"))},
                                {QStringLiteral("tips"), localizable(QStringLiteral("Device disconnected"))}});
        return progress;
    }
    case Sheet::cancelQuestion: {
        NewUpdateProgressAlertView* progress = openProgress();
        if (!progress) return nullptr;
        // While the update runs, this button asks whether to cancel. The question belongs to the
        // progress sheet, which therefore stays open under it.
        click(progress->confirmBtn());
        return progress->cancelQuestion();
    }
    case Sheet::languagePackProgress: {
        smallestMain();
        auto* sheet = new LanguageUpdateProgressAlertView();
        if (!sheet->presentOn(TAHelper::getCurrentVC())) return nullptr;
        // Only the progress is sent here, without a stage text.
        post(kUpdateProgressTips, {{QStringLiteral("progress"), QStringLiteral("42.0")}});
        return sheet;
    }
    case Sheet::betaCode: {
        offerFirmwareUpdate();
        // Both answers of the backend are in place before the window opens and the Dialon comes
        // up, as the beta button is then waited for.
        backend.setEnvelope(QStringLiteral("/app/firmware/beta/exist"), 0, QStringLiteral("success"), QJsonValue(true));
        MainViewController& main = smallestMain();
        if (!bringUpDialon(main)) return nullptr;
        clickAt(centreOf(main.cell(2)));
        auto* updates = qobject_cast<UpdatesController*>(main.page(2));
        if (!updates) return nullptr;
        // Takes the first cell whose beta button is shown; until there is one, null keeps the wait
        // going.
        if (!pressWhenUnderPointer([updates]() -> QWidget* {
                for (UpdatesDeviceCell* cell : updates->cells())
                    if (cell->betaBtn()->isVisible()) return cell->betaBtn();
                return nullptr;
            }))
            return nullptr;
        advance(0.4);
        return updates->betaView();
    }
    case Sheet::tooManyDongles:
        smallestMain();
        post("reachedTheMaximum");
        return visibleAlert();
    case Sheet::signIn: return openSignIn();
    case Sheet::signInByCode: {
        LoginViewController* login = openSignIn();
        if (!login) return nullptr;
        // The "forget password" button is the way to the sign-in by code.
        clickAt(centreOf(login->forgetPasswordButton()));
        advance(1);
        return shownChild<LoginForCodeViewController>();
    }
    case Sheet::signUp: {
        MainViewController& main = smallestMain();
        clickAt(centreOf(main.findChild<QPushButton*>(QStringLiteral("signUpButton"))));
        advance(1);
        return shownChild<VerifyAccountViewController>();
    }
    case Sheet::signUpCode: {
        MainViewController& main = smallestMain();
        // This step is presented directly with an account already set, so the case does not have
        // to go through the step before it or have a code sent.
        auto* step = new RegisterViewController();
        step->setAccount(QStringLiteral("13800138000"));
        if (!UserAuthentication::presentOver(&main, step)) return nullptr;
        advance(1);
        return step;
    }
    case Sheet::regionChooser: {
        LoginViewController* login = openSignIn();
        if (!login) return nullptr;
        clickAt(centreOf(login->areaButton()));
        advance(1);
        return shownChild<LaunchViewController>();
    }
    }
    return nullptr;
}

// Works at the smallest size alone: open() leaves the window there, and the size is asserted
// before anything is measured.
TEST_P(SheetFitTest, InTheSmallestWindowTheSheetFitsItsControlsCanBeClickedAndItsTextsAreWhole) {
    const auto [c, language] = GetParam();
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(language)));
    // A guarded pointer, because a sheet may close and be deleted while time advances; it then
    // turns null and the second assertion fails instead of reading a dead widget.
    QPointer<QWidget> sheet = open(c.sheet);
    ASSERT_TRUE(sheet && sheet->isVisible()) << c.name;
    advance(0.5);
    TestUtil::processEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    // Opening a sheet must not have pushed the window larger, or the checks below would pass at a
    // size that is not the smallest.
    ASSERT_EQ(window->size(), window->minimumSize());
    screenshot(window.get(), QStringLiteral("sheet-%1-%2").arg(QLatin1String(c.name), QLatin1String(language)));
    // A sheet with its own window is not part of the main window's picture, so it gets a second
    // one.
    if (sheet->isWindow()) screenshot(sheet, QStringLiteral("sheet-%1-%2-own").arg(QLatin1String(c.name), QLatin1String(language)));

    // A sheet with a window of its own is of the one kind: frameless and modal, on the main window
    // (or on a sheet of it, as a question about the sheet is).
    if (sheet->isWindow()) {
        EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        QWidget* on = sheet->parentWidget();
        while (on && on != window.get()) on = on->parentWidget();
        EXPECT_EQ(on, window.get());
    }
    QWidget* outer = outline(sheet);
    EXPECT_TRUE(window->rect().contains(inWindow(outer))) << "the sheet lies inside the window";

    QList<QWidget*> controls;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<MacToggle*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<ClickableTextView*>(w);
        // Hidden controls belong to other states of the sheet, and one without an area has no
        // point to click.
        if (control && w->isVisible() && !w->size().isEmpty()) controls << w;
    }
    // With no control found the loop below would pass without having checked anything.
    EXPECT_FALSE(controls.isEmpty());
    for (QWidget* control : controls) {
        const QString text = qobject_cast<QAbstractButton*>(control) ? static_cast<QAbstractButton*>(control)->text() : QString();
        // A control that cannot be used now lets clicks through; it still has to lie in the window.
        if (!control->isEnabled() || control->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            EXPECT_TRUE(window->rect().contains(inWindow(control).center())) << control->objectName().toStdString();
            continue;
        }
        EXPECT_TRUE(clickable(control)) << control->metaObject()->className() << " " << control->objectName().toStdString() << " \""
                                        << text.toStdString() << "\"";
    }
    // Texts and button titles are measured where the frame shows them; scrolling moves them, never
    // cuts them.
    for (const QString& cut : LabelFit::cutTexts(sheet)) ADD_FAILURE() << cut.toStdString();
}

// A device's settings page lower than the window is as high as the window: its settings scroll in
// the page's own frame, with the one scroll bar inside the page and only when a setting lies below
// what the frame shows; the frame the page sits in on the mask never scrolls. The settings end where
// their last row ends: no empty stretch to scroll into. So in the window at its smallest and at the
// size it opens at.
using SettingsScrollTest = SheetFitTest;

// The suite registers under the alias's name, so it runs with the cases of kSettingsSheets and not
// with those of kSheets.
TEST_P(SettingsScrollTest, OnlyTheSettingsScrollInsideThePageAndOnlyWhenTheyAreHigherThanItsFrame) {
    QPointer<QWidget> sheet = openInItsLanguage();
    ASSERT_TRUE(sheet && sheet->isVisible()) << std::get<0>(GetParam()).name;
    auto* page = qobject_cast<DeviceDetailViewController*>(sheet.data());
    ASSERT_TRUE(page);
    const QString name = QStringLiteral("settings-scroll-%1-%2").arg(QLatin1String(std::get<0>(GetParam()).name), QLatin1String(std::get<1>(GetParam())));
    inBothWindowSizes([&](const std::string& where) {
        screenshot(window.get(), name + QStringLiteral("-%1").arg(QString::fromStdString(where)));
        EXPECT_TRUE(window->rect().contains(inWindow(page))) << where << ": the whole page lies in the window";
        auto* frame = qobject_cast<QScrollArea*>(outline(page));
        // outline() gives the page itself when no frame surrounds it, and the checks on the outer
        // scroll bars would then look at the wrong widget.
        ASSERT_TRUE(frame && frame != static_cast<QWidget*>(page));
        EXPECT_FALSE(frame->verticalScrollBar()->isVisible()) << where << ": a scroll bar beside the page, on the mask";
        EXPECT_FALSE(frame->horizontalScrollBar()->isVisible()) << where;
        for (QWidget* button : {static_cast<QWidget*>(page->saveButton()), static_cast<QWidget*>(page->cancelButton()),
                                static_cast<QWidget*>(page->resetButton())}) {
            // Which of the three buttons a page shows depends on the device, so only those it
            // shows are tested.
            if (button->isVisibleTo(page)) {
                EXPECT_TRUE(clickable(button)) << where << ": " << button->objectName().toStdString();
            }
        }
        QScrollArea* settings = page->scrollView();
        QWidget* document = settings->widget();
        ASSERT_TRUE(document);
        // The foot of the lowest shown content, in the document's own coordinates, so scrolling
        // does not change it.
        const int lowest = ShownExtent::lowestShown(document);
        ASSERT_GT(lowest, 0);
        const bool below = lowest > settings->viewport()->height();
        QScrollBar* bar = settings->verticalScrollBar();
        // Wrong either way fails: with the settings ending at 500 px and a frame of 420 px the bar
        // has to be there, with a frame of 520 px it must not.
        EXPECT_EQ(bar->isVisible(), below) << where << ": the settings end at " << lowest << " px, the frame shows "
                                           << settings->viewport()->height() << " px of a document of " << document->height() << " px";
        // Leaves up to 40 px below the last row for a margin: for settings ending at 500 px a
        // document of 540 px passes and one of 541 px fails.
        EXPECT_LE(document->height() - lowest, 40) << where << ": the settings end at " << lowest << " px of a document of "
                                                   << document->height() << " px";
        if (bar->isVisible()) {
            EXPECT_TRUE(page->rect().contains(QRect(bar->mapTo(page, QPoint()), bar->size()))) << where << ": the bar lies in the page";
        }
    });
}

// The settings of every kind of device that has them (a Kivo470 alone has none), and a Dialon's
// equalizer: all but the Dialon's settings fit the frame, the Dialon's are higher than it in the
// smallest window.
const SheetCase kSettingsSheets[] = {{Sheet::kivo480Settings, "kivo480_settings"},
                                     {Sheet::kivo480WithDialonSettings, "kivo480_with_dialon_settings"},
                                     {Sheet::parlon2Settings, "parlon2_settings"},
                                     {Sheet::parlon2BehindKivo470Settings, "parlon2_kivo470_settings"},
                                     {Sheet::parlon3Settings, "parlon3_settings"},
                                     {Sheet::dialonSettings, "dialon_settings"},
                                     {Sheet::dialonEqualizer, "dialon_eq_mode"}};

// Seven pages in two languages make 14 cases, each measured at both window sizes.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsScrollTest, ::testing::Combine(::testing::ValuesIn(kSettingsSheets), ::testing::Values("en", "de")),
                         caseName);

// The sign-in screens are as wide as the window leaves them: whatever their height, their frame
// scrolls only up and down, and their column stands whole inside what the frame shows.
using SignInWidthTest = SheetFitTest;

TEST_P(SignInWidthTest, InTheSmallestWindowTheScreenNeverScrollsSideways) {
    QPointer<QWidget> sheet = openInItsLanguage();
    ASSERT_TRUE(sheet && sheet->isVisible()) << std::get<0>(GetParam()).name;
    auto* frame = qobject_cast<QScrollArea*>(outline(sheet));
    ASSERT_TRUE(frame && frame != sheet.data());
    EXPECT_FALSE(frame->horizontalScrollBar()->isVisible());
    // Checked besides the bar's visibility, since a frame whose bar is switched off could still be
    // scrolled sideways.
    EXPECT_EQ(frame->horizontalScrollBar()->maximum(), 0) << "the screen is " << sheet->width() << " px wide in "
                                                          << frame->viewport()->width() << " px";
    QWidget* column = sheet->findChild<QWidget*>(QStringLiteral("contentView"));
    ASSERT_TRUE(column);
    // Mapped into the viewport and not the window, because the frame cuts off what lies outside
    // its viewport.
    const QRect shown = QRect(column->mapTo(frame->viewport(), QPoint()), column->size());
    EXPECT_GE(shown.left(), 0);
    // QRect::right() is the last pixel inside the rectangle, hence the - 1: a column 400 px wide
    // at 0 ends at 399 and just fits a viewport of 400 px.
    EXPECT_LE(shown.right(), frame->viewport()->width() - 1);
}

// Shared by the width and the height suite. The region chooser is not among them, though it is
// opened from the sign-in screen.
const SheetCase kSignInSheets[] = {{Sheet::signIn, "sign_in"}, {Sheet::signInByCode, "sign_in_by_code"}, {Sheet::signUp, "sign_up"},
                                   {Sheet::signUpCode, "sign_up_code"}};

// The sign-in screens are as high as the window where their column fits it: their frame scrolls up
// and down exactly when the foot of their lowest text or control lies below what it shows, never
// into an empty stretch under the column; so in the window at its smallest and at the size it
// opens at.
using SignInHeightTest = SheetFitTest;

TEST_P(SignInHeightTest, TheFrameScrollsOnlyWhenTheColumnIsLowerThanTheWindow) {
    QPointer<QWidget> sheet = openInItsLanguage();
    ASSERT_TRUE(sheet && sheet->isVisible()) << std::get<0>(GetParam()).name;
    inBothWindowSizes([&](const std::string& where) {
        // Looked up anew for each size and tested for being a frame apart from the sheet, as in
        // the width test.
        auto* frame = qobject_cast<QScrollArea*>(outline(sheet));
        ASSERT_TRUE(frame && frame != sheet.data());
        EXPECT_TRUE(window->rect().contains(inWindow(frame))) << where;
        const int foot = ShownExtent::lowestShown(sheet);
        ASSERT_GT(foot, 0);
        // Both directions count: a foot at 700 px in a viewport of 620 px needs the bar, a foot at
        // 600 px must not have it.
        EXPECT_EQ(frame->verticalScrollBar()->isVisible(), foot > frame->viewport()->height())
            << where << ": the lowest row ends at " << foot << " px, the frame shows " << frame->viewport()->height() << " px of "
            << sheet->height() << " px";
        // Limits how far the frame can scroll past the lowest row: a foot at 700 px in a viewport
        // of 620 px allows a range of 120 px. For a foot at 500 px the sum is negative, and max()
        // turns it into 0.
        EXPECT_LE(frame->verticalScrollBar()->maximum(), std::max(0, foot + 40 - frame->viewport()->height()))
            << where << ": the frame scrolls " << frame->verticalScrollBar()->maximum() << " px below the lowest row at " << foot << " px";
        EXPECT_FALSE(frame->horizontalScrollBar()->isVisible()) << where;
    });
}


INSTANTIATE_TEST_SUITE_P(SignIn, SignInWidthTest, ::testing::Combine(::testing::ValuesIn(kSignInSheets), ::testing::Values("en", "de")),
                         caseName);
// The same prefix as the width suite is fine, because the suite's name is part of the full test
// name.
INSTANTIATE_TEST_SUITE_P(SignIn, SignInHeightTest, ::testing::Combine(::testing::ValuesIn(kSignInSheets), ::testing::Values("en", "de")),
                         caseName);

// 27 sheets in 8 languages give 216 cases, so each new sheet adds eight runs.
INSTANTIATE_TEST_SUITE_P(Sheets, SheetFitTest, ::testing::Combine(::testing::ValuesIn(kSheets), ::testing::ValuesIn(kLanguages)),
                         caseName);

} // namespace
