/*
 * Sets the cursor once, at construction; everything else is QPushButton's behaviour.
 */
#include "Components/HandCursorButton.h"

HandCursorButton::HandCursorButton(QWidget* parent) : QPushButton(parent) { setCursor(Qt::PointingHandCursor); }
