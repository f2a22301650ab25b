#pragma once
#include "Controller/Account/View/AccountStyle.h"

#include <functional>

class QLabel;
class QPushButton;

// A question with Cancel and a red Confirm. Either button closes the sheet; Confirm then runs
// `confirmAction`, so the sheet is already fading when the action starts.
class ConfirmSheetView : public AccountSheetView {
    Q_OBJECT
public:
    ConfirmSheetView(const QString& questionKey, const QString& detailKey, QWidget* parent);

    QPushButton* cancelButton = nullptr;
    QPushButton* confirmButton = nullptr;
    std::function<void()> confirmAction;

    void cancelButtonTapped();
    void confirmButtonTapped();

    QLabel* questionLabel() const { return m_question; }

private:
    QLabel* m_question;
};
