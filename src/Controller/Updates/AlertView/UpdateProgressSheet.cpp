/*
 * Shows a running device update, driven by three notifications: progress, done and error. The
 * sheet listens from its appearance to its disappearance, and each appearance starts again from
 * the updating face. Success is not stored in a flag: the success line being shown is the state
 * that the other methods read through isSucceeded. The one button asks before cancelling while the
 * update runs and closes the sheet once it has succeeded. The window's focus is recorded when the
 * sheet is up and given back after it has gone.
 */
#include "Controller/Updates/AlertView/UpdateProgressSheet.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSFont.h"
#include "Components/PairingBlankView.h"
#include "Components/ProgressView.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TabOrder.h"
#include "Extensions/TAHelper.h"
#include "Manager/TVOTAManager.h"
#include "Platform/Dispatch.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/View/MaskView.h"
#include "common/View/SheetKeys.h"
#include "common/ViewController/WindowSheet.h"
#include "Extensions/Typography.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

UpdateProgressSheet::UpdateProgressSheet(const QString& successText, QWidget* parent)
    : UpdateSheet(parent), m_tipsLabel(new QLabel(this)), m_progressLabel(new QLabel(this)), m_progress(new ProgressView(this)),
      m_confirmBtn(new QPushButton(this)), m_successText(successText) {
    // Closing deletes the sheet, so the queued progress block and the cancel question's callback
    // hold it through a QPointer and check it first.
    setAttribute(Qt::WA_DeleteOnClose);
    UpdateSheetStyle::label(m_tipsLabel, 12, NSColor::_F1F1F1());
    m_tipsLabel->setWordWrap(true);
    m_tipsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UpdateSheetStyle::label(m_progressLabel, 11, NSColor::_BABABA());
    m_progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progress->setProgressColor(NSColor::_FF7A3D());
    m_progress->setBackgroundColor(NSColor::_4A4A4A());
    UpdateSheetStyle::filledButton(m_confirmBtn, NSColor::_4A4A4A());
    m_confirmBtn->setText(localizable(QStringLiteral("Cancel")));
    connect(m_confirmBtn, &QPushButton::clicked, this, &UpdateProgressSheet::cancelUpdateAction);
    // Its one button (Cancel while updating, then the closing one) answers Return and Escape.
    m_confirmBtn->setDefault(true);
    SheetKeys::setCancelButton(m_confirmBtn);
    setFixedSize(320, 160);
    m_tipsLabel->setGeometry(16, 16, 252, 36);
    m_progress->setGeometry(16, 90, 230, 6);
    m_progressLabel->setGeometry(250, 83, 54, 20);
    // Right and bottom margins of 16: x is 208 and y is 116. The percentage above ends at 250 + 54
    // = 304, the same right edge.
    m_confirmBtn->setGeometry(320 - 16 - 96, 160 - 16 - 28, 96, 28);
}

// Tests isHidden, not isVisible, so the answer stays true when the sheet itself is off screen, as
// it may be when sheetDidDisappear asks.
bool UpdateProgressSheet::isSucceeded() const { return m_succeedView && !m_succeedView->isHidden(); }

void UpdateProgressSheet::sheetWillAppear() {
    // A fresh success line on every appearance, hidden until the update succeeds.
    delete m_succeedView;
    // The new line makes isSucceeded false again, which the button and the progress handler depend
    // on.
    m_succeedView = UpdateSheetStyle::makeSucceedView(localizable(m_successText), this);
    m_confirmBtn->setText(localizable(QStringLiteral("Cancel")));
    m_tipsLabel->show();
    m_progressLabel->show();
    m_progress->show();
    resetFaces();
    startListening();
}

void UpdateProgressSheet::sheetDidAppear() { rememberKeyboardReturn(); }

void UpdateProgressSheet::sheetDidDisappear() {
    stopListening();
    closeCancelQuestion();
    // The window takes the keyboard back as the sheet goes: the move is made from the event loop.
    m_keyboardReturn.done = isSucceeded();
    // The record is moved into the block and the member left empty; the block doesn't refer to the
    // sheet, which may be deleted by the time it runs.
    Platform::Dispatch::main().async([back = std::exchange(m_keyboardReturn, {})] { giveKeyboardBack(back); });
}

// Records where focus should go back to, nearest first. If the focused control lies in a MaskView,
// the control that mask returns focus to is added next, and so on outwards: a button in a popup
// opened from a tile gives the button, then the tile. The limit of 8 also ends a chain that loops.
void UpdateProgressSheet::rememberKeyboardReturn() {
    m_keyboardReturn = {};
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window) return;
    m_keyboardReturn.window = window;
    m_keyboardReturn.byKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
    QWidget* at = window->focusWidget();
    QWidget* last = nullptr;
    while (at && m_keyboardReturn.controls.size() < 8) {
        m_keyboardReturn.controls.emplace_back(at);
        last = at;
        MaskView* mask = nullptr;
        for (QWidget* up = at->parentWidget(); up && !mask; up = up->parentWidget()) mask = qobject_cast<MaskView*>(up);
        at = mask ? mask->returnsFocusTo() : nullptr;
    }
    // For the outermost control, each ancestor below the window is kept, smallest first, with the
    // control's place among its tab stops. The place is -1 if the control is not one of them.
    for (QWidget* up = last ? last->parentWidget() : nullptr; up && up != window; up = up->parentWidget()) {
        m_keyboardReturn.holders.emplace_back(up, TabOrder::inReadingOrder(TabOrder::stopsIn(up, true)).indexOf(last));
    }
}

void UpdateProgressSheet::giveKeyboardBack(const KeyboardReturn& back) {
    QWidget* window = back.window;
    if (!window) return;
    // A recorded control may have been deleted, moved to another window, hidden or disabled while
    // the sheet was up; any of these rules it out.
    const auto takes = [window](QWidget* w) {
        return w && w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* target = nullptr;
    for (const QPointer<QWidget>& control : back.controls) {
        if (takes(control)) {
            target = control;
            break;
        }
    }
    // Every one of them is gone: the control now standing where the last one stood in the
    // smallest holder of it that is still there (a device's new tile, else its neighbour's).
    for (const auto& [holder, index] : back.holders) {
        if (target || !holder || !holder->isVisible()) continue;
        const QList<QWidget*> stops = TabOrder::inReadingOrder(TabOrder::stopsIn(holder, true));
        if (stops.isEmpty()) continue;
        // The clamp covers a holder that has lost stops: place 3 among three remaining stops gives
        // the last one, at 2, and -1 gives the first.
        target = stops.at(std::clamp<qsizetype>(index, 0, stops.size() - 1));
    }
    // Only after a success: a target that would start something on Return is exchanged for a
    // nearby landing, or kept if there is none.
    if (back.done && target && !TabOrder::startsNothing(target)) {
        if (QWidget* near = TabOrder::landingFor(target)) target = near;
    }
    if (!target || target == window->focusWidget()) return;
    target->setFocus(back.byKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason);
}

QWidget* UpdateProgressSheet::cancelQuestion() const { return m_cancelQuestion; }

QWidget* UpdateProgressSheet::restartingAlert() const { return m_restartingAlert; }

void UpdateProgressSheet::closeCancelQuestion() {
    for (QPointer<QDialog>* open : {&m_cancelQuestion, &m_restartingAlert}) {
        // The member is cleared before done runs, so code triggered by the closing no longer finds
        // this alert as open.
        QPointer<QDialog> alert = *open;
        *open = nullptr;
        if (alert) alert->done(QDialog::Rejected);
    }
}

QDialog* UpdateProgressSheet::presentRestartingAlert(QWidget* over, const QString& tips, const QString& ok) {
    CustomAlertViewController::Content content;
    content.iconName = std::nullopt;
    content.title = std::nullopt;
    content.tips = tips;
    content.cancelBtnTitle = std::nullopt;
    content.conformBtnTitle = ok;
    return CustomAlertViewController::show(over, content);
}

void UpdateProgressSheet::showRestartingAlert(const QString& tips, const QString& ok) {
    // A second refusal replaces the first: the user answers one.
    if (QPointer<QDialog> earlier = m_restartingAlert) earlier->done(QDialog::Rejected);
    m_restartingAlert = presentRestartingAlert(this, tips, ok);
}

void UpdateProgressSheet::startListening() {
    // Drops earlier registrations first; otherwise a second appearance could handle each
    // notification twice.
    stopListening();
    auto& center = Platform::NotificationCenter::defaultCenter();
    m_tokens.push_back(center.addObserver(QString::fromLatin1(kUpdateDone), this,
                                          [this](const Platform::Notification&) { updateDone(); },
                                          Platform::NotificationCenter::Queue::Main));
    m_tokens.push_back(center.addObserver(QString::fromLatin1(kUpdateError), this,
                                          [this](const Platform::Notification& n) { updateError(n.userInfo); },
                                          Platform::NotificationCenter::Queue::Main));
    m_tokens.push_back(center.addObserver(QString::fromLatin1(kUpdateProgressTips), this,
                                          [this](const Platform::Notification& n) { updateProgressTips(n.userInfo); },
                                          Platform::NotificationCenter::Queue::Main));
}

void UpdateProgressSheet::stopListening() {
    for (auto token : m_tokens) Platform::NotificationCenter::defaultCenter().removeObserver(token);
    m_tokens.clear();
}

namespace {
// The whole text as one C-locale number: no leading blank, nothing after it, finite.
std::optional<double> parseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // strtod would skip a leading blank by itself, so it is refused here.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    // "42%" fails because parsing stops before the sign; "nan", "inf" and "1e999" are consumed
    // whole but are not finite.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}
} // namespace

// "42.5" gives 0.425, "150" gives 1, and text that is not a number gives 0.
double UpdateProgressSheet::progressFraction(const QString& text) {
    const auto value = parseNumber(text);
    return value ? std::clamp(*value, 0.0, 100.0) / 100.0 : 0.0;
}

// Only a number out of range is rewritten: "150" becomes "100.0" and "-3" becomes "0.0" before the
// sign is added. "42.5" keeps its own digits, and text that is not a number is shown as it came.
QString UpdateProgressSheet::progressText(const QString& text) {
    const auto value = parseNumber(text);
    if (value && (*value < 0 || *value > 100)) return withSign(QString::number(std::clamp(*value, 0.0, 100.0), 'f', 1), QLatin1Char('%'));
    return withSign(text, QLatin1Char('%'));
}

void UpdateProgressSheet::updateProgressTips(const QVariantMap& userInfo) {
    leaveError();
    const QVariant tips = userInfo.value(QStringLiteral("tips"));
    const QVariant progress = userInfo.value(QStringLiteral("progress"));
    // Both values must be strings. A report with a missing or numeric value changes neither text
    // nor bar, though it has already left the error state.
    if (tips.typeId() != QMetaType::QString || progress.typeId() != QMetaType::QString) return;
    // Only the newest report is drawn: if three arrive before the main queue turns, the blocks for
    // the first two find a higher number and return.
    const quint64 generation = ++m_progressGeneration;
    Platform::Dispatch::main().async([self = QPointer(this), generation, tips = tips.toString(), progress = progress.toString()] {
        if (!self || self->m_progressGeneration != generation || self->isSucceeded()) return;
        self->showProgressTips(tips);
        self->m_progressLabel->setText(progressText(progress));
        self->m_progress->setProgress(progressFraction(progress));
    });
}

void UpdateProgressSheet::updateDone() {
    // Its "OK" now ends the sheet by what it did: the keyboard lands where Return starts nothing.
    WindowSheet::markWorkDone(this);
    // Makes progress still waiting in the queue outdated, so it can't write over the finished
    // face.
    ++m_progressGeneration;
    // The update is over: a cancel question, or the refusal of one, still open has nothing left to
    // cancel or to refuse.
    closeCancelQuestion();
    leaveError();
    // From here on isSucceeded is true, so a press of the button closes the sheet instead of
    // asking.
    if (m_succeedView) m_succeedView->show();
    m_tipsLabel->hide();
    m_progressLabel->hide();
    m_progress->hide();
    m_confirmBtn->setText(localizable(QStringLiteral("OK")));
    enterSuccess();
}

void UpdateProgressSheet::updateError(const QVariantMap& userInfo) {
    const QVariant title = userInfo.value(QStringLiteral("title"));
    const QVariant tips = userInfo.value(QStringLiteral("tips"));
    // Only the type counts: any string, even an empty one, sets the flag, and a missing value or
    // another type leaves it off.
    const QVariant dismissValue = userInfo.value(QStringLiteral("dismiss"));
    handleError(title.typeId() == QMetaType::QString ? title.toString() : localizable(QStringLiteral("Update failed")),
                tips.typeId() == QMetaType::QString ? tips.toString() : localizable(QStringLiteral("Please try again")),
                dismissValue.typeId() == QMetaType::QString);
}

void UpdateProgressSheet::showErrorAlert(const QString& title, const QString& tips) {
    CustomAlertViewController::Content content;
    content.title = title;
    content.tips = tips;
    content.tipsTellAnError = true;
    // Shown over the current controller, not over this sheet, and not remembered, so
    // closeCancelQuestion doesn't close it.
    CustomAlertViewController::show(TAHelper::getCurrentVC(), content);
}

void UpdateProgressSheet::cancelUpdateAction() {
    if (isSucceeded()) {
        dismiss();
        return;
    }
    CustomAlertViewController::Content content;
    content.iconName = std::nullopt;
    content.title = localizable(QStringLiteral("The update is about to finish. Do you want to cancel it now?"));
    content.tips = std::nullopt;
    content.cancelBtnTitle = localizable(QStringLiteral("Cancel"));
    content.conformBtnTitle = localizable(QStringLiteral("Confirm"));
    // A cancelled update cannot be taken back: the question opens on Cancel, the answer that keeps
    // the update running, so Return pressed twice on the sheet never stops it.
    content.destructive = true;
    content.conformBtnCallback = [self = QPointer(this)] {
        // Answered after the update ended (or the sheet went): nothing is left to cancel.
        if (!self || self->isSucceeded() || !self->isListening()) return;
        // Forgotten before the callback runs, so a closeCancelQuestion during it doesn't reject
        // the alert being answered.
        self->m_cancelQuestion = nullptr;
        if (self->cancelCallback) {
            // The callback may close the sheet or replace the member, so a copy is run and the
            // sheet isn't touched afterwards.
            auto callback = self->cancelCallback;
            callback();
        }
    };
    // A repeated press replaces the open question, and a refusal still showing is closed too.
    closeCancelQuestion();
    m_cancelQuestion = CustomAlertViewController::show(this, content);
}
