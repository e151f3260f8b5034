/*
 * Checks when a video playing inside the file list stops: on a real change of view mode or a new
 * list of items, but not on a repeated mode or a refresh of the same items. The preview is one
 * shared object, and its url() is empty once nothing plays.
 */
#include "media/MediaTestSupport.h"

#include <QFile>

#include "explorer/ExplorerFixture.h"
#include "views/ExplorerIconView.h"

namespace {

class ViewModeMedia : public MediaTest {};

TEST_F(ViewModeMedia, TheInlineVideoStopsWhenTheViewItLiesOnGoes) {
    ExplorerFixture f({"clip.mp4", "notes.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    const QUrl clip = QUrl::fromLocalFile(f.dir.path("clip.mp4"));
    VideoPreview::shared().toggle(clip, w.table->viewport(), QRect(4, 4, 20, 20));
    ASSERT_EQ(VideoPreview::shared().url(), clip);

    w.setViewMode(6);
    EXPECT_EQ(VideoPreview::shared().url(), clip) << "choosing the mode shown again keeps it playing";
    w.setViewMode(2);
    EXPECT_FALSE(VideoPreview::shared().url()) << "another mode stops it";

    // Nothing plays at this point, so the toggle starts the clip again, now over the icon canvas.
    VideoPreview::shared().toggle(clip, w.iconView->fileCanvas, QRect(14, 18, 64, 64));
    w.updateSelectionStatus();
    EXPECT_EQ(VideoPreview::shared().url(), clip) << "the same list keeps it playing";
    QFile::resize(f.dir.path("notes.txt"), 3000);
    w.refresh();
    EXPECT_EQ(VideoPreview::shared().url(), clip) << "new sizes of the same items are the same list";
    TestDir other({"x.txt"});
    w.navigate(QUrl::fromLocalFile(other.path()), true);
    EXPECT_FALSE(VideoPreview::shared().url()) << "a new list of tiles stops it";
}

}  // namespace
