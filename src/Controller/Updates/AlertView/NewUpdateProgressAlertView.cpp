/*
 * Switches an update sheet between its running, failed and succeeded faces by showing and hiding
 * widgets placed over the same area. The hooks inherited from the base sheet set texts and call
 * makeItError, which decides what is visible from its argument and the base's isSucceeded. No
 * separate error flag is kept: the hidden state of the error label is the record. An error shown
 * in place stays until leaveError or resetFaces turns it off.
 */
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"

#include "AppStyle/NSColor.h"
#include "Components/ActivityIndicator.h"
#include "Components/PairingBlankView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/ViewAccessibility.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

namespace {
// A widget holds one graphics effect and owns it, so the opacity effect is made on first use and
// then reused; an effect of another kind would be replaced.
void setAlpha(QWidget* widget, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}
}

NewUpdateProgressAlertView::NewUpdateProgressAlertView(QWidget* parent)
    : UpdateProgressSheet(QStringLiteral("Update completed"), parent), m_errorImageView(new QLabel(this)),
      m_errorMsgLabel(new QLabel(this)), m_errorIndicator(new ActivityIndicator(this)), m_errorUnderlineLabel(new QLabel(this)),
      m_leftOperationButton(new QPushButton(this)) {
    setObjectName(QStringLiteral("NewUpdateProgressAlertView"));
    m_errorImageView->setPixmap(ImageAssets::image(QStringLiteral("update_exclamation"), QSize(18, 18)));
    m_errorImageView->setGeometry(16, 18, 18, 18);
    UpdateSheetStyle::label(m_errorMsgLabel, 12, NSColor::_F1F1F1());
    m_errorMsgLabel->setWordWrap(true);
    m_errorMsgLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorMsgLabel->setGeometry(40, 16, 264, kErrorHeight);
    m_errorIndicator->setGeometry(288, 16, 16, 16);
    LocalizedKey::setAccessibleNameLocalizedKey(m_errorIndicator, QStringLiteral("Currently Updating"));
    m_errorUnderlineLabel->setText(QStringLiteral("<u>") + localizable(QStringLiteral("Learn more")).toHtmlEscaped() + QStringLiteral("</u>"));
    UpdateSheetStyle::label(m_errorUnderlineLabel, 11, NSColor::_BABABA());
    m_errorUnderlineLabel->setGeometry(16, 122, 120, 20);
    UpdateSheetStyle::filledButton(m_leftOperationButton, NSColor::_4A4A4A());
    m_leftOperationButton->setText(localizable(QStringLiteral("Confirm")));
    m_leftOperationButton->setGeometry(320 - 16 - 96 - 8 - 96, 160 - 16 - 28, 96, 28);
    // Ends at 280, 8 short of the spinner at 288.
    m_tipsLabel->setGeometry(16, 16, 264, kTipsHeight);
    // Called last, as it changes widgets set up above.
    makeItError(false);
}

// isHidden reads the label's own flag, so the answer holds even while the sheet is not on screen,
// where isVisible would be false.
bool NewUpdateProgressAlertView::isShowingError() const { return !m_errorMsgLabel->isHidden(); }

void NewUpdateProgressAlertView::resetFaces() {
    m_tipsLabel->setText(localizable(QStringLiteral("Preparing for update...")) + QLatin1Char('\n') +
                         localizable(QStringLiteral("Please make sure the device is connected")));
    UpdateSheetStyle::fitHeight(m_tipsLabel, kTipsHeight);
    m_leftOperationButton->hide();
    // enterSuccess hides the spinner and makeItError starts it without showing it, so it is shown
    // here first.
    m_errorIndicator->show();
    makeItError(false);
}

void NewUpdateProgressAlertView::makeItError(bool error) {
    m_tipsLabel->setVisible(!error && !isSucceeded());
    m_errorImageView->setVisible(error);
    m_errorMsgLabel->setVisible(error);
    m_errorUnderlineLabel->hide();
    // The percentage is dimmed rather than hidden, so the point the update reached can still be
    // made out.
    setAlpha(m_progressLabel, error ? 0.2 : 1.0);
    // After success the spinner is not started again and the tips stay hidden, even when an error
    // is being cleared.
    if (error) m_errorIndicator->stopAnimation();
    else if (!isSucceeded()) m_errorIndicator->startAnimation();
}

void NewUpdateProgressAlertView::showProgressTips(const QString& tips) {
    m_tipsLabel->setText(tips);
    UpdateSheetStyle::fitHeight(m_tipsLabel, kTipsHeight);
}

void NewUpdateProgressAlertView::enterSuccess() {
    m_errorIndicator->stopAnimation();
    m_errorIndicator->hide();
    m_leftOperationButton->hide();
}

void NewUpdateProgressAlertView::handleError(const QString& title, const QString& tips, bool dismissRequested) {
    if (dismissRequested) {
        dismiss();
        showErrorAlert(title, tips);
        return;
    }
    // Read as every error is: an alert named by its text, spoken as it shows.
    ViewAccessibility::showAlertText(m_errorMsgLabel, tips, true);
    UpdateSheetStyle::fitHeight(m_errorMsgLabel, kErrorHeight);
    makeItError(true);
}
