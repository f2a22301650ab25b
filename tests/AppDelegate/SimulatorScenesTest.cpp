#include "AppDelegate/TAWindowController.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterProductListModel.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Components/LoadingButton.h"
#include "Components/NetworkMonitor.h"
#include "Extensions/NetworkStatusHandling.h"
#include "View/NetworkErrorView.h"
#include "Controller/Account/View/FeedbackSucceedView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Components/GQImagePickerView.h"
#include "Components/StateButton.h"
#include "Components/PairingBlankView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/DialonChangeLanguageView.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Manager/TVOTAManager.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"
#include "support/FakeBackend.h"
#include "support/LogMarkers.h"
#include "support/ShellFixture.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomLoadingViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/sim/SimScenes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QRegularExpression>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a feedback form is filled in with.
struct FeedbackTexts {
    QString name = QStringLiteral("Ada");
    QString contact = QStringLiteral("ada@example.com");
    QString content = QStringLiteral("The left ear cup crackles.");
};

// The simulator's scenes set up in this process, with the application's window on them: what each
// scene offers reaches the Software Updates page, and an offered update runs to its end.
class SimulatorScenes : public ShellFixture {
protected:
    void TearDown() override {
        CustomLoadingViewController::hideLoading();
        advance(10);  // queued tips run out
        ShellFixture::TearDown();
        scene.reset();
        TestAccess::reset(SoftwareUpdateManager::shared());
    }

    MainViewController& openScene(const QString& name) {
        scene = std::make_unique<SimScene>();
        EXPECT_TRUE(SimScenes::build(name, sim, backend, *scene)) << name.toStdString();
        MainViewController& main = openMain();
        // Start-up installed the desktop's installer: nothing is ever handed to it here.
        SoftwareUpdateManager::shared().setInstallerOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        return main;
    }
    // Moves the fake clock while the real-time work (HTTP) gets its turn, until `done`.
    bool pump(const std::function<bool()>& done, double limitSeconds = 30) {
        return TestUtil::pumpUntil([this](double s) { advance(s); }, done, limitSeconds, 0.05, 10);
    }
    UpdatesController* updatesPage(MainViewController& main) {
        click(main.cell(2));
        return qobject_cast<UpdatesController*>(main.page(2));
    }
    // What each row's button says, in the page's order ("headset", "dongle", "application").
    static QStringList rows(UpdatesController& page) {
        QStringList out;
        const auto cells = page.cells();
        for (std::size_t i = 0; i < cells.size() && i < page.devices().size(); ++i) {
            const auto& item = page.devices()[i];
            const QString kind = item.headset ? QStringLiteral("headset") : item.dongle ? QStringLiteral("dongle") : QStringLiteral("application");
            out << kind + QStringLiteral(": ") + cells[i]->updateBtn()->text();
        }
        return out;
    }
    // Opens the scene's Software Updates page, waits for `row` to read `offer` and accepts the
    // offer's release notes; none when any step does not come.
    UpdatesController* acceptOffer(const QString& name, const QString& offer, int row) {
        UpdatesController* page = updatesPage(openScene(name));
        if (!page || !pump([&] { return rows(*page).value(row) == offer; })) {
            ADD_FAILURE() << "no offer: " << (page ? rows(*page).join(QStringLiteral(", ")).toStdString() : std::string());
            return nullptr;
        }
        click(page->cells()[static_cast<std::size_t>(row)]->updateBtn());
        auto* notes = shown<UpdateReleaseNotesAlert>();
        if (!notes) {
            ADD_FAILURE() << "no release notes";
            return nullptr;
        }
        click(notes->updateNowBtn());
        return page;
    }
    template <class T>
    T* shown() const {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        }
        return nullptr;
    }

    // The accepted offer confirmed, and its progress sheet followed until it ends; the sheet, or
    // none when it never came or went away.
    QPointer<NewUpdateProgressAlertView> confirmAndRunUpdate() {
        if (!shown<UpdateConfirmAlert>()) {
            ADD_FAILURE() << "no confirmation";
            return nullptr;
        }
        click(shown<UpdateConfirmAlert>()->updateNowBtn());
        if (!pump([&] { return shown<NewUpdateProgressAlertView>() != nullptr; })) return nullptr;
        QPointer<NewUpdateProgressAlertView> sheet = shown<NewUpdateProgressAlertView>();
        pump([&] { return !sheet || sheet->isSucceeded() || sheet->isShowingError(); }, 120);
        return sheet;
    }

    // The devices page of the language-pack scene.
    DeviceViewController* languagePackDevices() {
        return qobject_cast<DeviceViewController*>(openScene(QStringLiteral("language-pack")).page(0));
    }
    // The Dialon's settings, opened from its tile, with the prompt languages listed.
    DialonSettingsView* openDialonSettings(DeviceViewController& devices) {
        // The headset may still be coming back from a restart: its tile is pressed until its page opens.
        for (int attempt = 0; attempt < 6; ++attempt) {
            DeviceTile* tile = nullptr;
            pump([&] {
                tile = nullptr;
                for (std::size_t i = 0; i < devices.devices().size() && i < devices.tiles().size(); ++i) {
                    if (std::dynamic_pointer_cast<Headset>(devices.devices()[i])) tile = qobject_cast<DeviceTile*>(devices.tiles()[i]);
                }
                return tile != nullptr;
            }, 20);
            if (!tile) continue;
            QTest::mouseClick(tile->mainImageButton(), Qt::LeftButton);
            DialonSettingsView* panel = nullptr;
            pump([&] {
                panel = nullptr;
                for (auto* detail : window->findChildren<DeviceDetailViewController*>()) {
                    if (detail->isVisible() && detail->dialonSettingViewIfBuilt()) panel = detail->dialonSettingViewIfBuilt();
                }
                return panel && panel->soundPromptLanguagePopupButton()->count() == scene->offeredLanguages.size();
            }, 10);
            if (panel && panel->soundPromptLanguagePopupButton()->count() == scene->offeredLanguages.size()) return panel;
        }
        return nullptr;
    }
    // `language` chosen from the panel's list and saved: the question whether to change.
    DialonChangeLanguageView* saveLanguage(DialonSettingsView* panel, const QString& language) {
        QComboBox* languages = panel->soundPromptLanguagePopupButton();
        languages->showPopup();
        QAbstractItemView* list = languages->view();
        const QModelIndex row = list->model()->index(languages->findText(language), languages->modelColumn(), list->rootIndex());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        TestUtil::processEvents();
        if (list->isVisible()) languages->hidePopup();
        DeviceDetailViewController* detail = nullptr;
        for (auto* d : window->findChildren<DeviceDetailViewController*>()) {
            if (d->isVisible()) detail = d;
        }
        if (!detail) return nullptr;
        click(detail->saveButton());
        return shown<DialonChangeLanguageView>();
    }

    // The scene's account page, its feedback form filled in with one screenshot, and Confirm
    // pressed where the user sees it.
    FeedbackView* sendFeedbackWithScreenshot(const QString& name) { return sendFeedbackWithScreenshot(openScene(name), false); }
    // The same on the open window, the logs sent along when `withLogs`.
    FeedbackView* sendFeedbackWithScreenshot(MainViewController& main, bool withLogs, const FeedbackTexts& texts = {}) {
        click(main.cell(5));
        auto* account = qobject_cast<AccountViewController*>(main.page(5));
        if (!account || !TestUtil::waitUntil([&] { return account->otherView->isVisible(); })) return nullptr;
        click(account->otherView->feedbackButton);
        FeedbackView* form = shown<FeedbackView>();
        if (!form) return nullptr;
        QImage picture(QSize(320, 200), QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QString path = pictures.filePath(QStringLiteral("shot.png"));
        if (!picture.save(path)) return nullptr;
        form->imagePackerView->fileChooser = [path](QWidget*) { return std::optional<QList<QUrl>>(QList<QUrl>{QUrl::fromLocalFile(path)}); };
        form->imagePackerView->selectImages();
        QTest::keyClicks(form->nameTextField->textField(), texts.name);
        QTest::keyClicks(form->contactInfoTextField->textField(), texts.contact);
        QTest::keyClicks(form->contentTextView->multilineTextView(), texts.content);
        if (withLogs) click(form->sendLogClickBox);
        const QPoint at = form->confirmButton->mapTo(window.get(), form->confirmButton->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        return form;
    }
    // What the window shows on top at the widget's centre belongs to `owner`.
    bool onTop(QWidget* widget, const QWidget* owner) const {
        for (const QWidget* w = window->childAt(widget->mapTo(window.get(), widget->rect().center())); w; w = w->parentWidget()) {
            if (w == owner) return true;
        }
        return false;
    }

    std::unique_ptr<SimScene> scene;
    QStringList opened;
    QTemporaryDir pictures;
    static inline const QString kFeedbackPath = QStringLiteral("/app/feedback/add");
};

struct SceneCase {
    const char* scene;
    std::vector<const char*> rows;
};

class SimulatorSceneOffers : public SimulatorScenes, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SimulatorSceneOffers, ShowItsOffersAndEverythingElseUpToDate) {
    MainViewController& main = openScene(QString::fromLatin1(GetParam().scene));
    UpdatesController* page = updatesPage(main);
    ASSERT_NE(page, nullptr);
    QStringList expected;
    for (const char* row : GetParam().rows) expected << QString::fromUtf8(row);
    EXPECT_TRUE(pump([&] { return rows(*page) == expected; })) << rows(*page).join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SimulatorSceneOffers,
    ::testing::Values(SceneCase{"kivo480-dialon", {"headset: Up to date", "dongle: Up to date", "application: Up to date"}},
                      SceneCase{"update-kivo480", {"dongle: Update now", "application: Up to date"}},
                      SceneCase{"update-dialon", {"headset: Update now", "dongle: Up to date", "application: Up to date"}},
                      SceneCase{"language-pack", {"headset: Up to date", "dongle: Up to date", "application: Up to date"}},
                      SceneCase{"self-update", {"headset: Up to date", "dongle: Up to date", "application: Update now"}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) {
        std::string name = info.param.scene;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The simulator's --offline: the network's reports come from the simulator, which says once that
// the network cannot be used; the application's own start asks for them as on a real start, and
// the main window opens with the offline banner, as it does on a machine without a network.
TEST_F(SimulatorScenes, OfflineOpensTheMainWindowWithTheOfflineBanner) {
    struct Restore {
        ~Restore() { NetworkMonitor::shared().setPathSource({}); }
    } restore;
    NetworkMonitor::shared().setPathSource([](const std::function<void(NetworkMonitor::PathStatus)>& report) {
        report(NetworkMonitor::PathStatus::unsatisfied);
    });
    MainViewController& main = openScene(QStringLiteral("kivo480-dialon"));
    TestUtil::processEvents();
    EXPECT_EQ(NetworkMonitor::shared().currentStatus(), NetworkMonitor::PathStatus::unsatisfied);
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(&main);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(window->rect().contains(QRect(banner->mapTo(window.get(), QPoint(0, 0)), banner->size())));
}

TEST_F(SimulatorScenes, ThreeDonglesWithoutHeadsetsMakeNoHeadset) {
    openScene(QStringLiteral("three-dongles"));
    ASSERT_TRUE(pump([] { return DongleManager::shared().getConnectedDongles().size() == 3; }));
    // Long enough for a dongle that claims a headset to have made it.
    advance(6);
    for (const auto& dongle : DongleManager::shared().getConnectedDongles()) EXPECT_EQ(dongle->headset(), nullptr) << dongle->serialNumber().toStdString();
}

TEST_F(SimulatorScenes, AnOfferedDongleUpdateRunsToItsEndAndTheDongleIsThenUpToDate) {
    UpdatesController* page = acceptOffer(QStringLiteral("update-kivo480"), QStringLiteral("dongle: Update now"), 0);
    ASSERT_NE(page, nullptr);
    // The package comes from the run's development server and is accepted; the update ends well.
    QPointer<NewUpdateProgressAlertView> sheet = confirmAndRunUpdate();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isShowingError()) << sheet->errorMsgLabel()->text().toStdString();
    ASSERT_TRUE(sheet->isSucceeded());
    EXPECT_TRUE(sheet->succeedView()->isVisible());
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Update completed"));
    EXPECT_EQ(scene->bridges.front()->target().completedCount(), 1);
    click(sheet->confirmBtn());
    // The restarted dongle reports the new version: nothing is offered any more.
    EXPECT_TRUE(pump([&] {
        const auto r = rows(*page);
        return r.value(0) == QStringLiteral("dongle: Up to date") && page->cells()[0]->currentVersionLabel()->text().contains(SimScenes::kFirmwareVersion);
    })) << rows(*page).join(QStringLiteral(", ")).toStdString();
}

TEST_F(SimulatorScenes, TheOfferedApplicationIsFetchedFromTheRunsDevelopmentServer) {
    ASSERT_NE(acceptOffer(QStringLiteral("self-update"), QStringLiteral("application: Update now"), 2), nullptr);
    // The release record is read and its package requested: the address is one the downloader takes.
    EXPECT_TRUE(pump([&] { return !backend.requestsTo(SimScenes::kApplicationPackagePath).isEmpty(); }));
    // The package passes the application's signature check and is handed to the installer.
    EXPECT_TRUE(pump([&] { return !opened.isEmpty(); }, 60)) << "the offered package was refused";
}

TEST_F(SimulatorScenes, TheAccountSceneIsSignedInWithItsRegisteredProducts) {
    MainViewController& main = openScene(QStringLiteral("account"));
    click(main.cell(5));
    auto* account = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(pump([&] { return account->serialNumbers().size() == 3 && account->registerView->rowsInView().size() == 3; }));
    EXPECT_TRUE(account->infoView->isVisible());
}

TEST_F(SimulatorScenes, AnInstalledLanguagePackIsTheHeadsetsPromptLanguageAfterwards) {
    DeviceViewController* devices = languagePackDevices();
    ASSERT_NE(devices, nullptr);
    DialonSettingsView* panel = openDialonSettings(*devices);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->soundPromptLanguagePopupButton()->currentText(), QStringLiteral("English"));
    // Deutsch is chosen from the list, saved and confirmed.
    auto* question = saveLanguage(panel, QStringLiteral("Deutsch"));
    ASSERT_NE(question, nullptr);
    click(question->changeButton());
    // The pack is installed and the headset restarts into it.
    ASSERT_TRUE(pump([&] { return !backend.requestsTo(QStringLiteral("/sim/dialon-language-de.bin")).isEmpty(); }, 60));
    ASSERT_TRUE(pump([&] { return scene->bridges.front()->target().completedCount() == 1; }, 120));
    // Opened again, the settings show the language the headset now speaks.
    ASSERT_TRUE(pump([&] { return shown<DeviceDetailViewController>() == nullptr && shown<LanguageUpdateProgressAlertView>() == nullptr; }, 60));
    // The page closed when the headset left; it is gone before the tile is pressed again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel = openDialonSettings(*devices);
    ASSERT_NE(panel, nullptr) << [&] {
        std::string state = "devices " + std::to_string(devices->devices().size()) + ", tiles " + std::to_string(devices->tiles().size());
        for (auto* detail : window->findChildren<DeviceDetailViewController*>()) {
            state += detail->isVisible() ? ", a detail page shown" : ", a hidden detail page";
            if (auto* p = detail->dialonSettingViewIfBuilt()) state += " with " + std::to_string(p->soundPromptLanguagePopupButton()->count()) + " languages";
        }
        return state;
    }();
    EXPECT_TRUE(pump([&] { return panel->soundPromptLanguagePopupButton()->currentText() == QStringLiteral("Deutsch"); }, 10))
        << panel->soundPromptLanguagePopupButton()->currentText().toStdString();
}

// Cancel pressed as the change of prompt language nears its end, and the question left open: the
// question belongs to the running change and closes when it completes, so "Changed successfully"
// is what the user sees until the sheet closes itself.
TEST_F(SimulatorScenes, TheCancelQuestionClosesWhenTheLanguageChangeCompletes) {
    DeviceViewController* devices = languagePackDevices();
    ASSERT_NE(devices, nullptr);
    DialonSettingsView* panel = openDialonSettings(*devices);
    ASSERT_NE(panel, nullptr);
    auto* change = saveLanguage(panel, QStringLiteral("Español"));
    ASSERT_NE(change, nullptr);
    click(change->changeButton());
    QPointer<LanguageUpdateProgressAlertView> sheet;
    ASSERT_TRUE(pump([&] {
        sheet = shown<LanguageUpdateProgressAlertView>();
        const QString shown = sheet ? sheet->progressLabel()->text() : QString();
        return shown.endsWith(QLatin1Char('%')) && UpdateProgressSheet::progressFraction(shown.chopped(1)) >= 0.9;
    }, 120));
    click(sheet->confirmBtn());
    QPointer<CustomAlertViewController> question = qobject_cast<CustomAlertViewController*>(sheet->cancelQuestion());
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("The update is about to finish. Do you want to cancel it now?"));
    // The sheet's percentage does not show beside the question.
    EXPECT_GE(question->width(), sheet->width());

    ASSERT_TRUE(pump([&] { return !sheet || sheet->isSucceeded(); }, 120));
    ASSERT_TRUE(sheet);
    TestUtil::processEvents();
    EXPECT_FALSE(question && question->isVisible()) << "the question outlived its change";
    EXPECT_EQ(visibleAlert(), nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->succeedView()->isVisible());
    EXPECT_EQ(sheet->succeedView()->detailLabel()->text(), QStringLiteral("Changed successfully"));
    advance(3.1);
    EXPECT_FALSE(sheet && sheet->isVisible());
}

TEST_F(SimulatorScenes, AKivo480sScanFindsTheDevicesAroundIt) {
    MainViewController& main = openScene(QStringLiteral("kivo480-dialon"));
    ASSERT_TRUE(pump([] { return DongleManager::shared().getConnectedDongles().size() == 1; }));
    click(main.cell(1));
    auto* page = qobject_cast<NewPairingController*>(main.page(1));
    ASSERT_NE(page, nullptr);
    auto dongle = std::dynamic_pointer_cast<Dongle480>(DongleManager::shared().getConnectedDongles().front());
    ASSERT_TRUE(dongle);
    ASSERT_TRUE(pump([&] { return page->cardFor(dongle) != nullptr; }));
    click(page->cardFor(dongle)->addAvailableDevice());
    QStringList found;
    ASSERT_TRUE(pump([&] {
        auto* sheet = shown<SearchView>();
        found.clear();
        if (sheet) {
            for (const SearchListModel& device : sheet->devices()) found << device.deviceName;
        }
        return found.size() == SimScenes::devicesAround().size();
    })) << found.join(QStringLiteral(", ")).toStdString();
    for (const auto& [address, name] : SimScenes::devicesAround()) EXPECT_TRUE(found.contains(name)) << name.toStdString();
    click(shown<SearchView>()->cancelBtn());
}

TEST_F(SimulatorScenes, TheAccountScenesAutofillOffersTheConnectedDialonForRegistration) {
    MainViewController& main = openScene(QStringLiteral("account"));
    click(main.cell(5));
    auto* account = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(pump([&] { return account->registerView->model()->rowCount() == 3; }));
    click(account->registerView->registerButton);
    auto* form = shown<RegisterProductView>();
    ASSERT_NE(form, nullptr);
    click(form->autoFillButton);
    ASSERT_TRUE(pump([&] { return form->model()->rowCount() == 1; }));
    const QModelIndex row = form->model()->index(0);
    EXPECT_EQ(row.data(RegisterProductListModel::SerialNumberRole).toString(), SimScenes::kUnregisteredSerial);
    EXPECT_TRUE(row.flags() & Qt::ItemIsUserCheckable) << "the product cannot be ticked";
}

TEST_F(SimulatorScenes, AFeedbackWhoseScreenshotsTheServerRefusesSaysSoAboveTheForm) {
    FeedbackView* form = sendFeedbackWithScreenshot(QStringLiteral("upload-fails"));
    ASSERT_NE(form, nullptr);
    auto& tips = CustomTipsViewController::shared();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return tips.isVisible() && tips.messageLabel()->text() == QStringLiteral("Image upload failed"); }));
    EXPECT_TRUE(onTop(tips.tipsView(), &tips));
    // Read as an alert, which a screen reader speaks as it shows, wherever the keyboard is.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(tips.messageLabel());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Image upload failed"));
    EXPECT_FALSE(alert->state().invisible);
    EXPECT_EQ(backend.requestsTo(SimScenes::kScreenshotUploadPath).size(), 1);
    EXPECT_TRUE(backend.requestsTo(kFeedbackPath).isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SimulatorScenes, AFeedbackWithASlowScreenshotUploadShowsTheSpinnerUntilItIsSent) {
    FeedbackView* form = sendFeedbackWithScreenshot(QStringLiteral("upload-slow"));
    ASSERT_NE(form, nullptr);
    auto& spinner = CustomLoadingViewController::shared();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !backend.requestsTo(SimScenes::kScreenshotUploadPath).isEmpty(); }));
    // The upload is under way and unanswered: the spinner covers the form, nothing else is sent.
    EXPECT_TRUE(spinner.isVisible());
    EXPECT_TRUE(onTop(form->confirmButton, &spinner));
    EXPECT_TRUE(backend.requestsTo(kFeedbackPath).isEmpty());
    // The answer comes at last and the feedback goes out with the picture's id.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !backend.requestsTo(kFeedbackPath).isEmpty(); }, SimScenes::kSlowUploadMs + TestUtil::kPatienceMs));
    EXPECT_TRUE(backend.requestsTo(kFeedbackPath).first().body.contains("img-sim-1"));
    EXPECT_TRUE(TestUtil::waitUntil([&] { return shown<FeedbackSucceedView>() != nullptr; }));
    EXPECT_FALSE(spinner.isVisible());
}

// The secrets scene: every address the backend hands out carries a user-info and a token, and its
// refusals echo what the request sent. Updating the Dialon from its offer, looking at every page and
// sending a feedback (refused) leave none of them in the run log.
TEST_F(SimulatorScenes, TheSecretsSceneLeavesNoSecretInTheRunLog) {
    ASSERT_NE(acceptOffer(QStringLiteral("secrets"), QStringLiteral("headset: Update now"), 0), nullptr);
    // The package comes from its address with the user-info and the token, and the update ends well.
    QPointer<NewUpdateProgressAlertView> sheet = confirmAndRunUpdate();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isSucceeded()) << sheet->errorMsgLabel()->text().toStdString();
    click(sheet->confirmBtn());
    // Every page, each once it has asked what it shows; then a feedback with a screenshot and the
    // logs, both uploads refused.
    for (int cell = 0; cell < 5; ++cell) {
        click(window->mainViewController()->cell(cell));
        TestUtil::waitForAnswers();
    }
    // A beta code with a blank, a "/" and a "+", refused with the code echoed in every form.
    click(window->mainViewController()->cell(2));
    auto* updates = qobject_cast<UpdatesController*>(window->mainViewController()->page(2));
    ASSERT_NE(updates, nullptr);
    QPushButton* betaLink = nullptr;
    ASSERT_TRUE(pump([&] {
        for (UpdatesDeviceCell* cell : updates->cells()) {
            if (cell->betaBtn()->isVisible()) betaLink = cell->betaBtn();
        }
        return betaLink != nullptr;
    }));
    click(betaLink);
    QPointer<UpdateBetaView> beta = updates->betaView();
    ASSERT_TRUE(beta && beta->isVisible());
    QTest::keyClicks(beta->inputView()->textField(), QStringLiteral("Beta x/9+7Q"));
    click(beta->confirmBth());
    ASSERT_TRUE(pump([&] { return !beta || !beta->errorLabl()->text().isEmpty(); }));
    ASSERT_TRUE(beta);
    EXPECT_TRUE(beta->errorLabl()->text().startsWith(QStringLiteral("The beta code is not valid"))) << beta->errorLabl()->text().toStdString();
    click(beta->cancelBth());
    ASSERT_NE(sendFeedbackWithScreenshot(*window->mainViewController(), true), nullptr);
    auto& tips = CustomTipsViewController::shared();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return tips.isVisible() && tips.messageLabel()->text() == QStringLiteral("Image upload failed"); }));

    TestUtil::flushRunLog();
    const QString log = TestUtil::filesText(logRoot);
    // The lines are there, without what they must not keep.
    EXPECT_TRUE(log.contains(QStringLiteral("device.getUpdateInfo <Headset "))) << log.right(4000).toStdString();
    // The refusal by its code and the length of its message.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("图片上传失败: code \\d+: <text, \\d+ characters>")))) << log.right(4000).toStdString();
    // The release notes by their length only; the keys nobody reads (the refusals' addresses in every
    // form, the echoed request line) only counted.
    for (const char* shape : {"\"updateDesc\":\"<text, ", " other key"})
        EXPECT_TRUE(log.contains(QLatin1String(shape))) << shape << "\n" << log.right(4000).toStdString();
    const QStringList betaCode{QStringLiteral("x/9+7Q"), QStringLiteral("9%2B7Q"), QStringLiteral("x%2F9"), QStringLiteral("Beta+x")};
    for (const QString& secret : FakeBackend::secretsHandedOut() + betaCode + QStringList{FakeBackend::defaultToken()})
        EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
}

// Marker mode: the backend hands out markers in every value, key, message and address, and the
// link opener prints them. The account scene's pages looked at one by one, every link of the Help
// page opened, then a feedback typed with markers sent with the log and refused: neither the
// archive it uploads nor the run log holds a marker in any form.
TEST_F(SimulatorScenes, AFeedbackSentWithTheLogInMarkerModeUploadsNoMarker) {
    struct RestoreEnvironment {
        QByteArray path = qgetenv("PATH");
        ~RestoreEnvironment() {
            qputenv("PATH", path);
            qunsetenv("TARVO_FAKE_OPENER_SAYS");
            SimScenes::forgetMarkers();
        }
    } restore;
    const quint64 seed = LogMarkers::testSeed();
    const LogMarkers markers(seed);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimScenes::useMarkers(seed, backend, folder.path());
    // The run log where the feedback packs it from, with what started programs print.
    logRoot = Platform::Paths::logRoot();
    recordPrintedOutput = true;
    const auto runLog = [this] {
        TestUtil::flushRunLog();
        RunLog::flushCapturedOutput();
        return TestUtil::filesText(logRoot);
    };
    // While the run log records the test program's own output, nothing is reported: what went
    // wrong is said once the streams are back.
    QString log;
    QByteArray zip;
    const QString failed = [&]() -> QString {
        KeptStandardStreams keep;
        MainViewController& main = openScene(QStringLiteral("account"));
        for (int cell = 0; cell < MainViewController::kRowCount; ++cell) {
            click(main.cell(cell));
            TestUtil::waitForAnswers();
        }
        // Every link the Help page shows, pressed; a sheet one opens is closed again.
        click(main.cell(4));
        const qsizetype asked = backend.requests().size();
        for (QPushButton* link : main.page(4)->findChildren<QPushButton*>()) {
            if (!link->isVisible() || !link->isEnabled()) continue;
            click(link);
            TestUtil::waitForAnswers();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* sheet = qobject_cast<QDialog*>(top); sheet && sheet->isVisible() && top != window.get()) sheet->reject();
            }
            TestUtil::processEvents();
        }
        // Each document asked for is opened, and its opener's lines reach the run log.
        qsizetype opened = 0;
        for (const auto& request : backend.requests().mid(asked)) opened += request.path.startsWith(QLatin1String("/app/homePage/sys")) ? 1 : 0;
        if (opened == 0) return QStringLiteral("no document was opened");
        const qsizetype openerLines = (markers.openerLines({}).size() + 1) * opened;
        if (!TestUtil::waitUntil([&] { return runLog().count(QLatin1String("xdg-open[")) >= openerLines; }))
            return QStringLiteral("%1 opener lines expected:\n%2").arg(openerLines).arg(runLog().right(4000));
        // Typed with markers too (as a keyboard types them), and refused: the failed request's parameters reach the run log.
        FeedbackTexts texts;
        texts.name = markers.word(2).toUpper() + QLatin1Char(' ') + markers.word(3);
        texts.contact = markers.email();
        texts.content = QStringLiteral("My code is %1, card %2 %3 %4 %5, passphrase %6 %7.")
                            .arg(markers.shortNumber(), markers.longNumber().left(4), markers.longNumber().mid(4, 4),
                                 markers.longNumber().mid(8, 4), markers.longNumber().mid(12), markers.word(5), markers.word(6));
        backend.setEnvelope(kFeedbackPath, 40100, QStringLiteral("refused"));
        if (!sendFeedbackWithScreenshot(main, true, texts)) return QStringLiteral("no feedback form");
        if (!TestUtil::waitUntil([&] { return !backend.requestsTo(kFeedbackPath).isEmpty() && runLog().contains(kFeedbackPath); }))
            return QStringLiteral("no feedback sent, or its refusal not in the run log");
        const auto uploads = backend.requestsTo(QStringLiteral("/app/feedback/log/upload/single"));
        if (uploads.size() != 1 || uploads.first().parts.size() != 1) return QStringLiteral("no log uploaded");
        zip = uploads.first().parts.first().data;
        log = runLog();
        return {};
    }();
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QString zipPath = folder.filePath(QStringLiteral("logs.zip"));
    QFile zipFile(zipPath);
    ASSERT_TRUE(zipFile.open(QIODevice::WriteOnly));
    zipFile.write(zip);
    zipFile.close();
    const QString unpacked = folder.filePath(QStringLiteral("unpacked"));
    QString error;
    ASSERT_TRUE(Platform::ZipArchive::extract(zipPath, unpacked, &error)) << error.toStdString();
    const QString uploaded = TestUtil::filesText(unpacked, QStringLiteral("*"));
    ASSERT_TRUE(uploaded.contains(QLatin1String("xdg-open["))) << uploaded.right(4000).toStdString();
    const QStringList inZip = markers.leaks(uploaded);
    EXPECT_TRUE(inZip.isEmpty()) << inZip.size() << " of " << uploaded.count(QLatin1Char('\n')) << " lines of the uploaded log hold a marker (seed "
                                 << seed << "):\n"
                                 << inZip.join(QLatin1Char('\n')).toStdString();
    const QStringList inLog = markers.leaks(log);
    EXPECT_TRUE(inLog.isEmpty()) << inLog.size() << " of " << log.count(QLatin1Char('\n')) << " run-log lines hold a marker (seed " << seed
                                 << "):\n"
                                 << inLog.join(QLatin1Char('\n')).toStdString();
}

// Marker mode plants device names made of markers among the devices a scan finds and in the
// dongle's and the headset's pairing histories. The Pairing page read with both histories, a scan
// run until every device around is listed, and a planted device paired: the run log names none of
// them, written or in a trace's hexadecimal, while the maker's products keep their names.
TEST_F(SimulatorScenes, AScanAndThePairingHistoriesInMarkerModeLeaveNoDeviceNameInTheRunLog) {
    struct RestoreEnvironment {
        QByteArray path = qgetenv("PATH");
        ~RestoreEnvironment() {
            qputenv("PATH", path);
            qunsetenv("TARVO_FAKE_OPENER_SAYS");
            SimScenes::forgetMarkers();
        }
    } restore;
    const quint64 seed = LogMarkers::testSeed();
    const LogMarkers markers(seed);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimScenes::useMarkers(seed, backend, folder.path());
    logRoot = Platform::Paths::logRoot();
    const auto runLog = [this] {
        TestUtil::flushRunLog();
        return TestUtil::filesText(logRoot);
    };
    MainViewController& main = openScene(QStringLiteral("kivo480-dialon"));
    ASSERT_TRUE(pump([] { return DongleManager::shared().getConnectedDongles().size() == 1; }));
    click(main.cell(1));
    auto* page = qobject_cast<NewPairingController*>(main.page(1));
    ASSERT_NE(page, nullptr);
    auto dongle = std::dynamic_pointer_cast<Dongle480>(DongleManager::shared().getConnectedDongles().front());
    ASSERT_TRUE(dongle);
    ASSERT_TRUE(pump([&] { return page->cardFor(dongle) != nullptr && dongle->headset(); }));
    // Both histories have come: the dongle's holds the headset and every planted name, the headset's
    // every planted name.
    const QStringList planted = markers.deviceNames();
    ASSERT_TRUE(pump([&] {
        return dongle->headset() && dongle->deviceHistoryPairedList().size() == std::size_t(planted.size()) + 1 &&
               dongle->headset()->deviceHistoryPairedList().size() == std::size_t(planted.size());
    }));
    click(page->cardFor(dongle)->addAvailableDevice());
    const auto around = SimScenes::devicesAround();
    SearchView* sheet = nullptr;
    ASSERT_TRUE(pump([&] {
        sheet = shown<SearchView>();
        return sheet && sheet->devices().size() == std::size_t(around.size()) && sheet->tableView()->count() == int(around.size());
    }));
    // A planted laptop paired: its row's state changes are logged.
    std::size_t laptop = 0;
    while (laptop < sheet->devices().size() && sheet->devices()[laptop].deviceName != planted.first()) ++laptop;
    ASSERT_LT(laptop, sheet->devices().size());
    sheet->tableView()->scrollTo(sheet->tableView()->model()->index(int(laptop), 0));
    QTest::mouseClick(sheet->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->tableView()->rowRect(int(laptop)).center());
    const QString pairedLine = QStringLiteral("刷新cell的状态：%1").arg(deviceNameForLog(planted.first()));
    EXPECT_TRUE(pump([&] { return runLog().contains(pairedLine); })) << runLog().right(4000).toStdString();
    const QString log = runLog();
    // The lines are written, with the names by their length, and the maker's products by their names.
    for (const auto& [address, name] : around)
        EXPECT_TRUE(log.contains(QStringLiteral("Dongle监听到扫描结果 %1 %2").arg(address, deviceNameForLog(name)))) << name.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Dongle监听到扫描结果 5C8A3E1F0A01 Parlon3 by Tarvo")));
    EXPECT_TRUE(log.contains(QStringLiteral("- Device Name: Dialon by Tarvo\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("- Device Name: ") + deviceNameForLog(planted.last())));
    const QStringList leaked = markers.leaks(log);
    EXPECT_TRUE(leaked.isEmpty()) << leaked.size() << " of " << log.count(QLatin1Char('\n')) << " run-log lines hold a marker (seed " << seed
                                  << "):\n"
                                  << leaked.join(QLatin1Char('\n')).toStdString();
}

} // namespace
