#pragma once
#include <QChar>
#include <QString>

// `text` followed by the sign `sign` (":", "%", "?", "!" or ";") as the current language sets it:
// French puts a no-break space before each of them ("Version actuelle :", "80 %"), German and
// Spanish before "%", Chinese and Japanese write the full-width colon, question and exclamation
// marks. Every text the code joins with such a sign goes through here.
QString withSign(const QString& text, QChar sign);
// A caption and its value joined by a colon as the current language writes it ("Version: 1.0.0",
// "Version : 1.0.0", "版本：1.0.0").
QString captioned(const QString& caption, const QString& value);
