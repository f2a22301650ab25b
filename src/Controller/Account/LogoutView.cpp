#include "Controller/Account/LogoutView.h"

#include <QPushButton>

LogoutView::LogoutView(QWidget* parent)
    : ConfirmSheetView(QStringLiteral("Are you sure you want to log out?"), QString(), parent) {
    setObjectName(QStringLiteral("LogoutView"));
    resize(238, 111);
    // Signing out is never one Return away: the question opens on Cancel, and Return keeps the
    // user signed in. Confirm waits for the backend with the sheet open.
    confirmButton->setDefault(false);
    cancelButton->setDefault(true);
    waitsForAnswer = true;
}
