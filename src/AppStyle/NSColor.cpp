/*
 * Builds QColor values from hex text, packed integers and 0 to 255 components by scaling each
 * channel to 0...1. The macro at the end defines the named colours, each passing its own name as
 * text through hex() on first use. Apart from those colours and the compiled pattern in hex(),
 * nothing is kept between calls.
 */
#include "AppStyle/NSColor.h"

#include <QRegularExpression>

QColor NSColor::hex(const QString& text, double alpha) {
    const QColor invalid = QColor::fromRgbF(1, 1, 1, 0);
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (digits.size() != 3 && digits.size() != 6) return invalid;
    // Doubling each character turns "F80" into "FF8800". A sign is doubled too, so "+F8" becomes
    // "++FF88" and is refused below.
    if (digits.size() == 3) {
        QString expanded;
        for (QChar c : digits) expanded += QString(2, c);
        digits = expanded;
    }
    // One hexadecimal number: an optional sign, then hexadecimal digits only (no blank, no second
    // sign, no "0x"). A negative number contributes its low 24 bits.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)([0-9A-Fa-f]+)")));
    const QRegularExpressionMatch match = number.match(digits);
    if (!match.hasMatch()) return invalid;
    const bool negative = match.capturedView(1) == QLatin1String("-");
    // At most six digits get here, so the conversion cannot overflow. "-00001" gives -1, whose low
    // 24 bits are FFFFFF: white.
    qint64 value = match.capturedView(2).toLongLong(nullptr, 16);
    if (negative) value = -value;
    const quint32 bits = static_cast<quint32>(value) & 0xFFFFFFu;
    return QColor::fromRgbF(((bits >> 16) & 0xFF) / 255.0f, ((bits >> 8) & 0xFF) / 255.0f, (bits & 0xFF) / 255.0f,
                            static_cast<float>(alpha));
}

QColor NSColor::fromRGBA(quint32 value) {
    return QColor::fromRgbF(((value >> 24) & 0xFF) / 255.0f, ((value >> 16) & 0xFF) / 255.0f,
                            ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f);
}

QColor NSColor::rgb(double r, double g, double b, double alpha) {
    return QColor::fromRgbF(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                            static_cast<float>(b / 255.0), static_cast<float>(alpha));
}

QColor NSColor::withAlpha(const QColor& colour, double alpha) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// The underscore makes a legal identifier of a name that starts with a digit, and #name hands
// hex() the same digits. The static local is built once, so the returned reference stays good
// between calls.
#define TARVO_NAMED_COLOUR(name)                                  \
    const QColor& NSColor::_##name() {                            \
        static const QColor colour = hex(QStringLiteral(#name));  \
        return colour;                                            \
    }
TARVO_NAMED_COLOUR(BABABA)
TARVO_NAMED_COLOUR(2A2A2A)
TARVO_NAMED_COLOUR(2F2F2F)
TARVO_NAMED_COLOUR(4A4A4A)
TARVO_NAMED_COLOUR(F1F1F1)
TARVO_NAMED_COLOUR(FF7A3D)
TARVO_NAMED_COLOUR(FFFFFF)
TARVO_NAMED_COLOUR(E31A1A)
TARVO_NAMED_COLOUR(FF3D3D)
TARVO_NAMED_COLOUR(212121)
TARVO_NAMED_COLOUR(666666)
TARVO_NAMED_COLOUR(000000)
TARVO_NAMED_COLOUR(393939)
TARVO_NAMED_COLOUR(9A9A9A)
TARVO_NAMED_COLOUR(8B8B8B)
#undef TARVO_NAMED_COLOUR
