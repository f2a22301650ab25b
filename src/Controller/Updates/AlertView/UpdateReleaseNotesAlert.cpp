#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ClockAnimation.h"
#include "Controller/Updates/UpdateVersionText.h"
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TextMeasure.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/Dispatch.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

namespace {
constexpr int kWidth = 380;
constexpr int kMargin = 20;
constexpr int kButtonHeight = 28;
}

UpdateReleaseNotesAlert::UpdateReleaseNotesAlert(QWidget* parent)
    : UpdateSheet(parent), m_titleLabel(new QLabel(this)), m_versionLabel(new QLabel(this)),
      m_versionRemark(new QTextBrowser(this)), m_cancelBtn(new QPushButton(this)), m_updateNowBtn(new QPushButton(this)) {
    setObjectName(QStringLiteral("UpdateReleaseNotesAlert"));
    UpdateSheetStyle::label(m_titleLabel, 14, NSColor::_F1F1F1(), true);
    UpdateSheetStyle::label(m_versionLabel, 11, NSColor::_BABABA());
    m_versionRemark->setFont(NSFont::pingFangeScRegular(10).value_or(NSFont::systemFont(10)));
    m_versionRemark->setFrameShape(QFrame::NoFrame);
    m_versionRemark->setOpenLinks(false);
    // The notes are what the sheet is about, not a control: the keyboard goes to the buttons, and a
    // screen reader reads the notes with the sheet as text named "Release notes" (the notes
    // themselves as its description). The mouse wheel still scrolls them.
    m_versionRemark->setFocusPolicy(Qt::NoFocus);
    m_versionRemark->viewport()->setFocusPolicy(Qt::NoFocus);
    ViewAccessibility::setRole(m_versionRemark, QAccessible::StaticText);
    LocalizedKey::setAccessibleNameLocalizedKey(m_versionRemark, QStringLiteral("Release notes"));
    ViewAccessibility::setTitleLabel(this, m_titleLabel);
    m_versionRemark->setStyleSheet(QStringLiteral("QTextBrowser { background: %1; color: %2; border-radius: 4px; padding: 4px; }")
                                       .arg(NSColor::_2A2A2A().name(), NSColor::_F1F1F1().name()));
    UpdateSheetStyle::filledButton(m_cancelBtn, NSColor::_4A4A4A());
    UpdateSheetStyle::filledButton(m_updateNowBtn, NSColor::systemOrange());
    connect(m_cancelBtn, &QPushButton::clicked, this, &UpdateReleaseNotesAlert::cancelAction);
    connect(m_updateNowBtn, &QPushButton::clicked, this, &UpdateReleaseNotesAlert::updateNowAction);
    m_updateNowBtn->setDefault(true);
    SheetKeys::setCancelButton(m_cancelBtn);
    relayout();
}

void UpdateReleaseNotesAlert::showAlert(std::shared_ptr<DeviceUpdateViewModel> updateViewModel, std::function<void()> confirm,
                                        std::function<void()> cancel) {
    m_updateViewModel = std::move(updateViewModel);
    m_confirmHandler = std::move(confirm);
    m_cancelHandler = std::move(cancel);
}

void UpdateReleaseNotesAlert::sheetWillAppear() {
    if (m_loaded) return;
    m_loaded = true;
    updateUI();
}

void UpdateReleaseNotesAlert::updateUI() {
    m_cancelBtn->setText(localizable(m_cancelHandler ? QStringLiteral("Previous Step") : QStringLiteral("Cancel")));
    m_updateNowBtn->setText(localizable(QStringLiteral("Update now")));
    // Both buttons take the update title's width, at least 100.
    const qreal w = TextMeasure::width(m_updateNowBtn->text(), kButtonHeight, m_updateNowBtn->font());
    m_buttonWidth = std::max(static_cast<int>(std::ceil(w)) + 20, 100);
    const auto& vm = m_updateViewModel;
    m_titleLabel->setText(vm ? vm->deviceName() : QString());
    showVersionLine(m_versionLabel, vm ? vm->versionName() : QString(), vm ? vm->latestVersionName() : QString());
    const QString notes = vm ? vm->updateDesc() : QString();
    m_versionRemark->setPlainText(notes);
    // Described by the notes as given: the document's plain text would turn their no-break spaces
    // into plain ones.
    m_versionRemark->setAccessibleDescription(notes);
    // Once the notes are laid out: from the main queue.
    m_heightPending = true;
    QPointer<UpdateReleaseNotesAlert> weak = this;
    Platform::Dispatch::main().async([weak] {
        if (weak) weak->updateTextViewHeight();
    });
}

// The notes' area grows or shrinks to the notes' height (50 to 240; longer notes scroll inside it)
// over 0.25 s, easing in and out, and the sheet follows. The notes are measured as the area shows
// them when they fit, without a scroll bar beside them, and the area keeps its own padding round
// them; the shown notes are not touched, so they never lay out wider than the area.
void UpdateReleaseNotesAlert::updateTextViewHeight() {
    m_heightPending = false;
    const QRect inner = m_versionRemark->contentsRect();
    const std::unique_ptr<QTextDocument> notes(m_versionRemark->document()->clone());
    notes->setTextWidth(inner.width());
    const qreal height = notes->size().height() + (m_versionRemark->height() - inner.height());
    const int target = static_cast<int>(std::ceil(std::min(std::max(height, 50.0), 240.0)));
    delete m_heightAnimation.data(); // a change still running gives way to this one, from where it stands
    const int from = m_scrollViewHeight;
    m_heightAnimation = new ClockAnimation(
        std::chrono::milliseconds(kHeightAnimationMs), ClockAnimation::easeInEaseOut(),
        [this, from, target](double progress) {
            m_scrollViewHeight = from + static_cast<int>(std::lround((target - from) * progress));
            relayout();
        },
        nullptr, this);
    m_heightAnimation->start();
}

bool UpdateReleaseNotesAlert::notesAreaSettled() const {
    return m_loaded && !m_heightPending && !(m_heightAnimation && m_heightAnimation->isRunning());
}

void UpdateReleaseNotesAlert::relayout() {
    int y = kMargin;
    m_titleLabel->setGeometry(kMargin, y, kWidth - 2 * kMargin, 22);
    y += 22 + 6;
    m_versionLabel->setGeometry(kMargin, y, kWidth - 2 * kMargin, 16);
    y += 16 + 12;
    m_versionRemark->setGeometry(kMargin, y, kWidth - 2 * kMargin, m_scrollViewHeight);
    y += m_scrollViewHeight + 16;
    m_updateNowBtn->setGeometry(kWidth - kMargin - m_buttonWidth, y, m_buttonWidth, kButtonHeight);
    m_cancelBtn->setGeometry(kWidth - kMargin - 2 * m_buttonWidth - 12, y, m_buttonWidth, kButtonHeight);
    setFixedSize(kWidth, y + kButtonHeight + kMargin);
}

void UpdateReleaseNotesAlert::cancelAction() {
    if (m_cancelHandler) {
        auto handler = m_cancelHandler;
        handler();
    }
    dismiss();
}

void UpdateReleaseNotesAlert::updateNowAction() {
    if (m_confirmHandler) {
        auto handler = m_confirmHandler;
        handler();
    }
    dismiss();
}
