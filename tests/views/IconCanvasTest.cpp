/*
 * Checks how the icon view takes a new listing, lays out and scrolls its tiles, follows the
 * pointer, caches icons and describes tiles to assistive tools. Tests hand entries, a selection
 * and a mode to update and then inspect the canvas. Many expected numbers rest on the 600 by 400
 * view of ShownIconView and, in mode 2, on five columns of tiles 112.8 wide and 118 high, with
 * gaps of 4 and margins of 10. Reduced motion and wheel lines are set for the whole program, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "chrome/Palette.h"
#include "media/MediaThumbnails.h"
#include "platform/ReduceMotion.h"
#include "views/ExplorerIconView.h"
#include "views/IconViewAccessibility.h"
#include "IconViewSupport.h"

namespace {

TEST(IconCanvasUpdate, ARefreshOfTheSameListKeepsFocusCachesAndPlace) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(iconEntries(60), {3}, 2);
    EXPECT_EQ(canvas.focusIndex, 3);
    EXPECT_EQ(canvas.anchorIndex, 3);
    // These values differ from what a reset would leave: with tile 3 selected, a new list would
    // set focus and anchor to 3 and clear the rest.
    canvas.focusIndex = 5;
    canvas.anchorIndex = 6;
    canvas.controlFocusMode = true;
    canvas.typePrefix = QStringLiteral("ab");
    canvas.iconCache.insert(QStringLiteral("kept"), QIcon());
    shown.view->scrollView->verticalScrollBar()->setValue(50);

    // New sizes and dates on the same URLs in the same order: not a new list.
    shown.view->update(iconEntries(60, 999), {3}, 2);
    EXPECT_EQ(canvas.focusIndex, 5);
    EXPECT_EQ(canvas.anchorIndex, 6);
    EXPECT_TRUE(canvas.controlFocusMode);
    EXPECT_EQ(canvas.typePrefix, QStringLiteral("ab"));
    EXPECT_TRUE(canvas.iconCache.contains(QStringLiteral("kept")));
    EXPECT_EQ(shown.origin().y(), 50) << "no scrolling";
    EXPECT_EQ(canvas.entries[0].size, 999) << "the new values are shown";

    // The same URLs in another order are a new list.
    QList<Entry> reversed = iconEntries(60);
    // The order alone makes it a new list. Focus and anchor go to the first selected index, 40.
    // That tile is in row 8 with its top at 10 + 8 * 122 = 986, so the view has to scroll from 50
    // to show it.
    std::reverse(reversed.begin(), reversed.end());
    shown.view->update(reversed, {40, 45}, 2);
    EXPECT_EQ(canvas.focusIndex, 40);
    EXPECT_EQ(canvas.anchorIndex, 40);
    EXPECT_FALSE(canvas.controlFocusMode);
    EXPECT_TRUE(canvas.typePrefix.isEmpty());
    EXPECT_FALSE(canvas.iconCache.contains(QStringLiteral("kept")));
    EXPECT_TRUE(canvas.visibleRect().contains(canvas.itemFrame(40))) << "the first selected tile scrolled into view";
}

TEST(IconCanvasUpdate, SelectionModeAndSizeChangesFromOutside) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(iconEntries(5), {}, 2);
    canvas.controlFocusMode = true;

    // Of 7, 2 and -1, just 2 lies within 0 to 4. The list is the same as before, but a selection
    // that differs from the canvas's own still moves focus and anchor and ends the control focus
    // mode.
    shown.view->update(iconEntries(5), {7, 2, -1}, 2);
    EXPECT_EQ(canvas.selection, IndexSet({2})) << "indexes outside the list are dropped";
    EXPECT_EQ(canvas.focusIndex, 2);
    EXPECT_EQ(canvas.anchorIndex, 2);
    EXPECT_FALSE(canvas.controlFocusMode);

    // Requests the canvas does not take as modes fall back to 3; 6 belongs to the details table.
    for (const int requested : {6, 0, 9}) {
        shown.view->update(iconEntries(5), {2}, requested);
        EXPECT_EQ(canvas.mode, 3) << "requested " << requested;
    }

    // Only the extra-large size changes: a new layout without scrolling.
    shown.view->update(iconEntries(40), {}, 1, 160);
    shown.view->scrollView->verticalScrollBar()->setValue(120);
    const QSizeF before = canvas.cellSize();
    shown.view->update(iconEntries(40), {}, 1, 320);
    EXPECT_NE(canvas.cellSize(), before);
    EXPECT_EQ(shown.origin().y(), 120);

    // Index 3 has no tile in an empty list, so focus and anchor are cleared. The canvas does not
    // shrink to nothing but stays as large as the viewport.
    shown.view->update(QList<Entry>(), IndexSet{3}, 1, 320);
    EXPECT_EQ(shown.origin(), QPoint(0, 0)) << "an empty list starts at the top left";
    EXPECT_FALSE(canvas.focusIndex.has_value());
    EXPECT_FALSE(canvas.anchorIndex.has_value());
    EXPECT_EQ(canvas.size(), QSize(600, 400)) << "the document fills the visible area";
}

TEST(IconCanvasUpdate, ResizingLaysOutAgainButScrollingDoesNot) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(iconEntries(200), {}, 2);
    EXPECT_EQ(canvas.columns(), 5);
    canvas.layout.columns = 99;  // a pass would put it back
    shown.view->scrollView->verticalScrollBar()->setValue(300);
    EXPECT_EQ(canvas.columns(), 99) << "scrolling alone keeps the layout";
    // The new width forces a layout pass. The step from tile to tile was (600 - 20 + 4) / 5 =
    // 116.8 and becomes (800 - 20 + 4) / 7 = 112: the columns share the whole width.
    shown.view->resize(800, 400);
    EXPECT_EQ(canvas.lastViewportSize, QSizeF(800, 400));
    EXPECT_EQ(canvas.columns(), 7);
    EXPECT_EQ(canvas.width(), 800);
}

TEST(IconCanvasScrolling, ATileComesIntoViewWithRoomAroundIt) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(iconEntries(100), {}, 2);
    shown.view->scrollToItem(99);
    const QRectF last = canvas.itemFrame(99);
    // Tile 99 is in row 19, counted from 0: its top is at 10 + 19 * 122 = 2328 and its bottom at
    // 2446. With 4 pixels of room below it and a height of 400, the view starts at 2050.
    EXPECT_EQ(shown.origin().y(), int(last.bottom() + 4 - 400));
    const QPoint before = shown.origin();
    shown.view->scrollToItem(100);
    shown.view->scrollToItem(-1);
    EXPECT_EQ(shown.origin(), before) << "no such tile, no movement";
}

TEST(IconCanvasScrolling, ListModeTurnsAVerticalWheelSideways) {
    ShownIconView shown;
    shown.view->update(iconEntries(100), {}, 5);
    ASSERT_EQ(shown.canvas().width(), 2194);
    ExplorerIconScrollView& scroll = *shown.view->scrollView;
    // The timer would first fire in an hour, so the glide stays where it began and the test can
    // check its destination alone.
    scroll.setTickInterval(std::chrono::hours(1));

    // One notch is as many wheel lines as the desktop says.
    const int lines = QApplication::wheelScrollLines();
    setReduceMotion(false);
    shown.wheel(QPoint(0, -120));
    EXPECT_EQ(scroll.glideDestination(), QPointF(18 * lines, 0)) << "a notch down glides 18 a line to the right";
    // Ends the unfinished glide at the left edge, so the jumps below are counted from 0.
    scroll.stopSmoothing();

    setReduceMotion(true);
    shown.wheel(QPoint(0, -120));
    EXPECT_EQ(shown.origin(), QPoint(16 * lines, 0)) << "without motion a notch jumps 16 a line";
    shown.wheel(QPoint(0, 0), QPoint(0, -30));
    EXPECT_EQ(shown.origin(), QPoint(16 * lines + 30, 0)) << "precise deltas move one to one";
    // Two notches back overshoot: with 3 lines the view is at 48 + 30 = 78 and would move 96 to
    // the left, to -18, so it stops at 0.
    shown.wheel(QPoint(0, 240));
    EXPECT_EQ(shown.origin(), QPoint(0, 0)) << "never before the first column";
    shown.wheel(QPoint(0, -120 * 1000));
    EXPECT_EQ(shown.origin(), QPoint(2194 - 600, 0)) << "never past the last";
    shown.wheel(QPoint(-120, 120));
    EXPECT_EQ(shown.origin(), QPoint(2194 - 600, 0)) << "as much sideways as down: the ordinary handling";
    setReduceMotion(std::nullopt);

    bool offered = false;
    // The assignment is also the return value, and true tells the view that the owner has used the
    // wheel.
    shown.view->onMouseWheel = [&](QWheelEvent*) { return offered = true; };
    shown.wheel(QPoint(0, 120));
    EXPECT_TRUE(offered);
    EXPECT_FALSE(scroll.isGliding()) << "an owner that takes the wheel stops the scrolling";
    EXPECT_EQ(shown.origin(), QPoint(2194 - 600, 0));
}

// A notch glides as many lines of 18 pixels as the desktop's wheel setting says, in every mode
// that glides: down the grid modes, sideways in List.
TEST(IconCanvasScrolling, ANotchGlidesTheDesktopsWheelLinesOfEighteenPixels) {
    ShownIconView shown;
    ExplorerIconScrollView& scroll = *shown.view->scrollView;
    scroll.setTickInterval(std::chrono::hours(1));
    setReduceMotion(false);
    // The setting belongs to the application, so its value is kept here and put back at the end.
    // It is tried first, then 1 and 7, which make notches of 18 and 126 pixels.
    const int desktopLines = QApplication::wheelScrollLines();
    for (const int lines : {desktopLines, 1, 7}) {
        QApplication::setWheelScrollLines(lines);
        for (const int mode : {1, 2, 3, 4, 5, 7, 8}) {
            shown.view->update(iconEntries(5000), {}, mode);
            // Each mode starts at the origin. With 5000 entries the content is longer than the
            // longest notch, so no edge cuts the glide short.
            scroll.scrollContentTo(QPointF(0, 0));
            shown.wheel(QPoint(0, -120));
            const QPointF notch = mode == 5 ? QPointF(18 * lines, 0) : QPointF(0, 18 * lines);
            EXPECT_EQ(scroll.glideDestination(), notch) << "mode " << mode << ", " << lines << " lines";
            // Ticks by hand, since the timer is held off. The limit of 200 ends the loop if the
            // glide does not settle; the position check then fails instead of the test hanging.
            for (int tick = 0; tick < 200 && scroll.isGliding(); ++tick) scroll.glideTick();
            EXPECT_EQ(QPointF(shown.origin()), notch) << "mode " << mode << ", " << lines << " lines";
        }
    }
    QApplication::setWheelScrollLines(desktopLines);
    setReduceMotion(std::nullopt);
}

TEST(IconCanvasPointer, HoverFollowsThePointerAndClearsOverGaps) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(iconEntries(10), {}, 2);
    const auto moveTo = [&](QPointF point) {
        QMouseEvent move(QEvent::MouseMove, point, canvas.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    };
    // Tile 6 starts at x 126.8 and y 132, so (130, 140) is on it. The first row ends at y 128, so
    // (130, 130) falls into the gap between the rows.
    moveTo({130, 140});
    EXPECT_EQ(canvas.hoveredIndex, 6);
    moveTo({130, 130});
    EXPECT_FALSE(canvas.hoveredIndex.has_value());
    moveTo({20, 20});
    EXPECT_EQ(canvas.hoveredIndex, 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    EXPECT_FALSE(canvas.hoveredIndex.has_value());
}

TEST(IconViewServices, RenamePlacementAndDropIndex) {
    ShownIconView shown;
    shown.view->update(iconEntries(100), {}, 2);
    EXPECT_FALSE(shown.view->renamePlacement(100).has_value());
    const auto placement = shown.view->renamePlacement(6);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->first, shown.view->fileCanvas);
    // Tile 6 is second in the second row, so its frame starts at (126.8, 132). The editor sits 4
    // in from either side and 78 down: x 130.8, y 210, width 104.8, height 24, in canvas
    // coordinates.
    EXPECT_EQ(placement->second, QRectF(10 + 116.8 + 4, 10 + 122 + 8 + 64 + 6, 112.8 - 8, 24));

    const QPoint onTile = shown.view->fileCanvas->mapTo(shown.view.get(), QPoint(20, 20));
    EXPECT_EQ(shown.view->dropIndex(onTile), 0);
    // Scrolled by 100, canvas point (20, 110) lies at y 10 of the view and still hits tile 0.
    // Point (20, 20) lies at y -80, outside the view, and gives no index although tile 0 covers
    // it.
    shown.view->scrollView->verticalScrollBar()->setValue(100);
    // The first tile's lower part is still in view, its top is not.
    EXPECT_EQ(shown.view->dropIndex(shown.view->fileCanvas->mapTo(shown.view.get(), QPoint(20, 110))), 0);
    EXPECT_FALSE(shown.view->dropIndex(shown.view->fileCanvas->mapTo(shown.view.get(), QPoint(20, 20))).has_value());

    shown.view->showDropTarget(4);
    EXPECT_EQ(shown.view->fileCanvas->dropTargetIndex(), 4);
    shown.view->showDropTarget(std::nullopt);
    EXPECT_FALSE(shown.view->fileCanvas->dropTargetIndex().has_value());
}

TEST(IconCanvasDrawing, TileTextsOfTilesAndContentModes) {
    ExplorerIconView view;
    Entry file = iconEntry(QStringLiteral("a.txt"), 1500);
    file.modified = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    const QString date = view.fileCanvas->dateText(file);
    EXPECT_FALSE(date.isEmpty());
    Entry undated = iconEntry(QStringLiteral("b.txt"), 0);
    Entry folder = iconEntry(QStringLiteral("f"), 4096, true);
    folder.modified = file.modified;

    // 1500 bytes read as 2 KB and are not cut to 1. A folder has no size text even though its
    // entry carries 4096.
    EXPECT_EQ(ExplorerIconCanvas::sizeText(file), QStringLiteral("2 KB"));
    EXPECT_EQ(ExplorerIconCanvas::sizeText(undated), QStringLiteral("0 bytes")) << "an empty file still has a size";
    EXPECT_TRUE(ExplorerIconCanvas::sizeText(folder).isEmpty());
    EXPECT_TRUE(view.fileCanvas->dateText(undated).isEmpty());

    const auto details = [&](const Entry& e) {
        return ExplorerIconCanvas::contentDetails(ExplorerIconCanvas::sizeText(e), view.fileCanvas->dateText(e));
    };
    // The separator appears when both parts are there; a part on its own stands without it.
    EXPECT_EQ(details(file), QStringLiteral("2 KB  \u00B7  Modified ") + date);
    EXPECT_EQ(details(folder), QStringLiteral("Modified ") + date);
    EXPECT_EQ(details(undated), QStringLiteral("0 bytes"));
    EXPECT_EQ(ExplorerIconCanvas::contentDetails({}, {}), QString());
}

TEST(IconCanvasDrawing, IconsOfFoldersPackagesPhoneItemsAndTheBoundedCache) {
    ExplorerIconView view;
    ExplorerIconCanvas& canvas = *view.fileCanvas;
    // Icons are compared by cacheKey, which copies of one QIcon share, so equal keys mean the same
    // icon and not just a similar one.
    EXPECT_EQ(canvas.icon(iconEntry(QStringLiteral("Folder"), 0, true)).cacheKey(), folderIcon().cacheKey());
    Entry package = iconEntry(QStringLiteral("Tool.app"), 0, true);
    package.package = true;
    EXPECT_NE(canvas.icon(package).cacheKey(), folderIcon().cacheKey()) << "a package shows as a document";

    const qsizetype cached = canvas.iconCache.size();
    Entry phoneFolder;
    phoneFolder.url = QUrl(QStringLiteral("android://phone/65537/12/DCIM"));
    phoneFolder.directory = true;
    EXPECT_EQ(canvas.icon(phoneFolder).cacheKey(), folderIcon().cacheKey());
    QImage thumbnail(8, 6, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    view.remoteThumbnail = [&](const Entry&) { return std::optional<QImage>(thumbnail); };
    EXPECT_EQ(canvas.icon(phoneFolder).availableSizes().value(0), QSize(8, 6));
    EXPECT_EQ(canvas.iconCache.size(), cached) << "nothing of phone items is cached";

    canvas.iconCache.clear();

    // The bound is tested before a new icon is stored: the 1025th finds 1024, which is not past
    // the bound, and is added. The next unknown path finds 1025, empties the cache and is stored
    // alone.
    for (int index = 0; index < 1025; ++index) canvas.icon(iconEntry(QStringLiteral("f%1.txt").arg(index)));
    EXPECT_EQ(canvas.iconCache.size(), 1025);
    canvas.icon(iconEntry(QStringLiteral("f0.txt")));
    EXPECT_EQ(canvas.iconCache.size(), 1025) << "a known path is no miss";
    canvas.icon(iconEntry(QStringLiteral("one more.txt")));
    EXPECT_EQ(canvas.iconCache.size(), 1) << "emptied past 1024, then the new icon stored";
}

TEST(IconCanvasDrawing, AThumbnailIsKeptLargeEnoughForTheLargestIcons) {
    ExplorerIconView view;
    ExplorerIconCanvas& canvas = *view.fileCanvas;
    const Entry photo = iconEntry(QStringLiteral("photo.jpg"));
    // Puts the picture where the canvas looks for thumbnails, so no file has to be decoded. 640 by
    // 480 is then fitted into a 320 square with its proportions kept.
    canvas.visibleThumbnails.insert(MediaThumbnails::key(photo), QImage(640, 480, QImage::Format_RGB32));
    const std::optional<QIcon> kept = canvas.thumbnailIcon(photo);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->availableSizes().value(0), QSize(320, 240)) << "not scaled up at 320 from a smaller copy";
}

TEST(IconCanvasDrawing, APhoneFilesThumbnailIsMadeIntoAnIconOnce) {
    ExplorerIconView view;
    ExplorerIconCanvas& canvas = *view.fileCanvas;
    Entry phoneFile;
    phoneFile.url = QUrl(QStringLiteral("android://phone/65537/14/DCIM/photo.jpg"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The callback reads picture at each call and returns copies that share its data, so two calls
    // in a row bring the same image. Assigning another QImage below changes the answer.
    view.remoteThumbnail = [&](const Entry&) { return std::optional<QImage>(picture); };
    const QIcon first = canvas.icon(phoneFile);
    EXPECT_EQ(canvas.icon(phoneFile).cacheKey(), first.cacheKey()) << "a repaint reuses it";
    EXPECT_EQ(first.availableSizes().value(0), QSize(320, 240));
    picture = QImage(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    EXPECT_EQ(canvas.icon(phoneFile).availableSizes().value(0), QSize(64, 48)) << "a new picture is shown";
}

TEST(IconCanvasAccessibility, TilesAreRowsOfTheFilesList) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    IndexSet told;
    int reports = 0;
    shown.view->onSelectionChanged = [&](const IndexSet& selection) {
        told = selection;
        ++reports;
    };
    // update itself reports no selection, so the two reports counted below come from setSelected
    // and press.
    shown.view->update(iconEntries(100), {1, 2, 3}, 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&canvas);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Files"));
    ASSERT_EQ(list->childCount(), 100);
    QAccessibleInterface* third = list->child(2);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("item-2.txt"));
    EXPECT_EQ(third->text(QAccessible::Help), QStringLiteral("/tmp/icon-canvas-test/item-2.txt"));
    EXPECT_TRUE(third->state().selected);
    EXPECT_EQ(list->indexOfChild(third), 2);
    // The tile's frame runs from 243.6 to 356.4 across and from 10 to 128 down. Rounded outwards,
    // that is 243 to 357, a width of 114, so the rectangle covers the whole tile.
    EXPECT_EQ(third->rect(), QRect(canvas.mapToGlobal(QPoint(243, 10)), QSize(114, 118))) << "the tile 243.6 to 356.4";
    EXPECT_EQ(list->childAt(third->rect().center().x(), third->rect().center().y()), third);

    auto* item = static_cast<ExplorerIconAccessibilityItem*>(third);
    // Deselecting a tile still makes it the focus and the anchor, although it has left the
    // selection.
    item->setSelected(false);
    EXPECT_EQ(canvas.selection, IndexSet({1, 3}));
    EXPECT_EQ(told, IndexSet({1, 3}));
    EXPECT_EQ(canvas.anchorIndex, 2);
    EXPECT_EQ(canvas.focusIndex, 2);

    static_cast<ExplorerIconAccessibilityItem*>(list->child(95))->press();
    EXPECT_EQ(canvas.selection, IndexSet({95}));
    EXPECT_EQ(told, IndexSet({95}));
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(canvas.focusIndex, 95);
    EXPECT_EQ(canvas.anchorIndex, 95);
    // focusWidget also answers while the window is not active, unlike hasFocus.
    EXPECT_EQ(shown.view->window()->focusWidget(), &canvas);
    EXPECT_TRUE(canvas.visibleRect().contains(canvas.itemFrame(95))) << "pressing scrolls to the tile";
    EXPECT_FALSE(canvas.accessibilitySelect(100));
    EXPECT_EQ(reports, 2) << "a tile past the end changes nothing";

    // The rename editor follows the tiles among the children; nothing else on the canvas does.
    auto* editor = new QLineEdit(&canvas);
    EXPECT_EQ(list->childCount(), 101);
    EXPECT_EQ(list->child(100)->object(), editor);
    // The editor goes before the listing changes, or it would be counted along with the two new
    // tiles.
    delete editor;

    // A new list: the elements stand for indexes of the new list.
    shown.view->update(iconEntries(2), {}, 2);
    // childCount makes no elements, so accessibleItems can be found empty after it. third and item
    // belong to the old list and must not be used past the update.
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_TRUE(canvas.accessibleItems.isEmpty()) << "the old elements are gone";
}

TEST(IconCanvasAccessibility, AnElementOutlivingItsCanvasAnswersNeutrally) {
    auto view = std::make_unique<ExplorerIconView>();
    view->update(iconEntries(3), {0}, 2);
    // These elements live on the stack, apart from those the canvas keeps, so they outlast it.
    // Index 3 is one past the last of three entries.
    ExplorerIconAccessibilityItem orphan(view->fileCanvas, 0);
    ExplorerIconAccessibilityItem pastTheEnd(view->fileCanvas, 3);
    EXPECT_EQ(orphan.text(QAccessible::Name), QStringLiteral("item-0.txt"));
    EXPECT_TRUE(pastTheEnd.state().disabled) << "an index past the listing stands for nothing";
    EXPECT_TRUE(pastTheEnd.text(QAccessible::Name).isEmpty());
    // Destroys the view and its canvas. Tile 0 was selected until now, yet its element must answer
    // like an index without a tile: no text, an empty rectangle, disabled, not selected, and a
    // press that returns false.
    view.reset();
    EXPECT_TRUE(orphan.text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(orphan.text(QAccessible::Help).isEmpty());
    EXPECT_EQ(orphan.rect(), QRect());
    EXPECT_TRUE(orphan.state().disabled);
    EXPECT_FALSE(orphan.state().selected);
    EXPECT_FALSE(orphan.press());
}

}  // namespace
