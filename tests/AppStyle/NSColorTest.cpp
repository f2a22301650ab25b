#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {
struct HexCase {
    const char* text;
    int r, g, b;
    double alpha;
};
}

TEST(NSColor, HexTexts) {
    const HexCase cases[] = {
        {"#FF7A3D", 255, 122, 61, 1.0}, {"FF7A3D", 255, 122, 61, 1.0}, {"fa3", 255, 170, 51, 1.0},
        {"#ffaa33", 255, 170, 51, 1.0}, {"#552E2E", 0x55, 0x2E, 0x2E, 1.0},
        // Wrong length or not a number: white at alpha 0, whatever alpha was asked for.
        {"#FF7A3", 255, 255, 255, 0.0}, {"", 255, 255, 255, 0.0}, {"#", 255, 255, 255, 0.0}, {"GG0000", 255, 255, 255, 0.0},
        // One sign is part of the number; a negative one gives the low 24 bits of its two's complement.
        {"+FFFFF", 0x0F, 0xFF, 0xFF, 1.0}, {"#-00001", 255, 255, 255, 1.0}, {"-10000", 0xFF, 0x00, 0x00, 1.0},
        // Anything else that is not one hexadecimal number: a "0x" prefix, blanks, two signs, a lone
        // sign, a line break, a sign in the middle, digits of other scripts.
        {"#0x1234", 255, 255, 255, 0.0}, {"0X1234", 255, 255, 255, 0.0}, {" 12345", 255, 255, 255, 0.0},
        {"12345 ", 255, 255, 255, 0.0}, {"-+FFFF", 255, 255, 255, 0.0}, {"+-FFFF", 255, 255, 255, 0.0},
        {"++FFFF", 255, 255, 255, 0.0}, {"+", 255, 255, 255, 0.0}, {"-FF", 255, 255, 255, 0.0},
        {"FFFFF\n", 255, 255, 255, 0.0}, {"FF-FFF", 255, 255, 255, 0.0}, {"\t12345", 255, 255, 255, 0.0},
        {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93", 255, 255, 255, 0.0},
    };
    for (const HexCase& c : cases) {
        const QColor colour = NSColor::hex(QString::fromUtf8(c.text), 1.0);
        EXPECT_EQ(colour.red(), c.r) << c.text;
        EXPECT_EQ(colour.green(), c.g) << c.text;
        EXPECT_EQ(colour.blue(), c.b) << c.text;
        EXPECT_DOUBLE_EQ(colour.alphaF(), c.alpha) << c.text;
    }
    EXPECT_NEAR(NSColor::hex(QStringLiteral("#4A4A4A"), 0.5).alphaF(), 0.5, 0.01);
}

TEST(NSColor, NamedColoursAreSharedAndExact) {
    EXPECT_EQ(&NSColor::_2A2A2A(), &NSColor::_2A2A2A());
    EXPECT_EQ(NSColor::_FF7A3D(), QColor(0xFF, 0x7A, 0x3D));
    EXPECT_EQ(NSColor::_4A4A4A(), QColor(0x4A, 0x4A, 0x4A));
    EXPECT_EQ(NSColor::_8B8B8B(), QColor(0x8B, 0x8B, 0x8B));
    EXPECT_EQ(NSColor::fromRGBA(0x11223380u), QColor(0x11, 0x22, 0x33, 0x80));
    EXPECT_EQ(NSColor::rgb(255, 0, 51, 1.0), QColor(255, 0, 51));
}

TEST(NSFont, PingFangFacesUseNotoSansCjkAtPixelSizes) {
    const auto regular = NSFont::pingFangeScRegular(12);
    if (!regular) GTEST_SKIP() << "Noto Sans CJK SC is not installed";
    // Latin text first in the Latin face, when it is installed; everything else in the CJK face.
    EXPECT_EQ(regular->families().last(), QStringLiteral("Noto Sans CJK SC"));
    if (QFontDatabase::hasFamily(NSFont::latinFamily())) {
        EXPECT_EQ(regular->families().first(), NSFont::latinFamily());
    }
    EXPECT_EQ(regular->pixelSize(), 12);
    EXPECT_EQ(NSFont::pingFangeScBold(11)->weight(), QFont::DemiBold);
    EXPECT_FALSE(NSFont::displayLargeBold(20).has_value());
    EXPECT_EQ(NSFont::systemFont(10).pixelSize(), 10);
}
