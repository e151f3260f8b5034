/*
 * Drives a shown icon view and checks that play buttons, thumbnails and the inline video stay with
 * the right tiles. Each test fills the view through update(), then clicks, scrolls, resizes or
 * lists anew, and reads the canvas's own maps and child widgets. Playback is observed through the
 * shared AudioPreview and VideoPreview objects, whose url() is empty when nothing plays. Positions
 * are compared with the canvas's layout, not with fixed pixels, so the tests hold for other window
 * sizes.
 */
#include "media/MediaTestSupport.h"

#include <QScrollBar>

#include "IconViewSupport.h"
#include "media/AudioPlayButton.h"
#include "media/InlineVideoSurface.h"
#include "media/MediaThumbnails.h"

namespace {

class TileMedia : public MediaTest {
protected:
    // Three songs and a subfolder, then `others` plain files, in the test's folder.
    QList<Entry> listing(int others = 0) {
        // The order matters because the tests address tiles by index: songs at 0 to 2, the folder
        // at 3, plain files from 4 on.
        QList<Entry> made;
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
            touched(name);
            made.append(iconEntry(name, 10, false, folder()));
        }
        made.append(iconEntry("Sub", 0, true, folder()));
        for (int index = 0; index < others; ++index)
            made.append(iconEntry(QStringLiteral("file-%1.txt").arg(index), 10, false, folder()));
        return made;
    }
    QString folder() const { return dir.path() + "/"; }
    // The players are only given files that exist.
    QUrl touched(const QString& name) const {
        // An empty file is enough. Opening it for writing creates it, and the destructor closes it
        // on return.
        QFile made(dir.path(name));
        made.open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(dir.path(name));
    }
    // Buttons are filed under the entry's URL, not its index. A tile without a button gives null;
    // the index itself must lie within the entries.
    AudioPlayButton* button(const ExplorerIconCanvas& canvas, int index) {
        return canvas.audioButtons.value(canvas.entries[index].url).data();
    }
};

TEST_F(TileMedia, SongsGetButtonsOverTheirIconsAndPlayWithTheSongsOfTheList) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(listing(), {}, 2);
    ASSERT_EQ(canvas.audioButtons.size(), 3) << "the folder has none";
    for (int index = 0; index < 3; ++index) {
        AudioPlayButton* play = button(canvas, index);
        ASSERT_TRUE(play);
        const QRectF icon = canvas.layout.iconRect(canvas.itemFrame(index));
        EXPECT_EQ(play->size(), QSize(34, 34));
        // Centred on the 64-pixel icon, to the whole pixel.
        EXPECT_NEAR(QRectF(play->geometry()).center().x(), icon.center().x(), 0.5);
        EXPECT_NEAR(QRectF(play->geometry()).center().y(), icon.center().y(), 0.5);
        EXPECT_EQ(play->symbolSize(), 30);
        EXPECT_TRUE(play->isVisible());
    }
    // The middle song is clicked to show that the playlist holds the whole list in its order,
    // including the song before the clicked one, and leaves out the folder.
    button(canvas, 1)->click();
    EXPECT_EQ(AudioPreview::shared().url(), canvas.entries[1].url);
    EXPECT_EQ(AudioPreview::shared().playlist(),
              QList<QUrl>({canvas.entries[0].url, canvas.entries[1].url, canvas.entries[2].url}));

    // List mode: the small button's left edge on the 20-pixel icon's, overhanging it to the right.
    shown.view->update(listing(), {}, 5);
    const QRectF icon = canvas.layout.iconRect(canvas.itemFrame(0));
    EXPECT_EQ(button(canvas, 0)->geometry(), QRect(int(icon.left()), int(icon.center().y()) - 13, 26, 26));
}

TEST_F(TileMedia, ButtonsHideOutOfViewAndGoWithTheList) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    shown.view->update(listing(200), {}, 2);
    AudioPlayButton* first = button(canvas, 0);
    ASSERT_TRUE(first);
    QScrollBar* bar = shown.view->scrollView->verticalScrollBar();
    // Thumbnails are kept for the tiles in view only.
    const QString topKey = MediaThumbnails::key(canvas.entries[0]);
    const QString bottomKey = MediaThumbnails::key(canvas.entries.last());
    // Put in by hand, so that the pruning can be seen without making real thumbnails.
    canvas.visibleThumbnails.insert(topKey, QImage(4, 4, QImage::Format_RGB32));
    canvas.visibleThumbnails.insert(bottomKey, QImage(4, 4, QImage::Format_RGB32));
    canvas.updateMediaControls();
    EXPECT_TRUE(canvas.visibleThumbnails.contains(topKey));
    EXPECT_FALSE(canvas.visibleThumbnails.contains(bottomKey));
    // Moving the scroll bar is enough to prune thumbnails and hide buttons; no explicit
    // updateMediaControls() call is needed. The button is hidden, not deleted, which lets the same
    // pointer be used again below.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(canvas.visibleThumbnails.contains(topKey));
    EXPECT_FALSE(first->isVisible()) << "scrolled out of view";
    bar->setValue(0);
    EXPECT_TRUE(first->isVisible()) << "back in view";

    // The same items in another order are a new list: every button goes.
    QList<Entry> reordered = listing(200);
    std::swap(reordered[0], reordered[1]);
    // A QPointer turns null when its widget is deleted, so it can still be asked about afterwards
    // where the raw pointer could not.
    QPointer<AudioPlayButton> old(first);
    shown.view->update(reordered, {}, 2);
    EXPECT_FALSE(old && old->isVisible());
    // A widget given to deleteLater() lives until its DeferredDelete event is delivered. No event
    // loop runs here, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old) << "removed from the canvas";
    EXPECT_EQ(canvas.audioButtons.size(), 3) << "made again for the tiles in view";
}

TEST_F(TileMedia, AVideoPlaysOverItsIconAndItsButtonHidesMeanwhile) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    QList<Entry> entries = listing(40);
    touched("clip.mp4");
    entries.append(iconEntry("clip.mp4", 10, false, folder()));
    shown.view->update(entries, {}, 2);
    // Index 44, after three songs, the folder and 40 files, so the tile starts below the visible
    // part and has to be scrolled to.
    const int clip = int(entries.size()) - 1;

    shown.view->playMedia(clip);
    EXPECT_EQ(VideoPreview::shared().url(), entries[clip].url) << "scrolled into view and started";
    const InlineVideoSurface* surface = VideoPreview::shared().currentSurface();
    ASSERT_TRUE(surface);
    // As a child of the canvas the surface uses canvas coordinates, the same as the tile frames,
    // and scrolls along with them.
    EXPECT_EQ(surface->parentWidget(), &canvas);
    EXPECT_EQ(surface->geometry(), canvas.layout.iconRect(canvas.itemFrame(clip)).toAlignedRect());
    EXPECT_FALSE(button(canvas, clip)->isVisible());

    // A narrower view lays the tiles out again; the video follows its tile, also where the tile
    // has left the visible part (else it would hang over another tile there).
    shown.view->resize(250, 400);
    // Lets the events that follow the resize run before the new geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(surface->geometry(), canvas.layout.iconRect(canvas.itemFrame(clip)).toAlignedRect());
    EXPECT_FALSE(shown.view->scrollView->visibleRect().intersects(canvas.itemFrame(clip)));

    // A button out of view stays hidden whatever the video does, so its tile is brought back
    // before playback stops.
    shown.view->scrollToItem(clip);
    VideoPreview::shared().stop();
    EXPECT_TRUE(button(canvas, clip)->isVisible()) << "the change notice shows it again";

    // One past the last index, which has to be ignored; index 3 below is the subfolder.
    shown.view->playMedia(int(entries.size()));
    shown.view->playMedia(3);
    EXPECT_FALSE(VideoPreview::shared().url());
    EXPECT_FALSE(AudioPreview::shared().url()) << "a folder only scrolls";
}

TEST_F(TileMedia, APhoneSongIsFetchedThenPlaysAlone) {
    ShownIconView shown;
    ExplorerIconCanvas& canvas = shown.canvas();
    Entry song;
    song.url = QUrl(QStringLiteral("android://phone/65537/9/Ring.mp3"));
    Entry other = song;
    other.url = QUrl(QStringLiteral("android://phone/65537/10/Bell.mp3"));
    std::function<void(std::optional<QUrl>)> deliver;
    // The completion is kept instead of answered, so the test decides when the copy arrives.
    shown.view->resolveRemoteMedia = [&](const Entry&, std::function<void(std::optional<QUrl>)> completion) {
        deliver = std::move(completion);
    };
    shown.view->update({song, other}, {}, 2);
    const QUrl copy = touched("Ring.mp3");

    button(canvas, 0)->click();
    ASSERT_TRUE(deliver);
    deliver(copy);
    EXPECT_EQ(AudioPreview::shared().url(), copy);
    EXPECT_EQ(AudioPreview::shared().playlist(), QList<QUrl>({copy})) << "alone, without a playlist";
    EXPECT_EQ(button(canvas, 0)->resolvedURL, copy);
    // Empties the URL, so that the last expectation speaks for the second song alone.
    AudioPreview::shared().stop();

    // The listing moved on before the copy arrived: nothing plays.
    button(canvas, 1)->click();
    // The completion held by now belongs to Bell.mp3, whose tile this update removes; calling it
    // afterwards has to cope with the tile being gone.
    shown.view->update({song}, {}, 2);
    deliver(touched("Bell.mp3"));
    EXPECT_FALSE(AudioPreview::shared().url());
}

}  // namespace
