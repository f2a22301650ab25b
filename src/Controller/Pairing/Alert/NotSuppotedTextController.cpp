/*
 * Shows a sheet whose labels are made late, on the first show, because the error type decides the
 * text, the fonts and the spacing. `setVisible` builds the contents before the dialog appears, and
 * `showEvent` catches the case where Qt shows the dialog together with its parent. After that one
 * build a new error type changes nothing on the sheet.
 */
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

NotSuppotedTextController::NotSuppotedTextController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NotSuppotedTextController"));
    setFixedWidth(238);
}

void NotSuppotedTextController::setVisible(bool visible) {
    // The message is fixed by the type set before the sheet first shows.
    if (visible && !m_built) {
        // Set before building, so a nested call cannot build the contents and install the layout a
        // second time.
        m_built = true;
        initSubviews();
    }
    // The base call comes last, so the dialog already has its contents and its final height when
    // it appears.
    QDialog::setVisible(visible);
}

// Qt shows the children of a shown parent without calling their `setVisible`, so the contents can
// still be missing here. The queued call looks at `isVisible` again because the sheet may have
// been hidden by then, and it is dropped if the sheet is destroyed first.
void NotSuppotedTextController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown along with a holder instead: built from the event loop, not while the window shows it.
    if (!m_built) QMetaObject::invokeMethod(this, [this] { if (isVisible()) setVisible(true); }, Qt::QueuedConnection);
}

void NotSuppotedTextController::initSubviews() {
    // Read once for the whole build, so text, style and spacing belong to the same variant.
    const bool connection = m_errorType == CallErrorType::connectionFailed;
    const QFont semibold = NSFont::pingFangeScBold(12).value_or(NSFont::systemFont(12, QFont::DemiBold));
    m_img = new QLabel(this);
    m_img->setPixmap(ImageAssets::image(QStringLiteral("forbidden_in_call"), QSize(48, 48)));
    m_img->setFixedSize(48, 48);
    m_mainTitleLabel = new QLabel(localizable(QStringLiteral("Connection failed")), this);
    m_mainTitleLabel->setAlignment(Qt::AlignCenter);
    m_mainTitleLabel->setFont(semibold);
    // As high as its line: the font's line is taller than the 15 points the headline is drawn in.
    m_mainTitleLabel->setMinimumHeight(15);
    m_mainTitleLabel->setWordWrap(true);
    m_mainTitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    // The headline is made in both variants, so its getter is not null after the build. For a
    // refused call it stays hidden and out of the layout.
    m_mainTitleLabel->setVisible(connection);
    m_titleContent = new QLabel(this);
    m_titleContent->setAlignment(Qt::AlignCenter);
    m_titleContent->setWordWrap(true);
    if (connection) {
        m_titleContent->setText(localizable(QStringLiteral("Please confirm that the device Bluetooth is turned on and can be detected.")));
        m_titleContent->setFont(NSFont::pingFangeScRegular(10).value_or(NSFont::systemFont(10)));
        m_titleContent->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    } else {
        m_titleContent->setText(localizable(QStringLiteral("This action is not supported during a call. Please try again later.")));
        m_titleContent->setFont(semibold);
        m_titleContent->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    }
    m_okBtn = new QPushButton(localizable(QStringLiteral("Close")), this);
    m_okBtn->setFixedSize(206, 32);
    m_okBtn->setFont(NSFont::pingFangeScBold(11).value_or(NSFont::systemFont(11, QFont::DemiBold)));
    m_okBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; }")
                               .arg(NSColor::_4A4A4A().name(), NSColor::_F1F1F1().name()));
    connect(m_okBtn, &QPushButton::clicked, this, [this] { dismissSelf(); });
    m_okBtn->setDefault(true);
    SheetKeys::setCancelButton(m_okBtn);

    auto* layout = new QVBoxLayout(this);
    // No side margins are needed for the button: 206 of 238 pixels, centred, leaves 16 on either
    // side.
    layout->setContentsMargins(0, 24, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(m_img, 0, Qt::AlignHCenter);
    if (connection) {
        // Headline 12 below the sign, the hint 33 below it.
        layout->addSpacing(12);
        layout->addWidget(m_mainTitleLabel);
        layout->addSpacing(6);
        // The nominal sum of 12 above the headline, 15 for the headline and 6 below it. The layout
        // does not read this number, so a change to the spacings must be made here as well.
        m_contentTop = 33;
        m_titleContent->setContentsMargins(16, 0, 16, 0);
    } else {
        layout->addSpacing(12);
        m_contentTop = 12;
    }
    layout->addWidget(m_titleContent);
    layout->addSpacing(10);
    layout->addWidget(m_okBtn, 0, Qt::AlignHCenter);
    adjustSize();
}

void NotSuppotedTextController::dismissSelf() {
    // Falls back to closing the dialog itself when PairingSheet did not dismiss it.
    if (!PairingSheet::dismiss(this)) close();
}

void NotSuppotedTextController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2F2F2F());
}
