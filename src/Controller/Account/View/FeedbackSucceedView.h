#pragma once
#include "Controller/Account/View/AccountStyle.h"

class QLabel;
class QPushButton;

// The notice after a feedback was taken (392 x 176); closes on OK or after three seconds.
class FeedbackSucceedView : public AccountSheetView {
    Q_OBJECT
public:
    explicit FeedbackSucceedView(QWidget* parent = nullptr);
    QLabel* titleLbael = nullptr;
    QLabel* tipLabel = nullptr;
    QPushButton* okButton = nullptr;
    void okButtonTapped();
};
