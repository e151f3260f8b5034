// Thumbnails and pixel dimensions arriving in the rows of the details table.
#include "MediaTestSupport.h"
#include "MediaImagesSupport.h"

#include <QHeaderView>

#include "explorer/ExplorerFixture.h"
#include "media/MediaDimensions.h"
#include "media/MediaThumbnails.h"

TEST(TableMedia, RowsShowThumbnailsAndDimensionsAsTheyArrive) {
    // Both services are shared by the whole process, so what earlier tests left in them is dropped
    // first.
    MediaThumbnails::shared().resetForTesting();
    MediaDimensions::shared().resetForTesting();
    ExplorerFixture f({"Album.jpg/", "song.mp3"});
    // Written after the fixture has listed its folder, hence the refresh that follows.
    ASSERT_TRUE(writeJpeg(f.dir.path("photo.jpg"), {96, 64}, Qt::red));
    f.window->refresh();
    ASSERT_TRUE(f.showOnScreen());
    FileTableModel* rows = f.window->table->rows();
    const int column = FileTableModel::columnOf("dimensions");
    ASSERT_GE(column, 0);
    // The row is looked up anew on each call, so polling reads what the model holds at that
    // moment.
    const auto cell = [&](const QString& name, int role = Qt::DisplayRole) {
        return rows->index(f.rowOf(name), column).data(role);
    };

    EXPECT_EQ(cell("Album.jpg").toString(), "") << "folders show nothing";
    EXPECT_FALSE(cell("Album.jpg", Qt::ToolTipRole).isValid());
    EXPECT_EQ(cell("song.mp3").toString(), "—");
    EXPECT_FALSE(cell("song.mp3", Qt::ToolTipRole).isValid());
    // The size is read in the background, so the cell is polled until it is filled.
    ASSERT_TRUE(waitUntil([&] { return cell("photo.jpg").toString() == "96 × 64"; }));
    EXPECT_EQ(cell("photo.jpg", Qt::ToolTipRole).toString(), "96 × 64 pixels");

    // The name's icon becomes the picture itself.
    const QModelIndex name = rows->index(f.rowOf("photo.jpg"), 0);
    ASSERT_TRUE(waitUntil([&] {
        // The middle of the icon is sure to lie within the picture whatever its shape. JPEG does
        // not keep colours exactly, so a strong red is enough.
        const QImage drawn = name.data(Qt::DecorationRole).value<QIcon>().pixmap(18, 18).toImage();
        return !drawn.isNull() && drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).red() > 200;
    }));

    // Pixel sizes have no order: a click on that header keeps the sort.
    f.window->table->header()->setSortIndicator(column, Qt::DescendingOrder);
    // Both the window's key and the header's arrow must be back at the name, or the arrow would
    // point at a column that does not sort.
    EXPECT_EQ(f.window->sortKey, "name");
    EXPECT_EQ(f.window->table->header()->sortIndicatorSection(), FileTableModel::columnOf("name"));
}
