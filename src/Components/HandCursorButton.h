#pragma once
#include <QPushButton>

// A link-like button: the pointing hand over its whole bounds, enabled or not.
class HandCursorButton : public QPushButton {
    Q_OBJECT
public:
    explicit HandCursorButton(QWidget* parent = nullptr);
};
