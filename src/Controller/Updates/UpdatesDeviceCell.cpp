#include "Controller/Updates/UpdatesDeviceCell.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Updates/AlertView/UpdateSheet.h"
#include "Controller/Updates/UpdateVersionText.h"
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/Typography.h"

#include <QLabel>
#include <QPushButton>

namespace {
// The page's side margin: the section titles and boxes start where the window's page title does,
// as on the other pages.
constexpr int kSide = 48;
constexpr int kBoxHeight = 100;
}

UpdateButton::UpdateButton(QWidget* parent) : HoverButton(parent) {
    setLayoutDirection(Qt::RightToLeft);  // the picture right of the title
    setIcon(QIcon(ImageAssets::image(QStringLiteral("device_tick"))));
    setCursor(Qt::PointingHandCursor);
}

QSize UpdateButton::sizeHint() const {
    const QSize base = HoverButton::sizeHint();
    return {base.width() + static_cast<int>(horizontalPadding), base.height() + static_cast<int>(verticalPadding)};
}

UpdatesDeviceCell::UpdatesDeviceCell(QWidget* parent)
    : QWidget(parent), m_cellTitle(new QLabel(this)), m_line(new QWidget(this)), m_infoView(new QWidget(this)),
      m_titleLabel(new QLabel(m_infoView)), m_currentVersionLabel(new QLabel(m_infoView)),
      m_latestVersionLabel(new QLabel(m_infoView)), m_updateBtn(new UpdateButton(m_infoView)),
      m_usbReleaseNote(new QPushButton(m_infoView)), m_betaBtn(new QPushButton(m_infoView)) {
    UpdateSheetStyle::label(m_cellTitle, 14, NSColor::_F1F1F1(), true);
    m_line->setAutoFillBackground(true);
    ViewAccessibility::setDecorative(m_line);
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::Window, NSColor::_4A4A4A());
    m_line->setPalette(linePalette);
    m_infoView->setObjectName(QStringLiteral("infoView"));
    m_infoView->setAttribute(Qt::WA_StyledBackground);
    m_infoView->setStyleSheet(QStringLiteral("#infoView { border: 1px solid %1; border-radius: 4px; }").arg(NSColor::_4A4A4A().name()));
    UpdateSheetStyle::label(m_titleLabel, 13, NSColor::_F1F1F1(), true);
    UpdateSheetStyle::label(m_currentVersionLabel, 11, NSColor::_BABABA());
    UpdateSheetStyle::label(m_latestVersionLabel, 11, NSColor::_BABABA());
    UpdateSheetStyle::linkButton(m_usbReleaseNote, QString(), 10);
    UpdateSheetStyle::linkButton(m_betaBtn, QString(), 11);
    connect(m_updateBtn, &QPushButton::clicked, this, &UpdatesDeviceCell::updateAction);
    connect(m_usbReleaseNote, &QPushButton::clicked, this, &UpdatesDeviceCell::updateAction);
    connect(m_betaBtn, &QPushButton::clicked, this, &UpdatesDeviceCell::updateBetaAction);
    m_betaBtn->hide();
    m_line->hide();
    // The row's buttons are read with the item they are for ("Update now: Dialon").
    for (QPushButton* button : {static_cast<QPushButton*>(m_updateBtn), m_usbReleaseNote, m_betaBtn}) {
        ViewAccessibility::setContextLabel(button, m_titleLabel);
    }
    // Tab goes as the box reads: the update button above, then the line under it from the left,
    // "Beta" before "Release notes".
    QWidget::setTabOrder(m_updateBtn, m_betaBtn);
    QWidget::setTabOrder(m_betaBtn, m_usbReleaseNote);
}

void UpdatesDeviceCell::setLook(Look look) {
    m_look = look;
    QFont font = NSFont::systemFont(look == Look::updateAvailable ? 11 : 12);
    m_updateBtn->setFont(font);
    switch (look) {
    case Look::upToDate:
        m_updateBtn->setIcon(QIcon(ImageAssets::image(QStringLiteral("device_tick"))));
        m_updateBtn->setText(localizable(QStringLiteral("Up to date")));
        m_updateBtn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 4px; }")
                                       .arg(NSColor::_BABABA().name()));
        m_latestVersionLabel->hide();
        m_usbReleaseNote->hide();
        break;
    case Look::updateAvailable:
        m_updateBtn->setIcon(QIcon());
        m_updateBtn->setText(localizable(QStringLiteral("Update now")));
        m_updateBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; }")
                                       .arg(NSColor::_FF7A3D().name(), NSColor::_FFFFFF().name()));
        m_latestVersionLabel->show();
        m_usbReleaseNote->setText(localizable(QStringLiteral("Release notes")));
        m_usbReleaseNote->show();
        break;
    case Look::unknown:
        m_updateBtn->setIcon(QIcon());
        // Unknown because the latest check failed is said so; the page's "Check for available
        // updates" asks again.
        m_updateBtn->setText(localizable(m_checkFailed ? QStringLiteral("Check failed") : QStringLiteral("Version unknown")));
        m_updateBtn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 4px; }")
                                       .arg(NSColor::_9A9A9A().name(), NSColor::_4A4A4A().name()));
        m_latestVersionLabel->hide();
        m_usbReleaseNote->hide();
        break;
    }
    // Only an offered update is something to press: "Up to date" and "Version unknown" read as the
    // row's state, which Tab passes by and a screen reader reads as text, with nothing to press.
    m_updateBtn->setFocusPolicy(look == Look::updateAvailable ? Qt::StrongFocus : Qt::NoFocus);
    ViewAccessibility::setRole(m_updateBtn, look == Look::updateAvailable ? QAccessible::PushButton : QAccessible::StaticText);
    relayout();
}

void UpdatesDeviceCell::updateWithModel(std::shared_ptr<DeviceUpdateProtocol> device, bool isSoftware, int index) {
    m_device = std::move(device);
    m_isSoftware = isSoftware;
    m_index = index;
    m_line->hide();
    if (isSoftware) {
        m_cellTitle->setText(localizable(QStringLiteral("Software")));
        m_line->setVisible(index != 0);
    } else {
        m_cellTitle->setText(index == 0 ? localizable(QStringLiteral("Device")) : QString());
    }
    Look look = Look::updateAvailable;
    m_checkFailed = m_device && m_device->lastCheckFailed();
    if (m_device) {
        if (auto vm = m_device->deviceUpdateViewModel()) {
            m_titleLabel->setText(vm->deviceName());
            m_currentVersionLabel->setText(captioned(localizable(QStringLiteral("Current version")), removeAllPrefixes(vm->versionName())));
            m_latestVersionLabel->setText(captioned(localizable(QStringLiteral("Latest version")), removeAllPrefixes(vm->latestVersionName())));
            // Until the backend has answered, nothing is known. Once it has, its answer decides, by the
            // item's own rule: without a record, or without a verdict in it, the item is up to date.
            if (!m_device->hasUpdateAnswer()) look = Look::unknown;
            else if (vm->isLatestVersion()) look = Look::upToDate;
        }
    }
    setLook(look);
    // "Beta" shows while the backend offers a beta. A row filled again keeps a link already shown as
    // it is: hiding it even for a moment would take the keyboard off it.
    const bool beta = m_device && m_device->exitBetaVersion().value_or(false);
    if (beta) m_betaBtn->setText(localizable(QStringLiteral("Beta")));
    m_betaBtn->setVisible(beta);
    relayout();
}

void UpdatesDeviceCell::updateAction() {
    if (m_look != Look::updateAvailable) return;
    if (updateActionBlock) updateActionBlock(m_device);
}

void UpdatesDeviceCell::updateBetaAction() {
    if (m_device && m_device->exitBetaVersion() == std::optional<bool>(false)) return;
    if (updateBetaActionBlock) updateBetaActionBlock(m_device);
}

void UpdatesDeviceCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void UpdatesDeviceCell::relayout() {
    const int w = width();
    const int boxTop = height() - kBoxHeight - 12;
    m_line->setGeometry(kSide, 12, w - 2 * kSide, 1);
    m_cellTitle->setGeometry(kSide, boxTop - 34, w - 2 * kSide, 22);
    m_cellTitle->setVisible(!m_cellTitle->text().isEmpty());
    m_infoView->setGeometry(kSide, boxTop, w - 2 * kSide, kBoxHeight);
    const int boxWidth = w - 2 * kSide;
    m_titleLabel->setGeometry(16, 14, boxWidth - 200, 20);
    m_currentVersionLabel->setGeometry(16, 42, boxWidth - 200, 16);
    m_latestVersionLabel->setGeometry(16, 64, boxWidth - 200, 16);
    const QSize button = m_updateBtn->sizeHint();
    const int buttonWidth = std::max(button.width(), 96);
    m_updateBtn->setGeometry(boxWidth - 16 - buttonWidth, 24, buttonWidth, 28);
    const int notesWidth = m_usbReleaseNote->sizeHint().width();
    m_usbReleaseNote->setGeometry(boxWidth - 16 - notesWidth, 60, notesWidth, 18);
    const int betaWidth = m_betaBtn->sizeHint().width();
    const int betaRight = m_usbReleaseNote->isHidden() ? boxWidth - 16 : boxWidth - 16 - notesWidth - 12;
    m_betaBtn->setGeometry(betaRight - betaWidth, 60, betaWidth, 18);
}
