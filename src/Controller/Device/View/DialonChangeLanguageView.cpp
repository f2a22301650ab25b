/*
 * Shows the question asked before a headset's prompt language is changed, and holds the checks
 * that precede the language pack update. The dialog only closes itself and runs the caller's
 * changeAction; it does not call startLanguagePackUpdate() itself. That static function tests the
 * battery at once, then asks the headset or its dongle about calls and music through callbacks,
 * and hands the pack to TVOTAManager at the end of the chain. Since the answers arrive by
 * callback, it holds the host and the dongle weakly.
 */
#include "Controller/Device/View/DialonChangeLanguageView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/StateButton.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewPopup.h"
#include "Manager/TVOTAManager.h"
#include "Stability/Logger.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {
const QString kContentKey = QStringLiteral(
    "Changing the prompt tone language requires downloading and installing a new language pack. Please stay connected to "
    "Tarvo Studio and ensure that the headset battery is above 50%.");
// Repeats the closing sentence of kContentKey word for word. The two are translated separately, so
// each translation of this one must also occur literally in the translated content, or nothing is
// highlighted.
const QString kHighlightKey = QStringLiteral("Please stay connected to Tarvo Studio and ensure that the headset battery is above 50%.");

void paintText(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
}  // namespace

DialonChangeLanguageView::DialonChangeLanguageView(QWidget* parent)
    : QWidget(parent), m_contentLabel(new QLabel(this)), m_currentLanguageLabel(new QLabel(this)),
      m_newLanguageLabel(new QLabel(this)), m_changeButton(new StateButton(this)), m_cancelButton(new StateButton(this)) {
    setObjectName(QStringLiteral("DialonChangeLanguageView"));
    setFixedSize(kWidth, kHeight);
    auto* title = new QLabel(localizable(QStringLiteral("Change prompt language")), this);
    // Each font has a system fallback of the same size, used when the preferred family is not
    // available.
    title->setFont(NSFont::pingFangeScMedium(14).value_or(NSFont::systemFont(14, QFont::Medium)));
    paintText(title, Qt::white);
    title->setGeometry(24, 16, kWidth - 48, 22);
    m_contentLabel->setGeometry(24, 44, kWidth - 48, 78);
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setTextFormat(Qt::RichText);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_currentLanguageLabel->setGeometry(24, 126, kWidth - 48, 20);
    m_newLanguageLabel->setGeometry(24, 148, kWidth - 48, 20);
    const QFont regular = NSFont::pingFangeScRegular(12).value_or(NSFont::systemFont(12));
    for (QLabel* label : {m_currentLanguageLabel, m_newLanguageLabel}) {
        label->setFont(regular);
        paintText(label, Qt::white);
    }
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_changeButton->setObjectName(QStringLiteral("changeButton"));
    m_cancelButton->setText(localizable(QStringLiteral("Cancel")));
    m_changeButton->setText(localizable(QStringLiteral("Change")));
    m_cancelButton->setButtonState(StateButton::ButtonState::normal);
    m_changeButton->setButtonState(StateButton::ButtonState::clickable);
    // Both buttons are placed from the right edge: Cancel at x = 392 - 24 - 200 - 12 = 156, Change
    // at x = 268, which leaves 12 px between them and a 24 px margin. Their top is y = 235 - 24 -
    // 32 = 179.
    m_cancelButton->setGeometry(kWidth - 24 - 2 * 100 - 12, kHeight - 24 - 32, 100, 32);
    m_changeButton->setGeometry(kWidth - 24 - 100, kHeight - 24 - 32, 100, 32);
    connect(m_changeButton, &QPushButton::clicked, this, [this] { handleChangeButton(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { handleCancelButton(); });
    // Changing the language writes a whole pack to the headset, as a firmware update does: the
    // question opens on Cancel, and Return keeps the language as it is.
    m_cancelButton->setDefault(true);
    SheetKeys::setCancelButton(m_cancelButton);
    setText(localizable(kContentKey), {localizable(kHighlightKey)});
}

void DialonChangeLanguageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NSColor::_4A4A4A(), 1));
    painter.setBrush(NSColor::_2F2F2F());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void DialonChangeLanguageView::setCurrentLanguage(const std::optional<QString>& language) {
    // Without a language the label shows just its caption, so the row stays in place.
    m_currentLanguageLabel->setText(localizable(QStringLiteral("Current language:")) + QStringLiteral(" ") + language.value_or(QString()));
}

void DialonChangeLanguageView::setNewLanguage(const std::optional<QString>& language) {
    m_newLanguageLabel->setText(localizable(QStringLiteral("New language:")) + QStringLiteral(" ") + language.value_or(QString()));
}

// Builds the rich text in three stages: find where each highlight occurs, sort the finds by
// position, then walk the text once, copying the plain stretches and wrapping the highlighted
// ones. Only the first occurrence of each highlight is marked, and one that does not occur is
// skipped.
void DialonChangeLanguageView::setText(const QString& text, const QStringList& highlightTexts) {
    const QString regularFamily = NSFont::pingFangeScRegular(10).value_or(NSFont::systemFont(10)).family();
    const QString mediumFamily = NSFont::pingFangeScMedium(10).value_or(NSFont::systemFont(10, QFont::Medium)).family();
    struct Range {
        qsizetype from, length;
    };
    std::vector<Range> ranges;
    for (const QString& part : highlightTexts) {
        // Empty parts are excluded explicitly, because indexOf() finds an empty string at position
        // 0.
        const qsizetype at = part.isEmpty() ? -1 : text.indexOf(part);
        if (at >= 0) ranges.push_back({at, part.size()});
    }
    // The walk below moves forward only, so the ranges must be in text order whatever the order of
    // the highlights.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    QString html = QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; color:#BABABA;\">").arg(regularFamily).arg(10);
    qsizetype pos = 0;
    for (const Range& r : ranges) {
        // A range that starts inside one already written is dropped, so no text appears twice.
        // With ranges 0 to 10 and 5 to 15, `pos` is 10 when the second comes up, and its part from
        // 10 on stays plain.
        if (r.from < pos) continue;
        // Positions refer to the unescaped text, so each piece is cut first and escaped
        // afterwards. Escaping the whole text beforehand would shift every range behind a
        // character such as &.
        html += text.mid(pos, r.from - pos).toHtmlEscaped();
        // The two-argument arg() fills both places in one pass, so a %1 within the highlighted
        // text is not replaced. The content itself holds a percent sign.
        html += QStringLiteral("<span style=\"font-family:'%1'; font-weight:500; color:#FFFFFF;\">%2</span>")
                    .arg(mediumFamily, text.mid(r.from, r.length).toHtmlEscaped());
        pos = r.from + r.length;
    }
    // Adds what follows the last highlight, or the whole text if there was none, and closes the
    // outer span.
    html += text.mid(pos).toHtmlEscaped() + QStringLiteral("</span>");
    m_contentLabel->setText(html);
}

void DialonChangeLanguageView::showOn(QWidget* host) {
    ViewPopup::show(this, host, QSize(kWidth, kHeight), false);
}

void DialonChangeLanguageView::handleChangeButton() {
    // The action is copied before the dialog closes, so it can still run if closing destroys this
    // view. Nothing after hide() may touch a member.
    auto action = changeAction;
    ViewPopup::hide(this);
    if (action) action();
}

void DialonChangeLanguageView::handleCancelButton() { ViewPopup::hide(this); }

// ---------------------------------------------------------------- the checks before the pack

namespace {
void refuse(QWidget* host, const QString& messageKey) {
    CustomAlertViewController::Content content;
    content.iconName = QStringLiteral("update_exclamation");
    content.title = localizable(QStringLiteral("Update failed"));
    content.tips = localizable(messageKey);
    content.cancelBtnTitle = localizable(QStringLiteral("Close"));
    // No confirm title is given, since a refusal leaves nothing to confirm.
    content.conformBtnTitle = std::nullopt;
    CustomAlertViewController::show(host, content);
}

// The kind of headset decides the rule, and the levels are compared on different scales. For
// Headset_MZK a level of exactly 3.785 is still too low; for Headset_JWNKTQ 49 is too low and 50
// is enough. A KTQ passes at any level while it charges, so 20 is accepted on the cable. Other
// headsets are not held back here.
bool batteryTooLow(const Headset& headset) {
    if (auto mzk = dynamic_cast<const Headset_MZK*>(&headset)) return mzk->batteryLevel() <= 3.785;
    if (auto jwn = dynamic_cast<const Headset_JWNKTQ*>(&headset)) {
        if (jwn->headsetType() == HeadsetType::KTQ) return !jwn->isCharging() && jwn->batteryLevel() < 50;
        return jwn->batteryLevel() < 50;
    }
    return false;
}
}  // namespace

void DialonChangeLanguageView::startLanguagePackUpdate(const std::shared_ptr<Headset>& headset, const QString& url,
                                                       std::optional<qint64> fileLength, QWidget* host) {
    // A missing headset and a headset without a dongle end the same way: a log entry and no alert.
    auto dongle = headset ? headset->dongle() : nullptr;
    if (!dongle) {
        Logger::warning(QStringLiteral("dongle is nil"));
        return;
    }
    // The host may be closed while an answer is pending; the guarded pointer then turns null
    // instead of dangling.
    QPointer<QWidget> where(host);
    if (batteryTooLow(*headset)) return refuse(where, QStringLiteral("Please ensure that the headset battery is above 50%."));
    // The callbacks hold the dongle weakly, so a pending question does not keep an unplugged one
    // alive. If it is gone when an answer arrives, the update is dropped without an alert.
    std::weak_ptr<Dongle> weakDongle = dongle;
    auto musicThenStart = [where, weakDongle, url, fileLength] {
        auto d = weakDongle.lock();
        if (!d) return;
        d->getCurrentMode([where, weakDongle, url, fileLength](std::optional<bool> call, std::optional<bool> music,
                                                               std::optional<bool>) {
            auto d = weakDongle.lock();
            if (!d) return;
            // An unknown state counts as not busy, so a missing answer does not block the update.
            // A call is tested before music, so with both active the alert names the call. The
            // third state is ignored.
            if (call.value_or(false)) return refuse(where, QStringLiteral("Cannot upgrade during a call"));
            if (music.value_or(false)) return refuse(where, QStringLiteral("Cannot upgrade while playing music"));
            TVOTAManager::shared().startUpdate(d, url, true, false, false, fileLength);
        });
    };
    auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(headset);
    if (jwn && jwn->headsetType() == HeadsetType::KTQ) {
        // A KTQ is first asked about calls itself, and its dongle's mode is queried only when it
        // reports none. The next step is captured by value, because this function has returned by
        // the time the answer may come.
        jwn->getDeviceCallingStatus([where, musicThenStart](bool calling) {
            Logger::info(QStringLiteral("getDeviceCallingStatus ") + (calling ? QStringLiteral("true") : QStringLiteral("false")));
            if (calling) return refuse(where, QStringLiteral("Cannot upgrade during a call"));
            musicThenStart();
        });
        return;
    }
    // Other headsets skip that question and rely on the dongle's mode alone, which covers both
    // calls and music.
    musicThenStart();
}
