#include "Controller/Account/LogoutView.h"

LogoutView::LogoutView(QWidget* parent)
    : ConfirmSheetView(QStringLiteral("Are you sure you want to log out?"), QString(), parent) {
    setObjectName(QStringLiteral("LogoutView"));
    resize(238, 111);
}
