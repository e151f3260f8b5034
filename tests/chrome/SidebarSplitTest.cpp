/*
 * Checks the width of the sidebar pane: first the arithmetic that limits a dragged or stored
 * width, then the painted divider, then real mouse presses on the divider in a shown window. A
 * drag changes the width at once, but the value goes to the stored defaults only at the release,
 * and the next window takes its width from there. The tests share those defaults, so the expected
 * 240 holds only while nothing has been stored.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ChromeTestSupport.h"
#include "chrome/SidebarSplit.h"
#include "explorer/ExplorerFixture.h"

// The limits have an order. The content's 320 pixels cap the pane first: 600 − 320 = 280. In a
// split of 450 that cap would be 130, and there the minimum of 180 wins, at the content's expense.
TEST(SidebarSplit, DraggedWidthStaysWithinItsBounds) {
    struct Case { int x; int splitWidth; int expected; };
    const Case cases[] = {
        {100, 1250, 180},  // never narrower than 180
        {300, 1250, 300},
        {900, 1250, 480},  // never wider than 480
        {400, 600, 280},   // the content keeps 320
        {300, 450, 180},   // a split under 500 leaves the pane at 180
        {100, 450, 180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExplorerSidebarSplit::draggedWidth(c.x, c.splitWidth), c.expected)
            << "x " << c.x << " in " << c.splitWidth;
}

// A missing, zero or negative value counts as nothing stored and gives the default of 240, not the
// minimum. A positive value is rounded (299.6 gives 300) and brought between 180 and 480.
TEST(SidebarSplit, StoredWidthIsReadWithinItsBounds) {
    struct Case { std::optional<double> stored; int expected; };
    const Case cases[] = {
        {std::nullopt, 240}, {0, 240}, {-50, 240}, {1000, 480}, {100, 180}, {300, 300}, {299.6, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExplorerSidebarSplit::widthFromStored(c.stored), c.expected)
            << "stored " << (c.stored ? *c.stored : -1);
}

TEST(SidebarSplit, DividerLineSitsAtThePanesRightEdge) {
    ExplorerSidebarSplit split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.resize(800, 100);
    split.setSidebarWidth(250);
    const QImage image = renderOn(&split);
    // The line is one pixel wide, at x = 250 for a pane of 250 pixels (0 to 249). The band that
    // takes the mouse is wider: 245 to 255, which is 11 pixels centred on the line.
    EXPECT_TRUE(near(image.pixelColor(250, 50), over(QColor::fromRgbF(1, 1, 1, 0.1f), Qt::black)));
    EXPECT_EQ(image.pixelColor(249, 50), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(251, 50), QColor(Qt::black));
    EXPECT_EQ(split.handleRect(), QRect(245, 0, 11, 100)) << "5 pixels either side of the line";
}

namespace {

ExplorerSidebarSplit* splitOf(Explorer* window) { return window->findChild<ExplorerSidebarSplit*>(); }

// The widget that takes presses in the divider's band.
QWidget* gripOf(ExplorerSidebarSplit* split) { return split->childAt(split->handleRect().center()); }

}  // namespace

TEST(SidebarSplit, DraggingTheDividerResizesThePaneLiveAndTheNextWindowKeepsIt) {
    ExplorerFixture f({});
    ASSERT_TRUE(f.showOnScreen());
    ExplorerSidebarSplit* split = splitOf(f.window.get());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->sidebarWidth(), 240);
    QWidget* grip = gripOf(split);
    // childAt returns null where no child lies, so this also proves that a separate widget covers
    // the band.
    ASSERT_TRUE(grip && grip != split);
    EXPECT_EQ(grip->cursor().shape(), Qt::SplitHCursor);

    const QPoint start = split->handleRect().center();
    // The grip moves with the divider during the drag. Each position is therefore given in the
    // split's coordinates and mapped to the grip at the moment it is sent.
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFrom(split, start));
    QTest::mouseMove(grip, grip->mapFrom(split, QPoint(300, start.y())));
    EXPECT_EQ(split->sidebarWidth(), 300) << "the pane follows the pointer";
    EXPECT_EQ(split->handleRect().center().x(), 300) << "and the band follows the divider";
    EXPECT_FALSE(Defaults::standard().numberValue("sidebar.width.v2")) << "nothing is written during the drag";
    // The pointer goes beyond the minimum and comes back. The pane must end at 330, where the
    // pointer is, without an offset left over from the stretch in which the width was held at its
    // limit.
    QTest::mouseMove(grip, grip->mapFrom(split, QPoint(50, start.y())));
    QTest::mouseMove(grip, grip->mapFrom(split, QPoint(330, start.y())));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(split, QPoint(330, start.y())));
    EXPECT_EQ(split->sidebarWidth(), 330);
    EXPECT_EQ(Defaults::standard().numberValue("sidebar.width.v2"), 330.0);

    Explorer next(QUrl::fromLocalFile(f.dir.path()));
    EXPECT_EQ(splitOf(&next)->sidebarWidth(), 330);
}

TEST(SidebarSplit, AClickInTheBandSavesTheWidthAsItStands) {
    ExplorerFixture f({});
    ASSERT_TRUE(f.showOnScreen());
    ExplorerSidebarSplit* split = splitOf(f.window.get());
    // Press and release without a move between them. The release still stores a width, the
    // unchanged 240, and ends the drag state.
    QTest::mouseClick(gripOf(split), Qt::LeftButton, {}, QPoint(5, 50));
    EXPECT_EQ(split->sidebarWidth(), 240);
    EXPECT_EQ(Defaults::standard().numberValue("sidebar.width.v2"), 240.0);
    EXPECT_FALSE(split->draggingDivider());
}
