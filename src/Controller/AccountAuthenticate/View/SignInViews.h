#pragma once
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

class ClickableTextView;

// A borderless picture button with an on and an off picture (the radio marks, the eye of a
// password). Every click toggles it.
class ImageToggleButton : public QPushButton {
    Q_OBJECT
public:
    explicit ImageToggleButton(QWidget* parent = nullptr);
    // The picture while off, and while on.
    void setImageName(const QString& name);
    void setAlternateImageName(const QString& name);
    QString imageName() const { return m_imageName; }
    QString alternateImageName() const { return m_alternateImageName; }
    // The picture shown now.
    QString shownImageName() const { return isChecked() ? m_alternateImageName : m_imageName; }

private:
    void refreshIcon();
    QString m_imageName;
    QString m_alternateImageName;
};

// The look the sign-in screens give their action buttons: grey while normal, orange while
// clickable, white titles in the system font of 15 points, corner radius 3.
void styleSignInActionButton(AuthEntureButton* button, const QString& title);
// A link-like title: underlined, in `colour`, in the system font of `size` points.
void setUnderlinedTitle(QPushButton* button, const QString& title, const QColor& colour, double size = 12);
// The count of a running resend count-down: "<n>s" in #666666, system font of 12 points.
void setCountdownTitle(QPushButton* button, int seconds);
// A code's send button waiting for the backend's answer or not, by the rule of every button that
// waits (RefusingButton): no press meanwhile, the keyboard on it stays. When the wait ends with a code sent
// (`codeField` given), the keyboard still on the button goes to `codeField`, where the code is
// typed; a failure leaves it where it is.
void setSendButtonWaiting(QPushButton* button, bool waiting, QWidget* codeField);
bool isSendButtonWaiting(const QPushButton* button);
// The agreement's check box is named by the agreement's statement (the localisation key `key`),
// which the text beside it shows with its links: the statement is read once, with the box.
void nameAgreementButton(QPushButton* button, ClickableTextView* agreement, const QString& key);
// A label of the screens: its font and colour.
void styleSignInLabel(QLabel* label, const QFont& font, const QColor& colour);
// The #2A2A2A ground of a sign-in popup.
void styleSignInBackground(QWidget* screen);
// The ground of a small sign-in panel: #2F2F2F, a 1-point #4A4A4A border, corner radius 6.
void paintSignInPanel(QWidget* panel);
// The region row in `row`: "Country/Region:" in `label` (with the colon of the language), 8
// points, then `button`, which shows the selected region's name underlined, with an arrow after
// it, and is read with the caption: "Country/Region: Germany".
void assembleRegionRow(QWidget* row, QLabel* label, QPushButton* button);
void refreshRegionButton(QPushButton* button);
