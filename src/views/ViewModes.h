#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The eight view modes of a file list: 1 "Extra large icons" to 8 "Content"; 6 is the details
// table, the others the icon canvas.
const QHash<int, QString>& explorerViewNames();

// The largest icons any mode draws: the last of the three extra-large sizes.
inline constexpr double largestExtraLargeSize = 320;

// What one position (0 to 9, clamped) of the view-size slider shows: positions 7 to 9 are the
// extra-large icons at three sizes, the others keep the current size.
struct ViewSizeStop {
    int mode = 6;
    std::optional<double> extraLargeSize;
};
ViewSizeStop viewSizeStop(int position);

// The slider position and tool tip that show a mode and extra-large size.
int viewSizeSliderPosition(int mode, double extraLargeSize);
QString viewSizeToolTip(int mode, double extraLargeSize);

// The mode one Control+wheel step goes to: the icon sizes only (1 to 4), up towards larger icons
// for a positive delta; from any other mode the step starts at Small icons. None for a delta too
// small to count.
std::optional<int> wheelStepMode(int viewMode, double verticalDelta);

