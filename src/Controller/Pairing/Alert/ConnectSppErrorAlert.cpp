/*
 * Builds a narrow sheet with a title, a hint and a Close button, and keeps one flag, shared by all
 * instances, that says whether such a sheet is up. `present` reads the flag and hands a new sheet
 * to PairingSheet. The show and hide handlers write it, so it follows what happens to the widget
 * and not the request.
 */
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Extensions/StringLocalizable.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QHideEvent>
#include <QVBoxLayout>

ConnectSppErrorAlert::ConnectSppErrorAlert(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConnectSppErrorAlert"));
    setFixedWidth(300);
    m_titleLabel = new QLabel(localizable(QStringLiteral("Headset data link failed")), this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // A title longer than the sheet is wide goes on to a second line.
    m_titleLabel->setWordWrap(true);
    // The system font stands in when `pingFangeScBold` yields no value.
    m_titleLabel->setFont(NSFont::pingFangeScBold(12).value_or(NSFont::systemFont(12, QFont::DemiBold)));
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    m_tipsLabel = new QLabel(
        localizable(QStringLiteral("The dongle could not open the data link to the headset. Please reconnect the headset and try again.")), this);
    m_tipsLabel->setWordWrap(true);
    m_tipsLabel->setAlignment(Qt::AlignCenter);
    m_tipsLabel->setFont(NSFont::systemFont(11));
    m_tipsLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    m_closeButton = new QPushButton(localizable(QStringLiteral("Close")), this);
    m_closeButton->setFixedSize(206, 32);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; }")
                                     .arg(NSColor::_4A4A4A().name(), NSColor::_F1F1F1().name()));
    connect(m_closeButton, &QPushButton::clicked, this, [this] { cancleAction(); });
    m_closeButton->setDefault(true);
    SheetKeys::setCancelButton(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_tipsLabel);
    layout->addWidget(m_closeButton, 0, Qt::AlignHCenter);
    // The width is fixed but the height comes from the wrapped texts, so this runs once the layout
    // holds all three widgets.
    adjustSize();
}

// Returns a reference so that the event handlers can write the same static that `present` tests.
// It starts as false.
bool& ConnectSppErrorAlert::isShown() {
    static bool shown = false;
    return shown;
}

bool ConnectSppErrorAlert::present(QWidget* presenter) {
    // Tested before the `new`, so a refused request creates no widget.
    if (isShown() || !presenter) return false;
    return PairingSheet::present(presenter, new ConnectSppErrorAlert());
}

void ConnectSppErrorAlert::cancleAction() {
    // When PairingSheet reports that it dismissed nothing, the dialog closes itself, so the button
    // still works.
    if (!PairingSheet::dismiss(this)) close();
}

// A minimise of its window hides the sheet for a while only: it is still the one shown.
void ConnectSppErrorAlert::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) isShown() = true;
}

void ConnectSppErrorAlert::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Without this reset, later `present` calls would be refused for the rest of the run.
    if (!event->spontaneous()) isShown() = false;
}

void ConnectSppErrorAlert::paintEvent(QPaintEvent*) { PairingSheet::paintFrame(this, 6); }
