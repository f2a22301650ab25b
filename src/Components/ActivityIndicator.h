#pragma once
#include "Components/AnimatedImageView.h"

// The spinning busy indicator: the "spinner_0" ... "spinner_7" frames, one turn per 0.8 s.
class ActivityIndicator : public AnimatedImageView {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    void startAnimation() { startAnimating(); }
    void stopAnimation() { stopAnimating(); }
};
