/*
 * Checks what a battery view shows for a percentage and for a voltage: the picture's name, the
 * label, and the length and colour of the bar. Each table row gets a fresh view, so no colour
 * carries over from the row before. The last test goes into the charging picture and back, where
 * the order of the calls decides what is seen.
 */
#include "Components/BatteryLevelView.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(BatteryLevelView, PercentThresholds) {
    struct Case {
        double level;
        const char* picture;
        const char* label;
        int barWidth;
        bool red;
    };
    // The bar gets 0.16 pixel per percent, set on whole pixels, and the label drops the fraction:
    // 57.9 makes 9.264, so 9 pixels and "57%". Red includes 20 itself; 20.5 is green although its
    // label also says 20%.
    const Case cases[] = {
        {0, "icon_empty_battery", "0%", 0, false},   {20, "icon_low_battery", "20%", 3, true},
        {20.5, "icon_full_battery", "20%", 3, false}, {57.9, "icon_full_battery", "57%", 9, false},
        {100, "icon_full_battery", "100%", 16, false}, {-5, "icon_empty_battery", "0%", 0, false},
        {std::nan(""), "icon_empty_battery", "0%", 0, false},
        // Above 100 the level is shown as given: its text and a bar as long as the level makes it.
        {100.5, "icon_full_battery", "100%", 16, false}, {250, "icon_full_battery", "250%", 40, false},
    };
    for (const Case& c : cases) {
        BatteryLevelView view;
        view.setLevel(c.level);
        EXPECT_EQ(view.imageName(), QLatin1String(c.picture)) << c.level;
        EXPECT_EQ(view.titleLabel()->text(), QLatin1String(c.label)) << c.level;
        EXPECT_EQ(view.batteryLevelView()->geometry(), QRect(39, 9, c.barWidth, 6)) << c.level;
        // An empty level leaves the bar's colour as it was, so the red column means nothing in
        // those rows and is not compared.
        if (c.picture != std::string("icon_empty_battery")) {
            EXPECT_EQ(view.barColor(), c.red ? BatteryLevelView::red() : BatteryLevelView::green()) << c.level;
        }
    }
}

TEST(BatteryLevelView, EmptyLevelKeepsTheBarColour) {
    BatteryLevelView view;
    view.setLevel(10);
    view.setLevel(0);
    EXPECT_EQ(view.barColor(), BatteryLevelView::red());
}

TEST(BatteryLevelView, Parlon2VoltSteps) {
    struct Case {
        double volts;
        const char* picture;
        const char* label;
        int barWidth;
        bool green;
    };
    // Volts fall into steps of 20%. The edge at 3.9 belongs to the lower step: 3.91 reads 80%, 3.9
    // reads 60%.
    const Case cases[] = {
        {4.2, "icon_full_battery", "100%", 16, true},  {4.08, "icon_full_battery", "80%", 13, true},
        {3.91, "icon_full_battery", "80%", 13, true},  {3.9, "icon_full_battery", "60%", 10, true},
        {3.785, "icon_full_battery", "40%", 6, true},  {3.6, "icon_full_battery", "40%", 6, true},
        {3.5, "icon_low_battery", "20%", 3, false},    {3.0, "icon_empty_battery", "0%", 0, false},
        {0, "icon_empty_battery", "0%", 0, false},
    };
    for (const Case& c : cases) {
        BatteryLevelView view;
        view.setLevelWithParl2(c.volts);
        EXPECT_EQ(view.imageName(), QLatin1String(c.picture)) << c.volts;
        EXPECT_EQ(view.titleLabel()->text(), QLatin1String(c.label)) << c.volts;
        EXPECT_EQ(view.batteryLevelView()->width(), c.barWidth) << c.volts;
        // barWidth() keeps the fraction that the widget's whole-pixel width loses: 80% is 12.8
        // here and 13 in the geometry.
        EXPECT_NEAR(view.barWidth(), c.barWidth == 13 ? 12.8 : c.barWidth == 10 ? 9.6 : c.barWidth == 6 ? 6.4 : c.barWidth == 3 ? 3.2 : c.barWidth, 1e-9);
        EXPECT_EQ(view.barColor(), c.green ? BatteryLevelView::green() : BatteryLevelView::red()) << c.volts;
    }
}

TEST(BatteryLevelView, ChargingHidesBarAndLabelUntilTheNextLevel) {
    BatteryLevelView view;
    // Children of a window that is not shown report isVisible() as false, so without this the
    // checks for hiding would pass for nothing.
    view.show();
    view.setLevel(50);
    view.setIsCharging(true);
    EXPECT_EQ(view.imageName(), QStringLiteral("charging"));
    EXPECT_FALSE(view.batteryLevelView()->isVisible());
    EXPECT_FALSE(view.titleLabel()->isVisible());
    view.setIsCharging(false);  // alone it changes nothing
    EXPECT_EQ(view.imageName(), QStringLiteral("charging"));
    view.setLevelWithParl2(3.95);
    EXPECT_TRUE(view.batteryLevelView()->isVisible());
    EXPECT_TRUE(view.titleLabel()->isVisible());
    EXPECT_EQ(view.imageName(), QStringLiteral("icon_full_battery"));
    EXPECT_EQ(view.batteryFrameImg()->geometry(), QRect(36, 0, 24, 24));
}
