// Every screen of the application found by pressing what it shows, in the real window on the
// simulated scenes, in English and in German: from each page of the main window (and from the
// first run's launch screen) every control is pressed, and every sheet, popup, picker, list and
// screen that opens is checked for what a screen reader reads and what a keyboard user meets,
// walked in turn, and left with Escape (see support/SurfaceWalk.h).
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Components/PairingBlankView.h"
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Platform/NotificationCenter.h"
#include "DeviceCenter/TarvoData/TLVData.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Extensions/StringLocalizable.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Platform/UrlOpener.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomLoadingViewController.h"
#include "support/FakeScheduler.h"
#include "support/KeyboardDriver.h"
#include "support/SurfaceWalk.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/SimUpgradeBridge.h"
#include "support/SimUpgradeTarget.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "support/sim/SimScenes.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>

namespace {

using SurfaceWalk::Allowed;
using Walker = SurfaceWalk::Walker;

// Findings this walk reads otherwise than a user would: each is covered by a test of its own.
const Allowed kFoundHere[] = {
    // A device's page is named after its device; the walk takes the settings tab's label, the
    // topmost text of the page, for its title.
    {"HeadsetItem/mainImage", "DeviceDetailViewController", "sheet not named by its title"},
    // The birthday calendar's month bar is not reached by this walk's Tab run over the edit sheet;
    // PickerKeyboard.BirthdayCalendarHoldsTheKeyboardAndTakesATypedYear tabs through the whole
    // calendar and presses them.
    {"QLineEdit/brithdayButton", "QCalendarWidget/", "can be pressed but Tab never reaches it"},
};

// How the backend answers what the walk does not hold back: as scripted, or failing every request
// (refused, or timed out).
enum class Failing { none, refused, timedOut };

struct WalkCase {
    const char* name;
    const char* scene;
    const char* language;
    bool firstRun;
    Failing failing;
    // Only this page of the main window walked (a sidebar row), its kept presses run after it.
    int onlyPage = -1;
    // A Kivo480 without a headset is plugged in besides the scene's devices: it remembers a phone and
    // a laptop paired before, which its Pairing card offers to delete, and refuses to connect them
    // again. Each is deleted by the kept presses: the last with the other row still there, then the
    // only one.
    bool pastDevice = false;
    // How many sheets the walk must at least have let end by what they did (SucceedingWalk).
    qsizetype atLeast = 0;
    // A drop-down offering the scene's language packs is moved to another pack as a commit of its
    // own, and the pack installed (SucceedingWalk).
    bool installsLanguagePack = false;
};

const char* const kPageNames[] = {"Devices", "Pairing", "Updates", "Settings", "Help", "Account"};

// What a user types into an empty field, by what the field asks for (its placeholder or name, in
// English): an account's e-mail address or phone number, a password, a code, a serial number, a
// name or a message.
QString typedByAUser(QWidget* field) {
    QString asked = field->accessibleName();
    if (auto* line = qobject_cast<QLineEdit*>(field)) asked += QLatin1Char(' ') + line->placeholderText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) asked += QLatin1Char(' ') + plain->placeholderText();
    for (QWidget* p = field->parentWidget(); p && asked.trimmed().isEmpty(); p = p->parentWidget()) asked = p->accessibleName();
    asked = asked.toLower();
    if (asked.contains(QLatin1String("password"))) return QStringLiteral("Secret123a");
    if (asked.contains(QLatin1String("phone"))) return QStringLiteral("13800138000");
    if (asked.contains(QLatin1String("mail")) || asked.contains(QLatin1String("account"))) return QStringLiteral("ada@example.com");
    if (asked.contains(QLatin1String("code"))) return QStringLiteral("123456");
    if (asked.contains(QLatin1String("serial")) || asked.contains(QLatin1String("sn"))) return QStringLiteral("R480B2609999");
    if (asked.contains(QLatin1String("name"))) return QStringLiteral("Ada");
    return QStringLiteral("The sound cuts out now and then.");
}

// A command written to a simulated dongle by its kind: the report, and for a TLV request (to the
// dongle or to its headset) its tags; the rest (a transfer's packets, a legacy frame) by report alone.
QString commandKind(const QByteArray& report) {
    if (report.isEmpty()) return QStringLiteral("empty");
    const int id = static_cast<quint8>(report[0]);
    if (id == 0x12 || id == 0x14) {
        if (const auto tlv = TLVData::decode(report.mid(1), 12)) return QStringLiteral("%1/%2/%3").arg(id).arg(tlv->v2Int).arg(tlv->v3Int);
    }
    return QStringLiteral("report %1").arg(id);
}

class DiscoveringWalk : public KeyboardDriverFixture, public ::testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override {
        KeyboardDriverFixture::SetUp();
        QCursor::setPos(QPoint(-100, -100));
        Platform::UrlOpener::handler() = [this](const QUrl& url) {
            walker.log << QStringLiteral("address handed to the browser: ") + url.toString();
            return true;
        };
        walker.watchOwnLoops();
    }
    void TearDown() override {
        CustomLoadingViewController::hideLoading();
        advance(10);
        KeyboardDriverFixture::TearDown();
        scene.reset();
        TestAccess::reset(SoftwareUpdateManager::shared());
    }

    void setUpWalker() {
        walker.mainWindow = window.get();
        walker.succeeding = succeeding;
        walker.advance = [this](double s) { advance(s); };
        walker.localized = [](const char* key) { return localizable(QString::fromUtf8(key)); };
        walker.sentSoFar = [this] {
            // The first-run region guess is the application's own (asked again of the second
            // service once the first gives no answer within its real-time limit, which a slow
            // machine reaches mid-walk): no press starts it.
            QStringList paths;
            for (const FakeBackend::RecordedRequest& r : backend.requests()) {
                if (r.path != QLatin1String("/geoip/json")) paths << r.path;
            }
            return paths;
        };
        walker.typeInto = [](QWidget* field) { return typedByAUser(field); };
        walker.deviceCommandsSoFar = [this] {
            QStringList kinds;
            if (!scene) return kinds;
            for (const auto& dongle : scene->dongles) {
                for (const QByteArray& report : dongle->writtenReports()) {
                    // Letting sheets succeed, the headsets' states read on their own (a battery
                    // poll) are not told from what a Return starts: reads start nothing.
                    const QString kind = commandKind(report);
                    if (!succeeding || !isRead(kind)) kinds << kind;
                }
            }
            return kinds;
        };
    }
    // The page of a sidebar row shown by a click on the row.
    void showPage(int row) {
        MainViewController* main = window->mainViewController();
        if (!main) return;
        walker.closeEverything();
        if (restoreScene) restoreScene();
        clickAt(centreOf(main->cell(row)));
        walker.settle(10);
        walker.page = QString::number(row);
    }

    // The findings not known yet fail the test; all of them are listed.
    void expectOnlyKnown() {
        QStringList unknown;
        QStringList known;
        for (const SurfaceWalk::Finding& f : walker.findings) {
            auto matches = [&f](const Allowed& a) { return SurfaceWalk::allows(a, f); };
            const bool isKnown = std::any_of(std::begin(kFoundHere), std::end(kFoundHere), matches);
            (isKnown ? known : unknown) << f.line();
        }
        std::fprintf(stderr, "--- walk of %s: %lld screens and presses logged, %lld known findings\n", GetParam().name,
                     static_cast<long long>(walker.log.size()), static_cast<long long>(known.size()));
        for (const QString& line : walker.log) std::fprintf(stderr, "    %s\n", qPrintable(line));
        for (const QString& line : known) std::fprintf(stderr, "  known: %s\n", qPrintable(line));
        EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
    }

    // Every page of the scene walked, then the kept presses made.
    void walkEverything() {
        const WalkCase c = GetParam();
        scene = std::make_unique<SimScene>();
        ASSERT_TRUE(SimScenes::build(QString::fromLatin1(c.scene), sim, backend, *scene));
        if (c.pastDevice) {
            auto dongle = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-PAST-1"));
            auto link = SimHeadsetLink::install(dongle);
            link->bluetoothConnected = false;
            link->history.push_back({0, false, QByteArray::fromHex("A0B1C2D3E4F5"), QStringLiteral("Phone by Ada")});
            link->history.push_back({1, false, QByteArray::fromHex("A0B1C2D3E4F6"), QStringLiteral("Laptop by Ada")});
            link->refuseConnect = true;
            sim.plug(dongle);
            scene->dongles.push_back(dongle);
            scene->links.push_back(link);
        }
        // The window and everything pressed in it meet a backend failing every request it is not
        // holding back; a button's held request is answered once the walk has judged its wait.
        if (c.failing != Failing::none)
            backend.failEveryRequest(c.failing == Failing::refused ? FakeBackend::Failure::refused : FakeBackend::Failure::timedOut);
        if (c.failing == Failing::timedOut) backend.install(kGivesUpMs);
        if (devicesSucceed) devicesSucceed();
        LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.language)));
        if (c.firstRun) {
            TAWindowController& w = openWindow(false);
            advance(1.6);
            ASSERT_EQ(w.launchViewController()->scene(), TAScene::language);
            setUpWalker();
            Walker::activate(window.get());
            walker.page = QStringLiteral("launch");
            walker.openPage = [](const QString&) {};
            walker.walk({window.get(), QStringLiteral("launch"), 0, false}, {});
            walker.runKept(3);
            return;
        }
        openMain();
        setUpWalker();
        Walker::activate(window.get());
        // The devices of the scene are up before the walk: each dongle connected with the headset its
        // link carries and shown on the Devices page, and what they asked the backend answered.
        auto* devicesPage = qobject_cast<DeviceViewController*>(window->mainViewController()->page(0));
        ASSERT_TRUE(devicesPage);
        const auto devicesUp = [this, devicesPage] {
            for (const auto& simulated : scene->dongles) {
                const auto connected = DongleManager::shared().getConnectedDongles();
                if (std::none_of(connected.begin(), connected.end(), [&simulated](const auto& d) {
                        return d->serialNumber() == simulated->serialNumber() && (!simulated->headset() || d->headset());
                    }))
                    return false;
            }
            return devicesPage->devices().size() >= scene->dongles.size() && devicesPage->tiles().size() == devicesPage->devices().size() &&
                   !devicesPage->tilesAnimating();
        };
        ASSERT_TRUE(TestUtil::pumpUntil([this](double s) { advance(s); }, devicesUp, 30, 0.05, 20));
        ASSERT_TRUE(TestUtil::settleOnClock([this](double s) { advance(s); }, 6, 0.05));
        walker.openPage = [this](const QString& page) { showPage(page.toInt()); };
        const auto walkPage = [this](int row) {
            showPage(row);
            walker.reopenPage = [this, row] { showPage(row); };
            walker.walk({window.get(), QStringLiteral("page %1 (%2)").arg(row).arg(QLatin1String(kPageNames[row])), 0, false}, {});
            walker.reopenPage = nullptr;
        };
        constexpr int kPairingRow = 1;
        const bool offersUpdate = QLatin1String(c.scene).startsWith(QLatin1String("update"));
        for (int row = 0; row < MainViewController::kRowCount; ++row) {
            // The Pairing page's Disconnect takes the headset, and with it the update on offer, away:
            // where an update is offered, that page is walked after the kept "Update now" has run.
            if ((c.onlyPage < 0 || row == c.onlyPage) && !(offersUpdate && row == kPairingRow)) walkPage(row);
        }
        // The kept "Update now" leads on to the update's confirmation, checked as it shows (the update's
        // progress sheets are followed to their end by the update screens' own tests).
        walker.runKept(offersUpdate ? 40 : 4);
        if (offersUpdate) {
            walker.kept.clear();
            walkPage(kPairingRow);
            walker.runKept(4);
        }
    }

    // The client's transfer limit while requests time out: one not answered fails this soon, and
    // one the walk holds back to press its button again is given far longer.
    static constexpr int kGivesUpMs = 800;
    static constexpr int kHeldLimitMs = 60000;

    SurfaceWalk::Walker walker;
    std::unique_ptr<SimScene> scene;
    // Every sheet let end by what it did (SucceedingWalk).
    bool succeeding = false;
    // A TLV request that reads a state (message class 2).
    static bool isRead(const QString& kind) { return kind.section(QLatin1Char('/'), 1, 1) == QLatin1String("2"); }
    // Sets the scene's devices to do what they are asked, before the window opens.
    std::function<void()> devicesSucceed;
    // Puts back what a press changed of the scene before a page is shown (signed in or out).
    std::function<void()> restoreScene;
};

TEST_P(DiscoveringWalk, EverySurfaceReachedIsNamedReachableAndLeftWithEscape) {
    walkEverything();
    if (HasFatalFailure()) return;
    expectOnlyKnown();
}

// The same walk with a backend slow to answer anything: every button found that sends a request
// is pressed twice while the answer is kept back, its form filled in as a user would, and must
// wait as every such button does (support/SurfaceWalk.h, pressHeld).
class HeldBackendWalk : public DiscoveringWalk {
protected:
    void walkHeld();
};

void HeldBackendWalk::walkHeld() {
    const Failing failing = GetParam().failing;
    walker.holdBackend = [this, failing](bool on) {
        if (failing == Failing::timedOut) backend.install(on ? kHeldLimitMs : kGivesUpMs);
        backend.holdEverything(on);
        if (!on) backend.releaseHeld();
    };
    walker.failHeld = [this] { backend.failHeld(); };
    walkEverything();
    if (HasFatalFailure()) return;
    QStringList waiting;
    for (const SurfaceWalk::Finding& f : walker.findings) {
        if (SurfaceWalk::Rule::aboutWaiting(f.rule)) waiting << f.line();
    }
    for (const QString& line : walker.log) {
        if (failing != Failing::none || line.startsWith(QLatin1String("sent ")) || line.startsWith(QLatin1String("a link")) || line.startsWith(QLatin1String("run last")) || line.startsWith(QLatin1String("not run"))) std::fprintf(stderr, "    %s\n", qPrintable(line));
    }
    if (failing != Failing::none) {
        std::fprintf(stderr, "    failed: %s\n", qPrintable(backend.failedPaths().join(QStringLiteral(", "))));
        EXPECT_FALSE(backend.failedPaths().isEmpty()) << "no request failed";
    }
    EXPECT_TRUE(waiting.isEmpty()) << waiting.join(QLatin1Char('\n')).toStdString();
}

TEST_P(HeldBackendWalk, EveryButtonThatSendsWaitsForItsAnswerOnce) { walkHeld(); }

// The same on the screens as they show after a failure: the backend fails every request (refused, or
// timed out) but those it holds back, so every screen shows what it shows when its loading failed,
// and every button found there that sends ("Try Again") is pressed twice while its answer is held
// back, then answered.
class FailingBackendWalk : public HeldBackendWalk {};

TEST_P(FailingBackendWalk, EveryButtonShownAfterAFailureWaitsForItsAnswerOnce) { walkHeld(); }

// Whether a language pack's progress sheet ever showed its success ("Changed successfully").
class LanguageChangeSucceeds : public QObject {
public:
    LanguageChangeSucceeds() { qApp->installEventFilter(this); }
    ~LanguageChangeSucceeds() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        for (auto* w = qobject_cast<QWidget*>(watched); w && !shown; w = w->parentWidget()) {
            if (auto* sheet = qobject_cast<LanguageUpdateProgressAlertView*>(w))
                shown = sheet->isSucceeded() && sheet->succeedView() && sheet->succeedView()->isVisible();
        }
        return false;
    }
    bool shown = false;
};

// The same walk, letting every sheet, question and popup that can end by what it did do so (see
// support/SurfaceWalk.h, `succeeding`): the backend answers every request as it does for a user
// whose work goes through, and the devices do what they are asked (a found headset pairs; a
// headset in pairing mode is joined by a second device). Each sheet that ended so must leave the
// keyboard where its end lands it, and a Return there must start nothing.
class SucceedingWalk : public DiscoveringWalk {
protected:
    void walkToSuccess() {
        succeeding = true;
        // Each headset offers to connect a second device, and one connects while it waits.
        devicesSucceed = [this] {
            // A dongle without a headset finds one to pair.
            for (const auto& link : scene->links) {
                if (link->scanResults.empty()) link->scanResults.push_back({QByteArray::fromHex("5C8A3E1F0A01"), QStringLiteral("Parlon3 by Tarvo")});
            }
            for (const auto& dongle : scene->dongles) {
                if (auto headset = std::dynamic_pointer_cast<SimHeadsetJWNKTQ>(dongle->headset())) {
                    headset->multipoint = true;
                    headset->secondDeviceJoins = SimHeadsetJWNKTQ::PairedEntry{0, QByteArray::fromHex("A0B1C2D3E4F7"), true, QStringLiteral("Phone")};
                }
            }
        };
        // Each press is made on the scene as it was: signed in, or out, again after one that
        // signed in, out or deleted the account.
        restoreScene = [this, signedIn = std::optional<bool>()]() mutable {
            if (!signedIn) signedIn = User::isLogin();
            if (User::isLogin() == *signedIn) return;
            if (*signedIn) {
                signIn(QStringLiteral("Ada"));
                Platform::NotificationCenter::defaultCenter().post(QStringLiteral("TARVO_UserAuthenticationSucceed"));
            } else {
                UserStore::clearUserDataForLogout();
                Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
            }
            walker.settle(10);
        };
        const bool installs = GetParam().installsLanguagePack;
        std::optional<LanguageChangeSucceeds> languageChanged;
        if (installs) {
            languageChanged.emplace();
            // The drop-down whose choices are the language packs on offer.
            walker.choiceOfItsOwn = [this](QComboBox* choices) {
                QStringList shown;
                for (int i = 0; i < choices->count(); ++i) shown << choices->itemText(i);
                return scene && !scene->offeredLanguages.isEmpty() && shown == scene->offeredLanguages;
            };
        }
        walkEverything();
        if (HasFatalFailure()) return;
        if (installs) {
            EXPECT_TRUE(languageChanged->shown) << "the language pack's sheet never showed its success";
            expectLanguagePackInstalled();
        }
        QStringList failed;
        for (const SurfaceWalk::Finding& f : walker.findings) {
            if (SurfaceWalk::Rule::aboutSuccess(f.rule)) failed << f.line();
        }
        std::fprintf(stderr, "--- %s: %lld sheets ended by what they did\n", GetParam().name, static_cast<long long>(walker.succeeded.size()));
        for (const QString& line : walker.log) std::fprintf(stderr, "    %s\n", qPrintable(line));
        EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
        // The walk reached sheets that end by what they do (without them it found nothing to judge).
        EXPECT_GE(walker.succeeded.size(), GetParam().atLeast) << walker.succeeded.join(QLatin1Char('\n')).toStdString();
    }

    // The pack chosen was downloaded and installed to its end: the headset took the whole image and
    // now speaks the language of the pack it was sent, not the one it spoke before.
    void expectLanguagePackInstalled() {
        ASSERT_TRUE(scene->dialon);
        ASSERT_FALSE(scene->bridges.empty());
        QStringList packsSent;
        for (const FakeBackend::RecordedRequest& r : backend.requests()) {
            if (r.path.startsWith(QLatin1String("/sim/dialon-language-"))) packsSent << r.path;
        }
        ASSERT_FALSE(packsSent.isEmpty()) << "no language pack was downloaded";
        EXPECT_GE(scene->bridges.front()->target().completedCount(), 1) << "the install never ended";
        EXPECT_NE(scene->dialon->language, static_cast<quint8>(LanguageCode::english)) << "the headset still speaks the language it spoke";
        // It ended by the commit of the choice alone, judged as every sheet that ended so.
        EXPECT_TRUE(std::any_of(walker.kept.begin(), walker.kept.end(),
                                [this](const Walker::Kept& k) { return k.choice && walker.succeeded.contains(k.path); }))
            << walker.succeeded.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(SucceedingWalk, EverySheetEndedByWhatItDidLandsTheKeyboardWhereReturnStartsNothing) { walkToSuccess(); }

// The walk's own checks on a small window of known misses: each is found where it is, and a sheet
// that does everything right is opened, walked and left without a finding.
class SheetOf : public QDialog {
public:
    SheetOf(QWidget* parent, const QString& title, const QString& name, bool escapeCloses) : QDialog(parent), m_escapeCloses(escapeCloses) {
        setWindowModality(Qt::WindowModal);
        setAccessibleName(name);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(title, this));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        layout->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    }
    void reject() override {
        if (m_escapeCloses) QDialog::reject();
    }

private:
    bool m_escapeCloses;
};

TEST(SurfaceWalkChecks, FindsEachKindOfMissAndPassesWhatIsRight) {
    KeyboardFocusRing::install();
    QWidget window;
    window.setObjectName(QStringLiteral("Checks"));
    window.setWindowTitle(QStringLiteral("Checks"));
    auto* layout = new QVBoxLayout(&window);
    auto* good = new QPushButton(QStringLiteral("Open"), &window);
    good->setObjectName(QStringLiteral("good"));
    auto* mouseOnly = new QPushButton(QStringLiteral("Details"), &window);
    mouseOnly->setObjectName(QStringLiteral("mouseOnly"));
    mouseOnly->setFocusPolicy(Qt::NoFocus);
    auto* unnamed = new QPushButton(&window);
    unnamed->setObjectName(QStringLiteral("unnamed"));
    auto* area = new QAbstractScrollArea(&window);
    area->setFixedHeight(60);
    auto* far = new QPushButton(QStringLiteral("Far"), area->viewport());
    far->setObjectName(QStringLiteral("far"));
    far->move(0, 400);
    for (QWidget* w : {static_cast<QWidget*>(good), static_cast<QWidget*>(mouseOnly), static_cast<QWidget*>(unnamed), static_cast<QWidget*>(area)})
        layout->addWidget(w);
    QPointer<QDialog> goodSheet;
    QPointer<QDialog> badSheet;
    QObject::connect(good, &QPushButton::clicked, [&] {
        goodSheet = new SheetOf(&window, QStringLiteral("Settings"), QStringLiteral("Settings"), true);
        goodSheet->setObjectName(QStringLiteral("goodSheet"));
        goodSheet->show();
    });
    QObject::connect(mouseOnly, &QPushButton::clicked, [&] {
        badSheet = new SheetOf(&window, QStringLiteral("Password"), QStringLiteral("At least 8 characters"), false);
        badSheet->setObjectName(QStringLiteral("badSheet"));
        badSheet->show();
    });
    window.resize(240, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Walker::activate(&window);
    good->setFocus(Qt::TabFocusReason);

    Walker walker;
    walker.mainWindow = &window;
    walker.advance = [](double) {};
    walker.walk({&window, QStringLiteral("checks"), 0, false}, {});
    QStringList lines;
    for (const SurfaceWalk::Finding& f : walker.findings) lines << f.line();
    const QString found = lines.join(QLatin1Char('\n'));
    auto has = [&](const char* object, const QString& rule) {
        return std::any_of(walker.findings.begin(), walker.findings.end(),
                           [&](const SurfaceWalk::Finding& f) { return f.object.contains(QLatin1String(object)) && f.rule == rule; });
    };
    EXPECT_TRUE(has("/mouseOnly", SurfaceWalk::Rule::unreached)) << found.toStdString();
    EXPECT_TRUE(has("/unnamed", QStringLiteral("no name"))) << found.toStdString();
    EXPECT_TRUE(has("/far", SurfaceWalk::Rule::outOfView)) << found.toStdString();
    EXPECT_TRUE(has("/badSheet", SurfaceWalk::Rule::sheetName)) << found.toStdString();
    EXPECT_TRUE(has("/badSheet", SurfaceWalk::Rule::escapeKeeps)) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("checks > /mouseOnly :: "))) << "named by the press that opened it: " << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("goodSheet"))) << found.toStdString();
    EXPECT_TRUE(walker.log.join(QLatin1Char('\n')).contains(QStringLiteral("QDialog: checks > /good"))) << walker.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(!goodSheet || !goodSheet->isVisible());
    EXPECT_TRUE(!badSheet || !badSheet->isVisible()) << "closed with its Cancel";
}

// A Kivo480 on the simulated backend and the fake clock, and a walker on them.
struct WalkedDongle {
    FakeScheduler clock;
    SimHidBackend sim;
    std::shared_ptr<SimDongle> kivo = sim.plugKivo480();
    Walker walker;
    std::shared_ptr<Dongle> dongle;
    // Found, and its own start (its version, its mode, its headset asked for) ended; else false,
    // with what was left.
    bool start(QString& left) {
        DongleManager::shared();
        SimHidBackend::settle();
        walker.advance = [this](double s) { clock.advanceSeconds(s); };
        if (!walker.workEnded(1.5, left)) return false;
        const auto dongles = DongleManager::shared().getConnectedDongles();
        if (dongles.size() != 1) {
            left = QStringLiteral("%1 dongles found").arg(dongles.size());
            return false;
        }
        dongle = dongles.front();
        return true;
    }
};

// What a walk waits for before it presses a second Return and judges it: a device command until its
// answer has reached the application, however late the simulated dongle sends it, or until its
// time-out; and a timer of the clock that would fall due while the Return is judged (a page's
// refresh), but not one due later.
TEST(SurfaceWalkWaits, ForDeviceCommandsToEndAndForTheTimersDueWhileItJudges) {
    struct Row {
        const char* what;
        SimAnswer answer;
        bool answered;
    };
    const Row rows[] = {
        {"answered at once", SimAnswer(QByteArray(1, '\x05')), true},
        {"answered three seconds later", SimAnswer(QByteArray(1, '\x05'), SimReplyOptions::delayed(3000)), true},
        {"never answered, so ended by its time-out", SimAnswer::silence(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WalkedDongle one;
        QString left;
        ASSERT_TRUE(one.start(left)) << left.toStdString();
        FakeScheduler& clock = one.clock;
        Walker& walker = one.walker;
        one.kivo->setAnswer(17, 8, row.answer);
        std::optional<bool> mode;
        one.dongle->getCurrentMode([&mode](std::optional<bool> first, std::optional<bool>, std::optional<bool>) { mode = first; });
        bool refreshed = false;
        bool later = false;
        clock.schedule(std::chrono::milliseconds(1200), [&refreshed] { refreshed = true; });
        const auto laterTimer = clock.schedule(std::chrono::seconds(20), [&later] { later = true; });
        EXPECT_TRUE(SimHidBackend::deviceWorkUnderWay());
        ASSERT_TRUE(walker.workEnded(1.5, left)) << left.toStdString();
        EXPECT_FALSE(SimHidBackend::deviceWorkUnderWay()) << SimHidBackend::deviceWorkDescription().toStdString();
        EXPECT_EQ(mode.has_value(), row.answered);
        EXPECT_TRUE(refreshed) << "a timer due while the Return is judged was not run first";
        EXPECT_FALSE(later) << "a timer due after the Return was judged was run";
        clock.cancel(laterTimer);
        // A command the device never answered is a finding, naming it.
        QStringList found;
        for (const SurfaceWalk::Finding& f : walker.findings) found << f.line();
        const bool unanswered = std::any_of(walker.findings.begin(), walker.findings.end(), [](const SurfaceWalk::Finding& f) {
            return f.rule == SurfaceWalk::Rule::deviceNoAnswer && f.detail.contains(QLatin1String("report "));
        });
        EXPECT_EQ(unanswered, !row.answered) << found.join(QLatin1Char('\n')).toStdString();
    }
}

// Asks the dongle for its mode again at every answer, while `on` holds: work that never ends.
void pollModeAtEveryAnswer(const std::weak_ptr<Dongle>& dongle, const std::shared_ptr<bool>& on) {
    const auto d = dongle.lock();
    if (!d || !*on) return;
    d->getCurrentMode([dongle, on](std::optional<bool>, std::optional<bool>, std::optional<bool>) { pollModeAtEveryAnswer(dongle, on); });
}

// Work before a second Return that never ends (a device polled again at every answer) is a
// finding of its own, made once the wait's patience has passed, saying what was still under way;
// the Return is not pressed.
TEST(SurfaceWalkWaits, WorkThatNeverEndsIsAFindingWithinThePatience) {
    WalkedDongle one;
    QString left;
    ASSERT_TRUE(one.start(left)) << left.toStdString();
    Walker& walker = one.walker;
    const auto polling = std::make_shared<bool>(true);
    pollModeAtEveryAnswer(one.dongle, polling);
    walker.patienceMs = 3000;
    QElapsedTimer waited;
    waited.start();
    walker.returnStartsNothing(QStringLiteral("checks > poll"), QStringLiteral("Poll"), SurfaceWalk::Snapshot::take(),
                               SurfaceWalk::Rule::startedAfterGone, QStringLiteral("gone with its press"));
    *polling = false;
    EXPECT_LT(waited.elapsed(), TestUtil::kPatienceMs) << "the wait went on past its patience";
    ASSERT_EQ(walker.findings.size(), 1);
    const SurfaceWalk::Finding& found = walker.findings.front();
    EXPECT_EQ(found.rule, SurfaceWalk::Rule::workNeverEnded) << found.line().toStdString();
    EXPECT_EQ(found.path, QStringLiteral("checks > poll"));
    EXPECT_TRUE(found.detail.contains(QLatin1String("awaiting their outcome"))) << found.line().toStdString();
    EXPECT_TRUE(walker.log.filter(QStringLiteral("Return again")).isEmpty()) << walker.log.join(QLatin1Char('\n')).toStdString();
    SimHidBackend::settle();
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DiscoveringWalk,
    ::testing::Values(WalkCase{"kivo480_dialon_en", "kivo480-dialon", "en", false, Failing::none}, WalkCase{"kivo480_dialon_de", "kivo480-dialon", "de", false, Failing::none},
                      WalkCase{"kivo480_parlon3_en", "kivo480-parlon3", "en", false, Failing::none}, WalkCase{"kivo480_parlon3_de", "kivo480-parlon3", "de", false, Failing::none},
                      WalkCase{"kivo470_parlon2_en", "kivo470-parlon2", "en", false, Failing::none}, WalkCase{"kivo470_parlon2_de", "kivo470-parlon2", "de", false, Failing::none},
                      WalkCase{"update_dialon_en", "update-dialon", "en", false, Failing::none}, WalkCase{"update_dialon_de", "update-dialon", "de", false, Failing::none},
                      WalkCase{"account_en", "account", "en", false, Failing::none}, WalkCase{"account_de", "account", "de", false, Failing::none},
                      WalkCase{"first_run_en", "kivo480-dialon", "en", true, Failing::none}, WalkCase{"first_run_de", "kivo480-dialon", "de", true, Failing::none},
                      // The Devices page alone: its commits (signing in, resetting the headset) made while
                      // the headset the Pairing page's Disconnect would take away is still there.
                      WalkCase{"devices_page_en", "kivo480-dialon", "en", false, Failing::none, 0},
                      WalkCase{"past_device_en", "empty", "en", false, Failing::none, 1, true}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Scenes, HeldBackendWalk,
    ::testing::Values(WalkCase{"kivo480_dialon_en", "kivo480-dialon", "en", false, Failing::none}, WalkCase{"kivo470_parlon2_en", "kivo470-parlon2", "en", false, Failing::none},
                      WalkCase{"update_dialon_en", "update-dialon", "en", false, Failing::none}, WalkCase{"account_en", "account", "en", false, Failing::none},
                      WalkCase{"first_run_en", "kivo480-dialon", "en", true, Failing::none}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Scenes, FailingBackendWalk,
    ::testing::Values(WalkCase{"failing_refused_dialon", "kivo480-dialon", "en", false, Failing::refused},
                      WalkCase{"failing_timed_out_dialon", "kivo480-dialon", "en", false, Failing::timedOut},
                      WalkCase{"failing_refused_update", "update-dialon", "en", false, Failing::refused},
                      WalkCase{"failing_timed_out_update", "update-dialon", "en", false, Failing::timedOut},
                      WalkCase{"failing_refused_signed_in", "account", "en", false, Failing::refused},
                      WalkCase{"failing_timed_out_signed_in", "account", "en", false, Failing::timedOut}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Names apart from the other walks' cases, which ctest runs by name.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SucceedingWalk,
    ::testing::Values(WalkCase{"ends_on_dialon", "kivo480-dialon", "en", false, Failing::none, -1, false, 3},
                      WalkCase{"ends_on_parlon3", "kivo480-parlon3", "en", false, Failing::none, -1, false, 2},
                      WalkCase{"ends_on_firmware", "update-dialon", "en", false, Failing::none, -1, false, 1},
                      WalkCase{"ends_on_signed_in", "account", "en", false, Failing::none, -1, false, 3},
                      // The Devices page alone, its headset still there for its settings and reset.
                      WalkCase{"ends_on_devices", "kivo480-dialon", "en", false, Failing::none, 0, false, 1},
                      // A Kivo480 without a headset, which finds one to pair.
                      WalkCase{"ends_on_pairing", "empty", "en", false, Failing::none, 1, true, 1},
                      // The Devices page alone, on a Dialon offered language packs: another pack chosen,
                      // saved, the question answered, and the pack installed to its end.
                      WalkCase{"ends_on_language_pack", "language-pack", "en", false, Failing::none, 0, false, 2, true}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
