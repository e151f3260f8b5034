/*
 * Checks, with tables of cases and no window, how slider positions map to view modes and icon
 * sizes and back, and which mode a wheel step leads to.
 */
#include <gtest/gtest.h>


#include "views/ViewModes.h"

namespace {

TEST(ViewModes, SliderPositionsMapToModesAndSizesAndBack) {
    struct Case {
        int position, mode;
        std::optional<double> size;
        QString toolTip;
    } cases[] = {
        {0, 6, {}, "Details"},       {1, 5, {}, "List"},          {2, 8, {}, "Content"},
        {3, 7, {}, "Tiles"},         {4, 4, {}, "Small icons"},   {5, 3, {}, "Medium icons"},
        {6, 2, {}, "Large icons"},   {7, 1, 160, "Icons · 160 pt"}, {8, 1, 256, "Icons · 256 pt"},
        {9, 1, 320, "Icons · 320 pt"},
    };
    for (const Case& c : cases) {
        const ViewSizeStop stop = viewSizeStop(c.position);
        EXPECT_EQ(stop.mode, c.mode) << "position " << c.position;
        EXPECT_EQ(stop.extraLargeSize, c.size) << "position " << c.position;
        // The functions want a size for every mode. Where the stop has none, 160 is passed and
        // must not affect the result: mode 2 still gives position 6.
        const double size = c.size.value_or(160);
        EXPECT_EQ(viewSizeSliderPosition(c.mode, size), c.position) << "mode " << c.mode;
        EXPECT_EQ(viewSizeToolTip(c.mode, size), c.toolTip);
    }
    EXPECT_EQ(viewSizeStop(-3).mode, 6) << "clamped";
    EXPECT_EQ(viewSizeStop(42).extraLargeSize, 320) << "clamped";
    // Sizes between the stops show at the next stop up.
    EXPECT_EQ(viewSizeSliderPosition(1, 200), 8);
    // 100 lies below the smallest stop, so the next one up is 160, at position 7.
    EXPECT_EQ(viewSizeSliderPosition(1, 100), 7);
    EXPECT_EQ(viewSizeSliderPosition(0, 160), 0) << "a mode not on the slider";
}

TEST(ViewModes, ControlWheelStepsThroughTheFourIconSizes) {
    // An empty result means the delta was too small to count as a step, while the same mode
    // returned means the step met the end of the range, as in 1 up or 4 down. Modes 6 and 8 are
    // not icon sizes and enter at 3 when going up.
    struct Case {
        int mode;
        double delta;
        std::optional<int> expected;
    } cases[] = {
        {6, 1, 3},  {6, -1, 4}, {1, 1, 1}, {4, -1, 4}, {2, 0.5, 1},
        {3, -120, 4}, {8, 1, 3},          {2, 0.005, std::nullopt}, {2, -0.01, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wheelStepMode(c.mode, c.delta), c.expected) << "mode " << c.mode << " delta " << c.delta;
}

}  // namespace
