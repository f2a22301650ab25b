#include "Controller/Account/View/DeleteAccountView.h"

DeleteAccountView::DeleteAccountView(QWidget* parent)
    : ConfirmSheetView(QStringLiteral("Delete Account"),
                       QStringLiteral("Deleting your account removes your account information and registered products. This cannot be undone."),
                       parent) {
    setObjectName(QStringLiteral("DeleteAccountView"));
    resize(238, 218);
}
