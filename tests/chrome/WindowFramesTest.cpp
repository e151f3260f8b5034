/*
 * Checks the geometry behind window snapping, torn-off and detached windows and tab drops as plain
 * arithmetic: each test passes numbers in and compares the numbers that come back, without opening
 * a window. The frame tests run tables of cases and compare rectangles through text(), while the
 * rest call their functions directly. Visible frames mostly start below y 0, so a result that
 * forgets the screen's offset fails. No state is shared between tests, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <string>

#include "chrome/TabStripLayout.h"
#include "chrome/WindowFrames.h"

namespace {

// Frames are compared as strings so that a failed expectation prints position and size in readable
// form.
std::string text(const QRect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x " +
           std::to_string(r.height()) + ")";
}

TEST(SnapFrames, HalvesAndQuartersOfOddAndEvenVisibleFrames) {
    // y grows downwards: the top quarters start at the visible frame's top.
    const QRect odd(10, 30, 1279, 799);  // below a 30-pixel panel
    const QRect even(0, 0, 1280, 800);
    struct Case {
        int position;
        QRect visible;
        QRect frame;
    };
    // Rounding for the odd frame: 1279 / 2 gives 639 for the left, so the right part starts at 10
    // + 639 = 649 and takes the remaining 640. The upper part gets 400 of 799 rows, so the lower
    // one starts at 30 + 400 = 430 with 399.
    const Case cases[] = {
        {0, odd, {10, 30, 639, 799}},      // the left half is the smaller one
        {1, odd, {649, 30, 640, 799}},
        {2, odd, odd},
        {3, odd, odd},                     // restore is no layout
        {4, odd, {10, 30, 639, 400}},      // the top part is the larger one
        {5, odd, {649, 30, 640, 400}},
        {6, odd, {10, 430, 639, 399}},
        {7, odd, {649, 430, 640, 399}},
        {8, odd, odd},
        {-1, odd, odd},
        {0, even, {0, 0, 640, 800}},
        {7, even, {640, 400, 640, 400}},
        {5, QRect(0, 0, 1, 1), {0, 0, 1, 1}},
    };
    // The tiling check after this loop adds 1 because QRect::bottom() is the last row inside: 30 +
    // 400 - 1 = 429, and the quarter below starts at 430.
    for (const Case& c : cases)
        EXPECT_EQ(text(tarnSnapFrame(c.position, c.visible)), text(c.frame)) << "position " << c.position;
    // The parts tile the frame without gaps or overlaps.
    for (const int top : {4, 5})
        EXPECT_EQ(tarnSnapFrame(top, odd).bottom() + 1, tarnSnapFrame(top + 2, odd).top());
}

TEST(SnapFrames, AWindowFillsTheVisibleFrameWithinLessThanTwoPixels) {
    const QRect visible(0, 27, 1440, 873);
    EXPECT_TRUE(fillsVisibleFrame(visible, visible));
    // One pixel short at the left and top still counts as filled.
    EXPECT_TRUE(fillsVisibleFrame(QRect(1, 28, 1439, 872), visible));
    EXPECT_FALSE(fillsVisibleFrame(QRect(0, 27, 1438, 873), visible)) << "2 pixels narrower";
    // The size matches here; the position alone is enough to refuse.
    EXPECT_FALSE(fillsVisibleFrame(QRect(2, 27, 1440, 873), visible));
}

TEST(SnapFrames, ControlAltArrowsAreTheSnapKeys) {
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    EXPECT_EQ(snapPositionForKey(Qt::Key_Left, ctrlAlt), 0);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Right, ctrlAlt), 1);
    // Qt may report arrow keys with KeypadModifier, so that one is ignored, whereas an extra Shift
    // or Meta below turns the shortcut off.
    EXPECT_EQ(snapPositionForKey(Qt::Key_Up, ctrlAlt | Qt::KeypadModifier), 2);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Down, ctrlAlt), 3);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Left, ctrlAlt | Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Left, ctrlAlt | Qt::MetaModifier), std::nullopt);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Left, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(snapPositionForKey(Qt::Key_Home, ctrlAlt), std::nullopt);
}

TEST(TornOffWindows, ComeUpUnderThePointerInsideTheVisibleFrame) {
    const QRect visible(0, 30, 1440, 870);
    struct Case {
        const char* name;
        QPoint release;
        QSize size;
        QRect frame;
    };
    // The window is centred on the pointer with its top 20 pixels above it: 700 - 400 = 300 and
    // 300 - 20 = 280. Near the bottom right, 1030 and 870 are cut to 1440 - 800 = 640 and 900 -
    // 500 = 400.
    const Case cases[] = {
        {"top centre under the pointer", {700, 300}, {800, 500}, {300, 280, 800, 500}},
        {"near the bottom-right corner: pushed inside", {1430, 890}, {800, 500}, {640, 400, 800, 500}},
        {"near the top-left corner: pushed inside", {5, 31}, {800, 500}, {0, 30, 800, 500}},
        {"larger than the visible frame: shrunk to it", {700, 300}, {2000, 1200}, {0, 30, 1440, 870}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(tornOffWindowFrame(c.release, c.size, visible)), text(c.frame)) << c.name;
}

TEST(DetachedWindows, OpenBesideTheirSourceInsideTheVisibleFrame) {
    const QRect visible(0, 30, 1440, 870);
    struct Case {
        const char* name;
        QRect source;
        std::optional<QRect> visible;
        QRect frame;
    };
    // In the corner case 668, 428 is pushed back to 640, 400, exactly over the source. The
    // oversized window keeps its size: its left edge stays at 0 and its bottom at 900, so its top
    // lies at 900 - 1000 = -100.
    const Case cases[] = {
        {"28 right and 28 down", {100, 100, 800, 500}, visible, {128, 128, 800, 500}},
        {"from the bottom-right corner: moved back inside", {640, 400, 800, 500}, visible, {640, 400, 800, 500}},
        {"above the visible frame: moved down into it", {100, -100, 800, 500}, visible, {128, 30, 800, 500}},
        {"larger than the visible frame: its size, at the bottom-left", {0, 0, 1600, 1000}, visible,
         {0, -100, 1600, 1000}},
        {"on no screen: simply moved", {5000, 5000, 800, 500}, std::nullopt, {5028, 5028, 800, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(detachedWindowFrame(c.source, c.visible)), text(c.frame)) << c.name;
}

TEST(TabDropArithmetic, InsertionIndexScrollingAndDestinations) {
    // Three tabs 0-100, 100-200, 200-300; the second has no view yet.
    const QList<std::optional<double>> middles{50.0, std::nullopt, 250.0};
    EXPECT_EQ(tabInsertionIndex(middles, 10), 0);
    EXPECT_EQ(tabInsertionIndex(middles, 60), 1) << "a tab without a view lies infinitely far right";
    EXPECT_EQ(tabInsertionIndex({50.0, 150.0, 250.0}, 149.9), 1);
    // A pointer exactly on a middle already counts as past it.
    EXPECT_EQ(tabInsertionIndex({50.0, 150.0, 250.0}, 150), 2);
    EXPECT_EQ(tabInsertionIndex({50.0, 150.0, 250.0}, 999), 3) << "append";
    EXPECT_EQ(tabInsertionIndex({}, 5), 0);

    // A strip 400 wide showing 0-400 of 1000.
    EXPECT_EQ(tabDropScrollOffset(200, 400, 100, 1000), std::nullopt);
    // Near either end the offset moves by a step of 12, here 100 + 12.
    EXPECT_EQ(tabDropScrollOffset(377, 400, 100, 1000), 112.0);
    EXPECT_EQ(tabDropScrollOffset(23, 400, 100, 1000), 88.0);
    EXPECT_EQ(tabDropScrollOffset(-50, 400, 100, 1000), 88.0) << "left of the tabs counts as near the start";
    // 595 + 12 would be 607, but the last offset is 1000 - 400 = 600.
    EXPECT_EQ(tabDropScrollOffset(390, 400, 595, 1000), 600.0) << "never past the end";
    EXPECT_EQ(tabDropScrollOffset(10, 400, 5, 1000), 0.0);
    EXPECT_EQ(tabDropScrollOffset(390, 400, 0, 300), 0.0) << "a strip that fits does not scroll";

    // A B C: A released right of C's middle ends last; C left of A's middle ends first.
    EXPECT_EQ(tabMoveDestination(0, 3, 3), 2);
    EXPECT_EQ(tabMoveDestination(2, 0, 3), 0);
    EXPECT_EQ(tabMoveDestination(1, 1, 3), 1) << "just left of its own middle";
    EXPECT_EQ(tabMoveDestination(1, 2, 3), 1) << "just right of its own middle";
    // Taking the tab out shifts later positions down by one, and an index beyond the end is held
    // to the last tab, 2.
    EXPECT_EQ(tabMoveDestination(0, 9, 3), 2);

    EXPECT_EQ(tabInsertionMarkerX({{0, 100}, {100, 200}}, 1), 100);
    // Past the last tab the marker stands at that tab's right edge.
    EXPECT_EQ(tabInsertionMarkerX({{0, 100}, {100, 200}}, 2), 200);
    EXPECT_EQ(tabInsertionMarkerX({}, 0), 0);
}

}  // namespace
