/*
 * Translates between view modes, extra-large icon sizes and slider positions, and finds the mode a
 * wheel step leads to. viewSizeStop and viewSizeSliderPosition undo each other at all ten stops,
 * so their tables and limits must change together.
 */
#include "views/ViewModes.h"


#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Slider positions from left (Details) to right (the largest icons).
constexpr std::array<int, 8> sliderOrder = {6, 5, 8, 7, 4, 3, 2, 1};
constexpr std::array<double, 3> extraLargeSizes = {160, 256, largestExtraLargeSize};

}  // namespace

const QHash<int, QString>& explorerViewNames() {
    static const QHash<int, QString> names = {
        {1, QStringLiteral("Extra large icons")}, {2, QStringLiteral("Large icons")},
        {3, QStringLiteral("Medium icons")},      {4, QStringLiteral("Small icons")},
        {5, QStringLiteral("List")},              {6, QStringLiteral("Details")},
        {7, QStringLiteral("Tiles")},             {8, QStringLiteral("Content")},
    };
    return names;
}

ViewSizeStop viewSizeStop(int position) {
    position = std::clamp(position, 0, 9);
    // Position 8 gives mode 1 at 256; the last entry of sliderOrder is never read here.
    if (position >= 7) return {1, extraLargeSizes[position - 7]};
    return {sliderOrder[position], std::nullopt};
}

int viewSizeSliderPosition(int mode, double extraLargeSize) {
    // Sizes between two stops go to the larger one: 200 gives 8, 300 gives 9.
    if (mode == 1) return extraLargeSize <= 160 ? 7 : extraLargeSize <= 256 ? 8 : 9;
    const auto found = std::find(sliderOrder.begin(), sliderOrder.end(), mode);
    return found == sliderOrder.end() ? 0 : int(found - sliderOrder.begin());
}

QString viewSizeToolTip(int mode, double extraLargeSize) {
    if (mode == 1) return QStringLiteral("Icons \u00B7 %1 pt").arg(qint64(extraLargeSize));
    return explorerViewNames().value(mode);
}

std::optional<int> wheelStepMode(int viewMode, double verticalDelta) {
    if (std::abs(verticalDelta) <= 0.01) return std::nullopt;
    // From Details (6) the start is 4, so a positive delta gives 3 and a negative one stays at 4.
    const int start = viewMode >= 1 && viewMode <= 4 ? viewMode : 4;
    return std::clamp(verticalDelta > 0 ? start - 1 : start + 1, 1, 4);
}

