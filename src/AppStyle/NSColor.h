#pragma once
#include <QColor>
#include <QString>

// The colours of the application's dark style. Named colours are built once from their hex text
// and shared; `hex` is the constructor the screens use for their own colour texts.
struct NSColor {
    // "#RRGGBB", "RRGGBB" or a three-digit short form; any other text is white at alpha 0.
    static QColor hex(const QString& text, double alpha = 1.0);
    // 0xRRGGBBAA.
    static QColor fromRGBA(quint32 value);
    // Components 0...255, alpha 0...1.
    static QColor rgb(double r, double g, double b, double alpha = 1.0);
    static QColor Color(double r, double g, double b, double a) { return rgb(r, g, b, a); }
    // The same colour with its alpha replaced.
    static QColor withAlpha(const QColor& colour, double alpha);

    static const QColor& _BABABA();
    static const QColor& _2A2A2A();
    static const QColor& _2F2F2F();
    static const QColor& _4A4A4A();
    static const QColor& _F1F1F1();
    static const QColor& _FF7A3D();
    static const QColor& _FFFFFF();
    static const QColor& _E31A1A();
    static const QColor& _FF3D3D();
    static const QColor& _212121();
    static const QColor& _666666();
    static const QColor& _000000();
    static const QColor& _393939();
    static const QColor& _9A9A9A();
    static const QColor& _8B8B8B();

    // The desktop's orange (#FF9500), apart from the brand orange `_FF7A3D`.
    static QColor systemOrange() { return QColor(0xFF, 0x95, 0x00); }
};
