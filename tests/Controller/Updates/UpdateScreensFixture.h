/*
 * Gives the update tests a window with real screens in it, over scripted devices and backend
 * answers. A test first sets what the backend offers, then builds the page with `makePage`, waits
 * with `pump` until a row shows the offer, and clicks on through the sheets, which are looked up
 * as visible descendants of the window. The update engine and the self-update manager are shared
 * objects that outlive a test, so SetUp and TearDown both put state back.
 */
#pragma once
#include "Manager/TVOTAManagerFixture.h"

#include "Components/PairingBlankView.h"
#include "Components/StateButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Components/ProgressView.h"
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/SoftwareUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdateScreens.h"
#include "Controller/Updates/UpdateStartFlow.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Manager/SoftwareUpdateManager.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/TestAccess.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTextBrowser>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// The update screens in a test window of their own, on the simulated hardware and the fake backend,
// with the engine's and the self-update's screens installed and the installer opener recorded.
class UpdateScreensTest : public TVOTAManagerFixture {
protected:
    void SetUp() override {
        TVOTAManagerFixture::SetUp();
        // The manager is shared, so what an earlier test left in it is cleared before the screens
        // and the opener are installed.
        TestAccess::reset(SoftwareUpdateManager::shared());
        UpdateScreens::install();
        // Records the path and reports success, so no installer is launched. The lambda captures
        // this fixture and must not be called after the test has ended.
        SoftwareUpdateManager::shared().setInstallerOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        window = new QWidget;
        window->setWindowTitle(QStringLiteral("Tarvo Studio"));
        window->resize(760, 600);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QWidget(window);
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The window has to be up before a test clicks: a row's button counts as visible only
        // while its window is shown, and `click` insists on that.
        window->show();
        window->activateWindow();
    }
    void TearDown() override {
        // Sheets still open after a failed test are hidden first, so that no modal dialog is up
        // while its window is being deleted.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->hide();
        }
        // Takes `content`, the page and the sheets parented to the window with it; `page` must not
        // be used after this.
        delete window;
        TestUtil::processEvents();
        // A static value that a test may shorten, as the dongle table does with 5; without this
        // the next test would inherit it.
        UpdateStartFlow::checkTimeout = 10.0;
        // The engine lives on, so its hooks into the screens are emptied once the window is gone.
        TVOTAManager::shared().setUiHooks({});
        TestAccess::reset(SoftwareUpdateManager::shared());
        TVOTAManagerFixture::TearDown();
    }

    // Call this after the offers are set and before `cell`, which reads `page` unchecked. The page
    // belongs to `content` and goes with the window.
    UpdatesController* makePage() {
        page = new UpdatesController(content);
        content->layout()->addWidget(page);
        page->show();
        return page;
    }

    // Moves the fake clock in small steps while real-time work (HTTP) gets its turn, until `done`.
    bool pump(const std::function<bool()>& done, double limitSeconds = 10) {
        // Each step's seconds go to `advance`, which lets timers and simulated devices act between
        // two looks at `done`. The result tells a condition met from a limit run out, so tests
        // usually assert it.
        return TestUtil::pumpUntil([this](double s) { advance(s); }, done, limitSeconds);
    }

    // The search goes through the window's whole tree and skips hidden sheets, because a closed
    // one may still exist: the beta popup, for one, waits hidden behind its release notes. A sheet
    // not parented under the window is not found.
    template <class T>
    T* shown() const {
        for (T* sheet : window->findChildren<T*>()) {
            if (sheet->isVisible()) return sheet;
        }
        return nullptr;
    }
    CustomAlertViewController* alert() const { return shown<CustomAlertViewController>(); }
    // Empty both when no alert is up and when the alert has no text; use `alert()` to tell them
    // apart.
    QString alertTips() const { return alert() ? alert()->tipsLabel()->text() : QString(); }

    // Rows appear as devices and answers arrive, so an index past the end gives null and a `pump`
    // condition can simply ask again.
    UpdatesDeviceCell* cell(int index) const {
        const auto cells = page->cells();
        return index < int(cells.size()) ? cells[index] : nullptr;
    }
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next line.
    // The visibility check stops a test from pressing a button that a user could not reach.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        TestUtil::processEvents();
    }

    // The window with every sheet and popup on it, as the user sees it.
    void screenshot(const QString& name) {
        TestUtil::processEvents();
        // Grabbing a window leaves out its dialogs, which are windows of their own, so they are
        // painted on one by one below.
        QPixmap shot = window->grab();
        QPainter p(&shot);
        for (QDialog* d : window->findChildren<QDialog*>()) {
            if (!d->isVisible()) continue;
            // A translucent black over the picture so far, before each dialog, so with two sheets
            // up the lower one is darkened as well.
            p.fillRect(shot.rect(), QColor(0, 0, 0, 90));
            const QPoint at = window->mapFromGlobal(d->mapToGlobal(QPoint(0, 0)));
            // A dialog whose corner lies outside the window, as may happen where the window system
            // places it freely, is drawn centred and at the top instead. A 392 wide popup on the
            // 760 wide window then starts at x = (760 - 392) / 2 = 184.
            p.drawPixmap(at.x() < 0 || at.x() > window->width() ? (window->width() - d->width()) / 2 : at.x(),
                         at.y() < 0 || at.y() > window->height() ? 0 : at.y(), d->grab());
        }
        // The painter has to let go of the pixmap before it is saved.
        p.end();
        const QString dir = QStringLiteral(TARVO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Backend answers for the device rows.
    void offerFirmware(std::optional<bool> currentLatest, const QString& url, const QString& versionName = QStringLiteral("X_2.0.1")) {
        // The part of `versionName` up to the underscore is not shown to the user: the beta test
        // sends "X_2.1.0-beta" and reads "2.1.0-beta" on the sheet.
        QJsonObject info{{QStringLiteral("versionName"), versionName},
                         {QStringLiteral("url"), url},
                         {QStringLiteral("updateDesc"), QStringLiteral("- Clearer voice in noisy rooms\n- Longer battery life\n- Fixes for the busylight")},
                         {QStringLiteral("remark"), QStringLiteral("notes")}};
        // With no value the key is left out altogether, which is a different answer from false.
        // False offers the version as an update; true says the device already has the latest.
        if (currentLatest) info.insert(QStringLiteral("currentLatest"), *currentLatest);
        // The answer is set for the path alone, with no device in it, so rows of different devices
        // asking there get the same offer.
        backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, QStringLiteral("success"), info);
    }
    // A Kivo480 offered firmware on the page, its row's "Update now" pressed: the release notes
    // shown (none when they did not come); `dongle` receives the dongle.
    UpdateReleaseNotesAlert* openDongleReleaseNotes(const QString& serialNumber, std::shared_ptr<Dongle>* dongle = nullptr) {
        // The order is fixed: the device is up and the offer set before the page is built, and the
        // button is pressed only when the row shows the update. `dongle` is filled before the
        // first early return, so after a failure the caller can see whether the device came up at
        // all.
        auto plugged = bringUpDfuDongle(serialNumber);
        if (dongle) *dongle = plugged;
        if (!plugged) return nullptr;
        offerFirmware(false, packageUrl());
        makePage();
        if (!pump([this] { return cell(0) && cell(0)->look() == UpdatesDeviceCell::Look::updateAvailable; })) return nullptr;
        click(cell(0)->updateBtn());
        return shown<UpdateReleaseNotesAlert>();
    }
    void offerApplication(const QString& versionName, const QString& url, qint64 fileLength) {
        // `fileLength` is in bytes and belongs to the file behind `url`: the test that really
        // downloads passes the exact size of the package it serves.
        backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"),
                            QJsonObject{{QStringLiteral("fileLength"), fileLength}, {QStringLiteral("name"), QStringLiteral("Tarvo Studio")},
                                        {QStringLiteral("os"), 1}, {QStringLiteral("remark"), QStringLiteral("Faster start")},
                                        {QStringLiteral("url"), url}, {QStringLiteral("version"), 200},
                                        {QStringLiteral("versionName"), versionName},
                                        {QStringLiteral("updateDesc"), QStringLiteral("Faster start and a new look.")}});
    }
    void offerBeta(bool exists) {
        // The result here is a bare boolean, not an object as in the other two offers.
        backend.setEnvelope(QStringLiteral("/app/firmware/beta/exist"), 0, QStringLiteral("success"), QJsonValue(exists));
    }

    QWidget* window = nullptr;
    QWidget* content = nullptr;
    // Null until `makePage` has run.
    UpdatesController* page = nullptr;
    // Paths handed to the installer opener, in order; empty as long as nothing was to be
    // installed.
    QStringList opened;
};
