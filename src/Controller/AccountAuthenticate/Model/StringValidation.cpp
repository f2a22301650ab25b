/*
 * Judges by form alone whether a text can be an e-mail address or a phone number; the length is
 * tested first.
 */
#include "Controller/AccountAuthenticate/Model/StringValidation.h"

#include <QRegularExpression>

bool isValidEmail(const QString& text) {
    if (text.size() > 64) return false;
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    if (!pattern.isValid()) return false;
    return pattern.match(text).hasMatch();
}

bool isValidPhone(const QString& text) {
    if (text.size() != 11) return false;
    // Compares with ASCII bounds because QChar::isDigit would also accept digits of other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}
