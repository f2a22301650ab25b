/*
 * Fills in the steps its base sheet leaves open for a language pack: the reminder, the timed
 * closing and the error path.
 */
#include "Controller/Updates/AlertView/LanguageUpdateProgressAlertView.h"

#include "Extensions/StringLocalizable.h"
#include "Platform/Dispatch.h"

#include <QLabel>
#include <QPointer>

LanguageUpdateProgressAlertView::LanguageUpdateProgressAlertView(QWidget* parent)
    : UpdateProgressSheet(QStringLiteral("Changed successfully"), parent) {
    setObjectName(QStringLiteral("LanguageUpdateProgressAlertView"));
}

void LanguageUpdateProgressAlertView::resetFaces() {
    m_tipsLabel->setText(localizable(QStringLiteral("Please make sure the device is connected")));
    UpdateSheetStyle::fitHeight(m_tipsLabel, 36);
}

void LanguageUpdateProgressAlertView::enterSuccess() {
    // The sheet may be deleted within the 3 seconds, so the guarded pointer is tested first.
    Platform::Dispatch::main().afterSeconds(3.0, [self = QPointer(this)] {
        if (self) self->dismiss();
    });
}

void LanguageUpdateProgressAlertView::handleError(const QString& title, const QString& tips, bool) {
    // The flag is ignored: the sheet closes before the alert whatever it holds.
    dismiss();
    showErrorAlert(title, tips);
}
