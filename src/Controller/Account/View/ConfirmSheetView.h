#pragma once
#include "Controller/Account/View/AccountStyle.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A question with Cancel and a red Confirm. Cancel closes the sheet. Confirm runs `confirmAction`:
// a sheet that `waitsForAnswer` stays open meanwhile, Confirm waiting (keeping the keyboard, taking
// no press) until its owner calls finish(); any other sheet closes first, so it is already fading
// when the action starts.
class ConfirmSheetView : public AccountSheetView {
    Q_OBJECT
public:
    ConfirmSheetView(const QString& questionKey, const QString& detailKey, QWidget* parent);

    QPushButton* cancelButton = nullptr;
    QPushButton* confirmButton = nullptr;
    std::function<void()> confirmAction;
    bool waitsForAnswer = false;
    // The answer to the request Confirm sent: none closes the sheet; an error shows as the sheet's
    // alert, and Confirm takes presses again.
    void finish(const std::optional<QString>& error);
    bool isWaiting() const;

    void cancelButtonTapped();
    void confirmButtonTapped();

    QLabel* questionLabel() const { return m_question; }
    QLabel* errorLabel() const { return m_error; }

private:
    QLabel* m_question;
    QLabel* m_error;
};
