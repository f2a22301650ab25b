#include "Controller/Account/View/DeleteAccountView.h"

#include <QPushButton>

DeleteAccountView::DeleteAccountView(QWidget* parent)
    : ConfirmSheetView(QStringLiteral("Delete Account"),
                       QStringLiteral("Deleting your account removes your account information and registered products. This cannot be undone."),
                       parent) {
    setObjectName(QStringLiteral("DeleteAccountView"));
    // What cannot be undone is never one Return away: Return keeps the account.
    confirmButton->setDefault(false);
    cancelButton->setDefault(true);
    // The sheet stays, Confirm waiting, until the backend has answered.
    waitsForAnswer = true;
    resize(238, 218);
}
