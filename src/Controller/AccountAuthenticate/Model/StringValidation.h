#pragma once
#include <QString>

// Account-name checks of the sign-in screens.
// At most 64 characters and the whole text matches ^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$.
bool isValidEmail(const QString& text);
// Exactly 11 characters, every one an ASCII digit.
bool isValidPhone(const QString& text);
