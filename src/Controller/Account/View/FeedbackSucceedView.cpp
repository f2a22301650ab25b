/*
 * Builds a small notice with a title, a wrapping message and an OK button that closes it. The
 * texts are localised while the constructor runs, so they are in the language in force at that
 * moment.
 */
#include "Controller/Account/View/FeedbackSucceedView.h"

#include "AppStyle/NSColor.h"
#include "Extensions/StringLocalizable.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FeedbackSucceedView::FeedbackSucceedView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("FeedbackSucceedView"));
    resize(392, 176);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    titleLbael = AccountStyle::label(localizable(QStringLiteral("Feedback")), NSColor::_FFFFFF(), 14, this);
    tipLabel = AccountStyle::label(localizable(QStringLiteral("Submitted. Thank you for your support!")), NSColor::_BABABA(), 12, this);
    // Wrapping ties the label's height to its width, which is 392 - 2 * 24 = 344 inside the
    // margins.
    tipLabel->setWordWrap(true);
    tipLabel->setAlignment(Qt::AlignCenter);
    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    AccountStyle::styleGreyButton(okButton, localizable(QStringLiteral("OK")), NSColor::_F1F1F1());
    okButton->setFixedSize(96, 30);
    layout->addWidget(titleLbael, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    // The whole width of the notice: a wrapping label centred by the layout gets a guessed width
    // and height and cuts its text.
    layout->addWidget(tipLabel);
    // Takes up the spare height, which keeps the OK button at the bottom edge however many lines
    // the message wraps to.
    layout->addStretch(1);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);
    connect(okButton, &QPushButton::clicked, this, [this] { okButtonTapped(); });
}

void FeedbackSucceedView::okButtonTapped() { close(); }
