/*
 * Builds a question sheet and runs its Confirm in one of two ways. Without waitsForAnswer the
 * sheet closes and then runs the action. With it, Confirm starts refusing presses, the action
 * runs, and the owner's call to finish() either closes the sheet or shows the error for another
 * try. The waiting state is kept on the Confirm button itself, so there is no second flag to hold
 * in step.
 */
#include "Controller/Account/View/ConfirmSheetView.h"

#include "AppStyle/NSColor.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "common/View/SheetKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmSheetView::ConfirmSheetView(const QString& questionKey, const QString& detailKey, QWidget* parent)
    : AccountSheetView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    m_question = AccountStyle::label(localizable(questionKey), NSColor::_F1F1F1(), 13, this);
    m_question->setWordWrap(true);
    m_question->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_question);
    // An empty detail key adds no label, so the question stands alone without a gap.
    if (!detailKey.isEmpty()) {
        auto* detail = AccountStyle::label(localizable(detailKey), NSColor::_BABABA(), 11, this);
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignCenter);
        layout->addWidget(detail);
    }
    layout->addStretch(1);
    m_error = AccountStyle::label(QString(), NSColor::_FF3D3D(), 11, this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_error);
    ViewAccessibility::showAlertText(m_error, std::nullopt);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    AccountStyle::styleGreyButton(cancelButton, localizable(QStringLiteral("Cancel")), NSColor::_F1F1F1());
    confirmButton = new QPushButton(this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    AccountStyle::styleGreyButton(confirmButton, localizable(QStringLiteral("Confirm")), NSColor::_E31A1A());
    for (QPushButton* b : {cancelButton, confirmButton}) {
        b->setFixedHeight(26);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirmButtonTapped(); });
    // Return confirms by default. A subclass can move the default in its own constructor, which
    // runs after this one, as DeleteAccountView does.
    confirmButton->setDefault(true);
    SheetKeys::setCancelButton(cancelButton);
}

void ConfirmSheetView::cancelButtonTapped() { close(); }

void ConfirmSheetView::confirmButtonTapped() {
    if (!waitsForAnswer) {
        // close() only begins the fade, so confirmAction can still be read from the sheet
        // afterwards.
        close();
        if (confirmAction) confirmAction();
        return;
    }
    // One request at a time: a further press is dropped until finish() ends the wait.
    if (isWaiting()) return;
    ViewAccessibility::showAlertText(m_error, std::nullopt);
    // Refusal is set before the action runs, because an action may call finish() at once. In the
    // other order that call would come first and Confirm would then stay refusing.
    RefusingButton::setRefusing(confirmButton, true);
    if (confirmAction) confirmAction();
}

bool ConfirmSheetView::isWaiting() const { return RefusingButton::isRefusing(confirmButton); }

void ConfirmSheetView::finish(const std::optional<QString>& error) {
    RefusingButton::setRefusing(confirmButton, false);
    if (!error) {
        // Cancel still works during the wait, so the sheet may already be fading when the answer
        // arrives; it is not closed twice.
        if (!isClosing()) close();
        return;
    }
    ViewAccessibility::showAlertText(m_error, *error, true);
}
