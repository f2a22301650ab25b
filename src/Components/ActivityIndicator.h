#pragma once
#include "Components/AnimatedImageView.h"

// The spinning busy indicator: the "spinner_0" ... "spinner_7" frames, one turn per 0.8 s. Screen
// readers meet it as a busy animation read by its accessible name (what is under way).
class ActivityIndicator : public AnimatedImageView {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    void startAnimation() { startAnimating(); }
    void stopAnimation() { stopAnimating(); }

    // Shown spinning in the place of `control` (a button or switch hidden while its work runs): the
    // keyboard on `control` comes here, in one move, before `control` hides, so it stays where the
    // user pressed instead of being passed along the window's Tab order.
    void standIn(QWidget* control);
    // The work is over: the keyboard held here goes, in one move, to `control` when it takes it
    // again, else to the nearest control after this place; then the indicator stops and hides.
    void finish(QWidget* control);
    bool holdsKeyboard() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
