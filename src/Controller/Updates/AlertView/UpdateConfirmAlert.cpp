/*
 * Asks for a last confirmation before a device update and reports the answer through two handlers.
 * showAlert only stores the view model, the kind of device and the handlers; updateUI writes the
 * texts when the sheet is about to appear, so showAlert has to come first. The sheet is laid out
 * again after the text is set, because its height follows that text.
 */
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Updates/UpdateVersionText.h"
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"
#include "Extensions/StringLocalizable.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <algorithm>
#include <QPushButton>

namespace {
constexpr int kWidth = 380;
constexpr int kMargin = 20;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 28;
}

UpdateConfirmAlert::UpdateConfirmAlert(QWidget* parent)
    : UpdateSheet(parent), m_titleLabel(new QLabel(this)), m_contentLabel(new QLabel(this)), m_versionLabel(new QLabel(this)),
      m_cancelBtn(new QPushButton(this)), m_updateNowBtn(new QPushButton(this)) {
    setObjectName(QStringLiteral("UpdateConfirmAlert"));
    UpdateSheetStyle::label(m_titleLabel, 14, NSColor::_F1F1F1(), true);
    UpdateSheetStyle::label(m_versionLabel, 11, NSColor::_BABABA());
    m_contentLabel->setTextFormat(Qt::RichText);
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UpdateSheetStyle::filledButton(m_cancelBtn, NSColor::_4A4A4A());
    UpdateSheetStyle::filledButton(m_updateNowBtn, NSColor::systemOrange());
    connect(m_cancelBtn, &QPushButton::clicked, this, &UpdateConfirmAlert::cancelAction);
    connect(m_updateNowBtn, &QPushButton::clicked, this, &UpdateConfirmAlert::updateNowAction);
    m_updateNowBtn->setDefault(true);
    SheetKeys::setCancelButton(m_cancelBtn);
    relayout();
}

// Stacks the rows from the top, with y as the running edge, and derives the sheet's height from
// where it ends. At the minimum text height of 64 the text starts at 52, the version line at 124
// and the buttons at 160, so the sheet is 160 + 28 + 20 = 208 high.
void UpdateConfirmAlert::relayout() {
    const int textWidth = kWidth - 2 * kMargin;
    int y = kMargin;
    m_titleLabel->setGeometry(kMargin, y, textWidth, 22);
    y += 22 + 10;
    // The text takes the height its lines need, in every language.
    const int contentHeight = std::max(64, m_contentLabel->heightForWidth(textWidth));
    m_contentLabel->setGeometry(kMargin, y, textWidth, contentHeight);
    y += contentHeight + 8;
    m_versionLabel->setGeometry(kMargin, y, textWidth, 16);
    y += 16 + 20;
    m_updateNowBtn->setGeometry(kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight);
    // Counted from the right edge: 380 - 20 - 220 - 12 = 128, so this button ends at 238, 12
    // before the other one at 250.
    m_cancelBtn->setGeometry(kWidth - kMargin - 2 * kButtonWidth - 12, y, kButtonWidth, kButtonHeight);
    setFixedSize(kWidth, y + kButtonHeight + kMargin);
}

void UpdateConfirmAlert::showAlert(std::shared_ptr<DeviceUpdateViewModel> updateViewModel, bool isUpdateDongle,
                                   std::function<void()> confirm, std::function<void()> cancel) {
    // On a sheet already up, new handlers apply at once, but the labels keep their texts until
    // updateUI runs again.
    m_updateViewModel = std::move(updateViewModel);
    m_isUpdateDongle = isUpdateDongle;
    m_confirmHandler = std::move(confirm);
    m_cancelHandler = std::move(cancel);
}

// Marks characters first, then emits one piece per run of equal marks, so overlapping highlights
// merge instead of nesting. For "Stay on now" with the highlight "on", positions 5 and 6 are
// marked and the pieces are "Stay ", "on" and " now".
QString UpdateConfirmAlert::setText(const QString& text, const QStringList& highlightTexts) {
    const QString family = NSFont::cjkFamily();
    // Which characters are highlighted: the first occurrence of each highlight, in order.
    std::vector<bool> marked(static_cast<size_t>(text.size()), false);
    for (const QString& h : highlightTexts) {
        if (h.isEmpty()) continue;
        const qsizetype at = text.indexOf(h, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        for (qsizetype i = at; i < at + h.size(); ++i) marked[static_cast<size_t>(i)] = true;
    }
    QString html = QStringLiteral("<span style=\"font-family:'%1'; font-size:10px; color:%2;\">")
                       .arg(family, NSColor::_BABABA().name());
    qsizetype i = 0;
    while (i < text.size()) {
        const bool on = marked[static_cast<size_t>(i)];
        qsizetype j = i;
        while (j < text.size() && marked[static_cast<size_t>(j)] == on) ++j;
        // Escaped after cutting, since the marks count characters of the plain text, and before
        // the line breaks go in, or the break tags would be escaped too.
        const QString piece = text.mid(i, j - i).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        if (on) html += QStringLiteral("<span style=\"font-weight:500; color:#ffffff;\">") + piece + QStringLiteral("</span>");
        else html += piece;
        i = j;
    }
    return html + QStringLiteral("</span>");
}

void UpdateConfirmAlert::updateUI() {
    m_titleLabel->setText(localizable(QStringLiteral("Process to update?")));
    m_cancelBtn->setText(localizable(QStringLiteral("Previous Step")));
    m_updateNowBtn->setText(localizable(QStringLiteral("Confirm")));
    const auto& vm = m_updateViewModel;
    showVersionLine(m_versionLabel, vm ? vm->versionName() : QString(), vm ? vm->latestVersionName() : QString());
    const QString text = m_isUpdateDongle
                             ? QStringLiteral("The process will last approximately 10 minutes.During the update, keep the device connected to Tarvo Studio. Your device will reboot during the process.")
                             : QStringLiteral("Firmware update requirements");
    const QString highlight = m_isUpdateDongle ? QStringLiteral("During the update, keep the device connected to Tarvo Studio.")
                                               : QStringLiteral("The device must remain connected to Tarvo Studio");
    // The highlight is searched for in the translated text, so both translations must agree
    // character for character; one that isn't found leaves the text without emphasis.
    m_contentLabel->setText(setText(localizable(text), {localizable(highlight)}));
    relayout();
}

void UpdateConfirmAlert::cancelAction() {
    // The copy keeps the handler alive while it runs, even if it calls showAlert and replaces the
    // member.
    if (auto handler = m_cancelHandler) handler();
    dismiss();
}

void UpdateConfirmAlert::updateNowAction() {
    if (auto handler = m_confirmHandler) handler();
    dismiss();
}
