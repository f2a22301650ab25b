/*
 * Shows a download's progress, then a count-down whose end closes the sheet and runs what the
 * caller asked for. sheetWillAppear gives each presentation a new number, and queued progress and
 * resets carry the number they were made under, so leftovers of an earlier showing are dropped.
 * updateTips feeds the labels until showSuccessState sets m_isSuccess and starts the one-second
 * ticks. The button and the last tick both end in dismiss, where m_isSuccess picks the success or
 * the cancel callback; dismissQuietly closes without either.
 */
#include "Controller/Updates/AlertView/SoftwareUpdateProgressAlertView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/PairingBlankView.h"
#include "Components/ProgressView.h"
#include "Extensions/StringLocalizable.h"
#include "Platform/Dispatch.h"
#include "common/View/SheetKeys.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/Typography.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {
// The button's width and its title's padding on either side (UpdateSheetStyle::filledButton).
constexpr int kButtonWidth = 130;
constexpr int kButtonPadding = 8;
} // namespace

SoftwareUpdateProgressAlertView::SoftwareUpdateProgressAlertView(QWidget* parent)
    : UpdateSheet(parent), m_titleLabel(new QLabel(this)), m_tipsLabel(new QLabel(this)), m_progressLabel(new QLabel(this)),
      m_progress(new ProgressView(this)), m_errorIndicator(new ActivityIndicator(this)), m_confirmBtn(new QPushButton(this)),
      m_succeedView(UpdateSheetStyle::makeSucceedView(localizable(QStringLiteral("Download complete")), this)) {
    setObjectName(QStringLiteral("SoftwareUpdateProgressAlertView"));
    setFixedSize(320, 160);
    UpdateSheetStyle::label(m_titleLabel, 11, NSColor::_F1F1F1(), true);
    UpdateSheetStyle::label(m_tipsLabel, 12, NSColor::_BABABA());
    UpdateSheetStyle::label(m_progressLabel, 11, NSColor::_BABABA());
    m_progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progress->setProgressColor(NSColor::_FF7A3D());
    m_progress->setBackgroundColor(NSColor::_4A4A4A());
    UpdateSheetStyle::filledButton(m_confirmBtn, NSColor::_4A4A4A());
    m_confirmBtn->setText(QStringLiteral("Cancel"));
    connect(m_confirmBtn, &QPushButton::clicked, this, &SoftwareUpdateProgressAlertView::confirmAction);
    // Its one button (Cancel while downloading, then the closing one) answers Return and Escape.
    m_confirmBtn->setDefault(true);
    SheetKeys::setCancelButton(m_confirmBtn);
    m_titleLabel->setGeometry(16, 16, 240, 18);
    m_errorIndicator->setGeometry(288, 16, 16, 16);
    LocalizedKey::setAccessibleNameLocalizedKey(m_errorIndicator, QStringLiteral("Currently Updating"));
    m_tipsLabel->setGeometry(16, 48, 288, 18);
    m_progress->setGeometry(16, 90, 230, 6);
    m_progressLabel->setGeometry(250, 83, 54, 20);
    m_confirmBtn->setGeometry(320 - 16 - kButtonWidth, 160 - 16 - 28, kButtonWidth, 28);
    m_errorIndicator->startAnimation();
}

SoftwareUpdateProgressAlertView::~SoftwareUpdateProgressAlertView() { stopTimer(); }

void SoftwareUpdateProgressAlertView::sheetWillAppear() {
    ++m_presentation;
    m_titleLabel->setText(localizable(QStringLiteral("Software Update")));
    m_succeedView->hide();
    m_progress->show();
    m_progressLabel->show();
    m_tipsLabel->show();
    setButtonTitle(localizable(QStringLiteral("Cancel")));
    // Must be cleared for a sheet shown again: while it is true, updateTips drops its reports and
    // dismiss runs the success callback.
    m_isSuccess = false;
    // A new download starts from nothing.
    m_tipsLabel->clear();
    m_progressLabel->setText(withSign(QStringLiteral("0.0"), QLatin1Char('%')));
    m_progress->setProgress(0);
}

void SoftwareUpdateProgressAlertView::setCountdownTitle(const QString& title, int seconds) {
    // Comes first because setButtonTitle clears the accessible name and description that are set
    // below.
    setButtonTitle(title + QStringLiteral("(%1s)").arg(seconds));
    // The count-down after the title says nothing of what the button does: the button is read by
    // its title, the seconds left as its description.
    m_confirmBtn->setAccessibleName(title);
    m_confirmBtn->setAccessibleDescription(QStringLiteral("%1s").arg(seconds));
}

void SoftwareUpdateProgressAlertView::setButtonTitle(const QString& title) {
    // An empty name lets the button be read by its text again, dropping what a count-down left.
    m_confirmBtn->setAccessibleName(QString());
    m_confirmBtn->setAccessibleDescription(QString());
    m_confirmBtn->setText(title);
    // 130 wide at the sheet's right edge; a longer title ("Install Now" with its countdown in the
    // longer languages) widens it to the left, so the whole title shows.
    const int width = std::max(kButtonWidth, m_confirmBtn->fontMetrics().horizontalAdvance(title) + 2 * kButtonPadding + 4);
    // The right edge stays at 304: a title 150 wide gives 150 + 16 + 4 = 170 and x = 134, a short
    // one gives 130 and x = 174.
    m_confirmBtn->setGeometry(320 - 16 - width, 160 - 16 - 28, width, 28);
}

void SoftwareUpdateProgressAlertView::updateTips(const QString& text, float percent) {
    // A NaN would pass through clamp, so non-finite values become 0 instead; 120 becomes 100 and
    // -5 becomes 0.
    const double clamped = std::isfinite(percent) ? std::clamp(static_cast<double>(percent), 0.0, 100.0) : 0.0;
    Platform::Dispatch::main().async([self = QPointer(this), text, clamped, presentation = m_presentation] {
        // A queued report may run after the sheet is gone, shown anew or finished; a late one must
        // not overwrite the newer state.
        if (!self || self->m_presentation != presentation || self->m_isSuccess) return;
        self->m_tipsLabel->setText(text);
        self->m_progressLabel->setText(QString::asprintf("%.1f%%", clamped));
        self->m_progress->setProgress(clamped / 100.0);
    });
}

void SoftwareUpdateProgressAlertView::showSuccessState(std::function<void()> completion) {
    successCallback = std::move(completion);
    m_isSuccess = true;
    m_succeedView->show();
    m_progress->hide();
    m_progressLabel->hide();
    m_tipsLabel->hide();
    m_errorIndicator->stopAnimation();
    m_errorIndicator->hide();
    m_countdown = 3;
    setCountdownTitle(localizable(QStringLiteral("Install Now")), m_countdown);
    // A second call restarts the count-down instead of leaving two timers ticking.
    stopTimer();
    m_timer = Platform::Dispatch::main().after(std::chrono::seconds(1), [self = QPointer(this)] {
        if (self) self->tick();
    });
}

void SoftwareUpdateProgressAlertView::tick() {
    // This timer has fired, so its id is forgotten and stopTimer will not cancel a spent one.
    m_timer.reset();
    --m_countdown;
    // Starting from 3, the ticks show 2, 1 and 0; the fourth reaches -1 and closes the sheet,
    // about 4 seconds after success.
    if (m_countdown <= -1) {
        dismiss();
        return;
    }
    setCountdownTitle(localizable(QStringLiteral("Install Now")), m_countdown);
    m_timer = Platform::Dispatch::main().after(std::chrono::seconds(1), [self = QPointer(this)] {
        if (self) self->tick();
    });
}

void SoftwareUpdateProgressAlertView::stopTimer() {
    // The id is forgotten after the cancel, so stopping again does nothing; confirmAction and
    // dismiss can both call this.
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
}

void SoftwareUpdateProgressAlertView::confirmAction() {
    stopTimer();
    dismiss();
}

void SoftwareUpdateProgressAlertView::dismissQuietly() {
    stopTimer();
    // Calls the base directly, as this class's own dismiss would run a callback.
    UpdateSheet::dismiss();
}

void SoftwareUpdateProgressAlertView::dismiss() {
    stopTimer();
    // The reset belongs to this presentation only: a newer one keeps its progress.
    Platform::Dispatch::main().after(std::chrono::milliseconds(500), [self = QPointer(this), presentation = m_presentation] {
        // The last progress stays for half a second after closing; a sheet shown again by then is
        // left alone.
        if (!self || self->m_presentation != presentation || self->isPresented()) return;
        self->m_tipsLabel->clear();
        self->m_progressLabel->setText(withSign(QStringLiteral("0.0"), QLatin1Char('%')));
        self->m_progress->setProgress(0);
    });
    UpdateSheet::dismiss();
    // Taken as a copy, so the function stays alive even if the callback replaces it or deletes the
    // sheet. It runs last, with nothing of the sheet touched afterwards.
    auto callback = m_isSuccess ? successCallback : cancelCallback;
    if (callback) callback();
}
