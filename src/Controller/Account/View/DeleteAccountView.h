#pragma once
#include "Controller/Account/View/ConfirmSheetView.h"

// The confirmation of deleting the account (238 x 218).
class DeleteAccountView : public ConfirmSheetView {
    Q_OBJECT
public:
    explicit DeleteAccountView(QWidget* parent = nullptr);
};
