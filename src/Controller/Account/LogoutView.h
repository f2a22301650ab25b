#pragma once
#include "Controller/Account/View/ConfirmSheetView.h"

#include <functional>

// The sign-out confirmation (238 x 111) shown over the main window. Whoever opens it sends the
// sign-out through `confirmAction` and tells the sheet the answer (finish()); it opens on Cancel.
class LogoutView : public ConfirmSheetView {
    Q_OBJECT
public:
    explicit LogoutView(QWidget* parent = nullptr);
};
