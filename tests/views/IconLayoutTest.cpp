/*
 * Pins the geometry of the icon canvas with worked numbers and without opening a window.
 * IconLayout::compute turns a mode, an extra-large icon size, a viewport and an item count into
 * tile size, columns, rows and document size; the frame, icon, rename, hit-test and rectangle
 * queries then work from that result. The expected values rest on a margin of 10 around the tiles
 * and a gap of 4 between them, so changing either shifts many of these numbers. Two free functions
 * are covered as well: the scroll origin that reveals a tile, and the mode the canvas falls back
 * to.
 */
#include <gtest/gtest.h>

#include "views/IconLayout.h"

namespace {

// As many columns as fit are taken, counting the gap of 4, and the leftover is shared out:
// floor(1004 / 348) = 2 columns of (1000 - 4) / 2 = 498. When flexible, the count uses 90 % of the
// preferred width: floor(1004 / 313.6) = 3 columns of (1000 - 8) / 3. One column remains even
// where less than its preferred width is available.
TEST(IconLayout, GridColumnsFillTheWidthAndMayShrinkOnlyWhenFlexible) {
    struct Case {
        double available, preferred;
        bool flexible;
        int count;
        double width;
    } cases[] = {
        {1000, 344, true, 3, 330.6667},  // 90 % of 344 lets a third column in
        {1000, 344, false, 2, 498},
        {170, 344, true, 1, 170},        // one column, narrower than preferred
        {1, 120, true, 1, 1},
        {580, 120, true, 5, 112.8},
    };
    for (const Case& c : cases) {
        const GridColumns got = explorerGridColumns(c.available, c.preferred, 4, c.flexible);
        EXPECT_EQ(got.count, c.count) << c.available << " / " << c.preferred;
        EXPECT_NEAR(got.width, c.width, 0.001) << c.available << " / " << c.preferred;
    }
}

// A viewport 600 wide leaves 580 between the margins. The document height is rows, gaps and
// margins together, for tiles 5 * 82 + 4 * 4 + 20 = 446, and a smaller sum is raised to the
// viewport's height.
TEST(IconLayout, EveryModeAtGivenViewportSizes) {
    struct Case {
        const char* what;
        int mode;
        // The icon side asked for in mode 1. The tile's width less 16 caps it: 130 - 16 = 114, and
        // the tile is 56 higher than the icon, 170. The cap itself stops at 32.
        double extraLarge;
        QSizeF viewport;
        int count;
        // List mode fills columns downwards: (400 - 20 + 4) / 32 = 12 rows, so 100 items need 9
        // columns and a width of 9 * 238 + 8 * 4 + 20 = 2194. In the grid modes the second number
        // is the rows of the whole grid, and 1 when it is empty.
        int columns, rows;
        QSizeF tile, document;
        double iconSide;
    } cases[] = {
        {"large icons", 2, 160, {600, 400}, 10, 5, 2, {112.8, 118}, {600, 400}, 64},
        {"medium icons shrink below 102", 3, 160, {600, 400}, 10, 6, 2, {93.3333, 102}, {600, 400}, 48},
        {"small icons stretch", 4, 160, {600, 400}, 10, 2, 5, {288, 44}, {600, 400}, 32},
        {"tiles", 7, 160, {600, 400}, 10, 2, 5, {288, 82}, {600, 446}, 48},
        {"content", 8, 160, {600, 400}, 10, 1, 10, {580, 76}, {600, 816}, 40},
        {"extra large 160", 1, 160, {600, 400}, 10, 3, 4, {190.6667, 216}, {600, 896}, 160},
        {"extra large 320", 1, 320, {600, 400}, 2, 1, 2, {580, 376}, {600, 776}, 320},
        {"extra large in a narrow view", 1, 160, {150, 400}, 1, 1, 1, {130, 170}, {150, 400}, 114},
        {"list", 5, 160, {600, 400}, 100, 9, 12, {238, 28}, {2194, 400}, 20},
        {"empty list", 5, 160, {600, 400}, 0, 1, 12, {238, 28}, {600, 400}, 20},
        {"empty grid still counts a row", 2, 160, {600, 100}, 0, 5, 1, {112.8, 118}, {600, 138}, 64},
        {"viewport narrower than the margins", 2, 160, {15, 400}, 3, 1, 3, {1, 118}, {15, 400}, 64},
        {"extra large never below 32", 1, 160, {15, 400}, 1, 1, 1, {1, 88}, {15, 400}, 32},
        {"a huge folder is still arithmetic", 2, 160, {600, 400}, 100000, 5, 20000, {112.8, 118}, {600, 2440016}, 64},
        {"a mode the canvas does not draw lays out as content", 6, 160, {600, 400}, 1, 1, 1, {580, 76}, {600, 400}, 48},
    };
    for (const Case& c : cases) {
        const IconLayout layout = IconLayout::compute(c.mode, c.extraLarge, c.viewport, c.count);
        EXPECT_EQ(layout.columns, c.columns) << c.what;
        EXPECT_EQ(layout.rowsPerColumn, c.rows) << c.what;
        // Tile widths come from a division, such as 560 / 6, so sizes are compared with a
        // tolerance.
        EXPECT_NEAR(layout.cellSize.width(), c.tile.width(), 0.001) << c.what;
        EXPECT_NEAR(layout.cellSize.height(), c.tile.height(), 0.001) << c.what;
        EXPECT_NEAR(layout.documentSize.width(), c.document.width(), 0.001) << c.what;
        EXPECT_NEAR(layout.documentSize.height(), c.document.height(), 0.001) << c.what;
        EXPECT_DOUBLE_EQ(layout.iconSide(), c.iconSide) << c.what;
    }
}

TEST(IconLayout, FramesIconsAndRenameEditorsFollowTheIndex) {
    const IconLayout large = IconLayout::compute(2, 160, {600, 400}, 10);
    // With 5 columns, index 7 is column 2 of row 1, both counted from 0.
    const QRectF seventh = large.itemFrame(7);
    EXPECT_NEAR(seventh.x(), 10 + 2 * (112.8 + 4), 0.001);
    EXPECT_NEAR(seventh.y(), 10 + 1 * (118 + 4), 0.001);
    // Icons above the name sit centred at the top; beside it, 8 in from the left.
    EXPECT_EQ(large.iconRect(QRectF(0, 0, 120, 118)), QRectF(28, 8, 64, 64));
    // Here the index runs down first: with 12 rows a column, 13 is column 1, row 1, one step of
    // 238 + 4 across and one of 28 + 4 down.
    const IconLayout list = IconLayout::compute(5, 160, {600, 400}, 100);
    EXPECT_EQ(list.itemFrame(13).topLeft(), QPointF(10 + 242, 10 + 32));
    EXPECT_EQ(list.iconRect(list.itemFrame(0)), QRectF(18, 14, 20, 20));

    // Extra large at 320 in tiles 200 wide: the icon is 184 and the editor sits 198 below the top.
    IconLayout extraLarge = IconLayout::compute(1, 320, {220, 400}, 1);
    ASSERT_DOUBLE_EQ(extraLarge.cellSize.width(), 200);
    EXPECT_DOUBLE_EQ(extraLarge.iconSide(), 184);
    // The editor is inset 4 on both sides and starts 6 below the icon: 8 + 184 + 6 = 198.
    EXPECT_EQ(extraLarge.renameRect(extraLarge.itemFrame(0)), QRectF(14, 10 + 198, 192, 24));
    const IconLayout tiles = IconLayout::compute(7, 160, {600, 400}, 1);
    // Beside the icon, the editor starts 9 past it, 8 + 48 + 9 = 65, and ends 6 before the tile's
    // right edge.
    EXPECT_EQ(tiles.renameRect(QRectF(0, 0, 288, 82)), QRectF(65, 8, 288 - 65 - 6, 24));
    const IconLayout small = IconLayout::compute(4, 160, {600, 400}, 1);
    EXPECT_EQ(small.renameRect(QRectF(0, 0, 100, 44)), QRectF(49, 10, 45, 24));
    // The plain sum would leave 60 - 49 - 6 = 5, too narrow to type in.
    EXPECT_EQ(small.renameRect(QRectF(0, 0, 60, 44)).width(), 30) << "never narrower than 30";
}

// Dividing by the tile step is not enough for a hit. A point in the gap has to be refused, an
// index at or past the count too, and a row number as large as 1e12 / 122 does not fit an int. In
// List mode the y of 395 falls in row 12, which would otherwise read as index 12, the first tile
// of the next column.
TEST(IconLayout, HitTestsFindTilesButNotMarginsGapsOrEmptySlots) {
    const IconLayout large = IconLayout::compute(2, 160, {600, 400}, 8);
    const IconLayout list = IconLayout::compute(5, 160, {600, 400}, 100);
    struct Case {
        const char* what;
        const IconLayout& layout;
        int count;
        QPointF point;
        std::optional<int> expected;
    } cases[] = {
        {"first tile's corner", large, 8, {10, 10}, 0},
        {"gap after the first tile", large, 8, {125, 10}, std::nullopt},
        {"second row, second column", large, 8, {130, 140}, 6},
        {"gap below the first row", large, 8, {130, 130}, std::nullopt},
        {"left margin", large, 8, {5, 50}, std::nullopt},
        {"empty slot after the last tile", large, 8, {10 + 3 * 116.8 + 5, 140}, std::nullopt},
        {"far below every row", large, 8, {20, 1e12}, std::nullopt},
        {"list column 1, row 3", list, 100, {10 + 242 + 1, 10 + 32 * 3 + 1}, 15},
        {"list below the last row of a column", list, 100, {20, 10 + 12 * 32 + 1}, std::nullopt},
        {"list past the last column", list, 100, {10 + 9 * 242 + 1, 20}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.layout.itemAt(c.point, c.count), c.expected) << c.what;
}

TEST(IconLayout, TilesMeetingARectangleAreExactlyThoseWhoseFramesOverlapIt) {
    // The drawing walks only these, so a miss would leave a tile unpainted.
    const QRectF rects[] = {{0, 0, 600, 400}, {125, 125, 1, 1}, {300, 700, 50, 900}, {-50, -50, 20, 20},
                            {10, 10, 0.5, 0.5}, {1000, 50, 2000, 30}, {0, 5000, 600, 1}};
    for (const int mode : {1, 2, 3, 4, 5, 7, 8}) {
        // Not a multiple of the column count in large icons: 27 full rows of 5 and a last one of
        // 2, so the partly filled end is tested too.
        const int count = 137;
        const IconLayout layout = IconLayout::compute(mode, 160, {600, 400}, count);
        for (const QRectF& rect : rects) {
            std::vector<int> expected;
            // Testing each frame in turn gives the reference answer, in ascending order, and
            // itemsMeeting has to return the same order. QRectF::intersects wants a real overlap,
            // so touching edges do not count.
            for (int index = 0; index < count; ++index)
                if (layout.itemFrame(index).intersects(rect)) expected.push_back(index);
            EXPECT_EQ(layout.itemsMeeting(rect, count), expected) << "mode " << mode << " rect " << rect.x() << ","
                                                                   << rect.y();
        }
    }
}

// The target's bottom at 600 in a view 400 high gives 600 - 400 = 200. Near the end, 2050 - 400 =
// 1650 is cut to the last possible origin, 2000 - 400 = 1600. For a target taller than the view,
// aligning the bottom would hide its top, so the top wins.
TEST(IconLayout, RevealingMovesAsLittleAsPossibleAndStaysInTheDocument) {
    const QSizeF document(600, 2000);
    struct Case {
        const char* what;
        QRectF visible, target;
        QPointF expected;
    } cases[] = {
        {"already visible", {0, 100, 600, 400}, {10, 200, 100, 100}, {0, 100}},
        {"below: its bottom edge comes to the bottom", {0, 0, 600, 400}, {10, 500, 100, 100}, {0, 200}},
        {"above: its top edge comes to the top", {0, 800, 600, 400}, {10, 300, 100, 100}, {0, 300}},
        {"taller than the view: its top", {0, 0, 600, 400}, {10, 500, 100, 900}, {0, 500}},
        {"past the end: held at the end", {0, 0, 600, 400}, {10, 1950, 100, 100}, {0, 1600}},
        {"before the start: held at the start", {0, 300, 600, 400}, {6, -4, 100, 100}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(originRevealing(c.visible, c.target, document), c.expected) << c.what;
}

TEST(IconLayout, ModesTheCanvasDoesNotDrawShowAsMediumIcons) {
    for (const int mode : {1, 2, 3, 4, 5, 7, 8}) EXPECT_EQ(iconCanvasMode(mode), mode);
    // IconLayout::compute gives mode 6 the content tile instead, so the mode has to be mapped here
    // before the layout is computed for medium icons to appear.
    for (const int mode : {6, 0, 9, -1}) EXPECT_EQ(iconCanvasMode(mode), 3);
}

}  // namespace
