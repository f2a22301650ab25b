/*
 * Fills the hook tables of TVOTAManager and SoftwareUpdateManager with functions that open, update
 * and close the sheets and alerts. A firmware or language update gets a new sheet each time, and
 * the last one presented is remembered so that the restarting alert can be put over it. The
 * self-update reuses a single sheet, which its hooks reach through softwareSheet(). Screens are
 * looked up when a hook runs, not when it is installed.
 */
#include "Controller/Updates/UpdateScreens.h"

#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/SoftwareUpdateProgressAlertView.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Manager/TVOTAManager.h"
#include "Platform/UrlOpener.h"
#include "Stability/Logger.h"
#include "common/ViewController/CustomAlertViewController.h"

#include <QPointer>
#include <QUrl>

namespace {

// The QPointer turns null when the sheet is deleted, and showRestartingAlert then uses the front
// window instead.
QPointer<UpdateProgressSheet>& currentProgressSheet() {
    static QPointer<UpdateProgressSheet> sheet;
    return sheet;
}

// The self-update's one sheet, made on first use (again if its window took it along).
SoftwareUpdateProgressAlertView* softwareSheet() {
    static QPointer<SoftwareUpdateProgressAlertView> sheet;
    if (!sheet) sheet = new SoftwareUpdateProgressAlertView();
    return sheet;
}

void showStandardAlert(const std::optional<QString>& title, const QString& tips, const QString& close) {
    CustomAlertViewController::Content content;
    content.title = title;
    content.tips = tips;
    content.tipsTellAnError = true;
    content.cancelBtnTitle = close;
    CustomAlertViewController::show(TAHelper::getCurrentVC(), content);
}

} // namespace

void UpdateScreens::install() {
    // Starts from a copy of the hooks already set, because the whole table is handed back below
    // and a fresh one would lose the entries not assigned here.
    TVOTAManager::UiHooks engine = TVOTAManager::shared().uiHooks();
    engine.showAlert = [](const QString& icon, const QString& title, const QString& tips, const QString& close) {
        CustomAlertViewController::Content content;
        content.iconName = icon;
        content.title = title;
        content.tips = tips;
        content.tipsTellAnError = true;
        content.cancelBtnTitle = close;
        CustomAlertViewController::show(TAHelper::getCurrentVC(), content);
    };
    // Returns the function that closes the sheet. It can be called at any time: it does nothing
    // once the sheet is deleted, or when no sheet came up.
    engine.presentProgressSheet = [](bool isLanguageUpdate, std::function<void()> cancel) -> std::function<void()> {
        // The casts give both branches of the conditional the same type.
        UpdateProgressSheet* sheet = isLanguageUpdate ? static_cast<UpdateProgressSheet*>(new LanguageUpdateProgressAlertView())
                                                      : static_cast<UpdateProgressSheet*>(new NewUpdateProgressAlertView());
        QPointer<UpdateProgressSheet> weakSheet = sheet;
        // A cancel the engine accepts (not while the device restarts) closes the sheet.
        sheet->cancelCallback = [cancel = std::move(cancel), weakSheet] {
            if (cancel) cancel();
            // The sheet is checked after cancel() has run, since that call may lead to its
            // deletion. While isUpdating() still holds, the cancel was not taken and the sheet
            // stays up.
            if (weakSheet && !TVOTAManager::shared().isUpdating()) weakSheet->dismiss();
        };
        if (!sheet->presentOn(nullptr)) {
            Logger::info(QStringLiteral("no window for the update's progress sheet"));
            sheet->deleteLater();
            return [] {};
        }
        // Stored only after the sheet has come up, so a failed presentation does not replace the
        // sheet remembered before.
        currentProgressSheet() = sheet;
        QPointer<UpdateProgressSheet> weak = sheet;
        return [weak] {
            if (weak) weak->dismiss();
        };
    };
    engine.showRestartingAlert = [](const QString& tips, const QString& ok) {
        // Over the sheet, which closes it when the update ends.
        if (UpdateProgressSheet* sheet = currentProgressSheet()) {
            sheet->showRestartingAlert(tips, ok);
            return;
        }
        UpdateProgressSheet::presentRestartingAlert(TAHelper::getCurrentVC(), tips, ok);
    };
    TVOTAManager::shared().setUiHooks(engine);

    SoftwareUpdateManager::UiHooks self;
    self.showAlert = [](const std::optional<QString>& title, const QString& tips) {
        showStandardAlert(title, tips, localizable(QStringLiteral("Close")));
    };
    self.presentProgressSheet = [](std::function<void()> cancel) {
        SoftwareUpdateProgressAlertView* sheet = softwareSheet();
        // Replaced on each call, even when the sheet is already up, so its button runs the cancel
        // of the current update.
        sheet->cancelCallback = std::move(cancel);
        // A sheet already up counts as success and is not presented again, which would run
        // sheetWillAppear a second time.
        return sheet->isPresented() || sheet->presentOn(nullptr);
    };
    // Asking makes the sheet when there is none yet; a new one has not been shown, so the answer
    // is false.
    self.isProgressSheetShown = [] { return softwareSheet()->isPresented(); };
    self.updateTips = [](const QString& tips, float percent) { softwareSheet()->updateTips(tips, percent); };
    self.dismissProgressSheet = [] { softwareSheet()->dismissQuietly(); };
    // False tells the caller that the question was not shown; `install` is then dropped without
    // being run.
    self.showSuccessState = [](std::function<void()> install) {
        SoftwareUpdateProgressAlertView* sheet = softwareSheet();
        // The user must see the question: without a window nothing is installed.
        if (!sheet->isPresented() && !sheet->presentOn(nullptr)) return false;
        sheet->showSuccessState(std::move(install));
        return true;
    };
    SoftwareUpdateManager::shared().setUiHooks(self);
    // fromLocalFile takes a plain path, so a space or # in it needs no escaping beforehand.
    SoftwareUpdateManager::shared().setInstallerOpener(
        [](const QString& path) { return Platform::UrlOpener::openWithDesktop(QUrl::fromLocalFile(path)); });
}
