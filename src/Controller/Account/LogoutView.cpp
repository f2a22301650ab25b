#include "Controller/Account/LogoutView.h"

LogoutView::LogoutView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogoutView"));
    resize(400, 300);
}
