// Thumbnails and pixel dimensions arriving in the rows of the details table and on the tiles
// of the icon view.
#include "MediaTestSupport.h"
#include "MediaImagesSupport.h"

#include <QHeaderView>

#include "explorer/ExplorerFixture.h"
#include "media/MediaDimensions.h"
#include "media/MediaThumbnails.h"
#include "views/ExplorerIconView.h"

TEST(ViewMedia, RowsShowThumbnailsAndDimensionsAsTheyArrive) {
    // The thumbnail and dimension stores are shared by the whole process, so both are reset before
    // the fixture opens its window; results left by an earlier test could otherwise satisfy the
    // waits below at once.
    MediaThumbnails::shared().resetForTesting();
    MediaDimensions::shared().resetForTesting();
    ExplorerFixture f({"Album.jpg/", "song.mp3"});
    ASSERT_TRUE(writeJpeg(f.dir.path("photo.jpg"), {96, 64}, Qt::red));
    f.window->refresh();
    ASSERT_TRUE(f.showOnScreen());
    FileTableModel* rows = f.window->table->rows();
    const int column = FileTableModel::columnOf("dimensions");
    ASSERT_GE(column, 0);
    // The row is looked up by name on each call, so the polling below keeps reading the right file
    // even if rows move meanwhile.
    const auto cell = [&](const QString& name, int role = Qt::DisplayRole) {
        return rows->index(f.rowOf(name), column).data(role);
    };

    EXPECT_EQ(cell("Album.jpg").toString(), "") << "folders show nothing";
    EXPECT_FALSE(cell("Album.jpg", Qt::ToolTipRole).isValid());
    EXPECT_EQ(cell("song.mp3").toString(), "—");
    EXPECT_FALSE(cell("song.mp3", Qt::ToolTipRole).isValid());
    ASSERT_TRUE(waitUntil([&] { return cell("photo.jpg").toString() == "96 × 64"; }));
    EXPECT_EQ(cell("photo.jpg", Qt::ToolTipRole).toString(), "96 × 64 pixels");

    // The name's icon becomes the picture itself.
    const QModelIndex name = rows->index(f.rowOf("photo.jpg"), 0);
    // The centre pixel of the 18 × 18 icon is sampled, with a threshold instead of pure red
    // because JPEG and scaling shift colours slightly. `name` is fetched once, so the wait relies
    // on the model not being reset while the picture arrives.
    ASSERT_TRUE(waitUntil([&] {
        const QImage drawn = name.data(Qt::DecorationRole).value<QIcon>().pixmap(18, 18).toImage();
        return !drawn.isNull() && drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).red() > 200;
    }));

    // Pixel sizes have no order: a click on that header keeps the sort.
    f.window->table->header()->setSortIndicator(column, Qt::DescendingOrder);
    // Key and indicator are checked separately: the indicator was just moved to the dimensions
    // column, so it has to be put back to match the unchanged key.
    EXPECT_EQ(f.window->sortKey, "name");
    EXPECT_EQ(f.window->table->header()->sortIndicatorSection(), FileTableModel::columnOf("name"));
}

TEST(ViewMedia, TilesShowThumbnailsOnceTheyArrive) {
    MediaThumbnails::shared().resetForTesting();
    ExplorerFixture f({"notes.txt"});
    ASSERT_TRUE(writeJpeg(f.dir.path("photo.jpg"), {160, 90}, Qt::blue));
    f.window->refresh();
    ASSERT_TRUE(f.showOnScreen());
    f.window->setViewMode(2);
    ExplorerIconCanvas& canvas = *f.window->iconView->fileCanvas;
    const Entry photo = f.window->entries[f.rowOf("photo.jpg")];
    const Entry notes = f.window->entries[f.rowOf("notes.txt")];

    // Entries are matched by thumbnail key, the same key the canvas files its pictures under. Once
    // the key is visible, the request must be gone too.
    ASSERT_TRUE(waitUntil([&] { return canvas.visibleThumbnails.contains(MediaThumbnails::key(photo)); }));
    EXPECT_TRUE(canvas.requestedThumbnails.isEmpty()) << "answered";
    const QImage drawn = canvas.icon(photo).pixmap(64, 64).toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).blue(), 200) << "the picture itself";
    EXPECT_FALSE(canvas.thumbnailIcon(notes)) << "other files keep their type icon";
}
