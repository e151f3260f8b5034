/*
 * Drives the shared inline video player against a scripted engine, from starting and pausing a
 * film to converting files that the engine cannot play. A test toggles a file with a host view and
 * a rectangle; the player puts a surface into that host and hands the file to the engine, directly
 * or after a conversion. The test then plays the engine's part, ending or failing items, and reads
 * back the loads and seeks it was given. Some effects, such as the deletion of a surface or the
 * loss of a host, are complete only after the event loop has turned, so tests let it run before
 * checking them.
 */
#include "MediaTestSupport.h"

#include <QWidget>

#include "chrome/BusyIndicator.h"
#include "media/InlineVideoSurface.h"
#include "media/StalledItems.h"

namespace {

VideoPreview& player() { return VideoPreview::shared(); }

// A window with a host view in it, on the offscreen screen.
struct HostWindow {
    // The window has to be shown, since visibility on screen depends on it. The host is its child
    // and is destroyed with it, unless a test takes it out.
    HostWindow() {
        window.resize(400, 300);
        host = new QWidget(&window);
        host->setGeometry(10, 10, 300, 200);
        window.show();
    }
    QWidget window;
    QWidget* host;
};

}  // namespace

class VideoPreviewTest : public MediaTest {
protected:
    // Lives until the fixture is destroyed, so the host outlasts the test body.
    HostWindow shown;
};

TEST_F(VideoPreviewTest, TogglingOneFileStartsPausesAndResumesOnOneSurface) {
    const QUrl clip = file("clip.mp4");
    player().toggle(clip, shown.host, QRect(5, 5, 40, 30));
    InlineVideoSurface* surface = player().currentSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), shown.host);
    EXPECT_EQ(surface->geometry(), QRect(5, 5, 40, 30));
    EXPECT_TRUE(player().playing());
    EXPECT_FALSE(surface->spinner()->isVisibleTo(surface)) << "hidden once the item is loaded";
    player().toggle(clip, shown.host, QRect(5, 5, 40, 30));
    EXPECT_FALSE(player().playing());
    // For the file already loaded the host and rectangle are not needed: toggling without them
    // resumes on the existing surface.
    player().toggle(clip, nullptr, QRect());
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(player().currentSurface(), surface);
    // Pausing and resuming reuse the loaded item; a second load would start the film over.
    EXPECT_EQ(video->loads.size(), 1);
}

TEST_F(VideoPreviewTest, AnotherFileReplacesTheSurfaceAndStopsAudio) {
    QWidget* secondHost = new QWidget(&shown.window);
    secondHost->setGeometry(0, 220, 300, 60);
    player().toggle(file("a.mp4"), shown.host, QRect(0, 0, 20, 20));
    // Becomes null by itself once the surface is destroyed, which a plain pointer could not show.
    QPointer<InlineVideoSurface> first = player().currentSurface();
    AudioPreview::shared().toggle(file("song.mp3"), std::nullopt);
    player().toggle(file("a.mp4"), shown.host, QRect(0, 0, 20, 20));

    // Notes at each post whether a file is current, which tells the stop (no file) from the new
    // start (a file).
    std::vector<bool> urlsWhenPosted;
    auto watch = Notifications::center().observe(VideoPreview::changed, &shown.window, [&](QObject*, const QVariantMap&) {
        urlsWhenPosted.push_back(player().url().has_value());
    });
    player().toggle(file("b.mp4"), secondHost, QRect(2, 2, 18, 18));
    QObject::disconnect(watch);
    EXPECT_EQ(urlsWhenPosted, (std::vector<bool>{false, true})) << "posted by the stop, then by the new item";
    EXPECT_FALSE(AudioPreview::shared().url());
    // Surfaces are deleted later, not at once; this carries out the pending deletions without
    // running the rest of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(player().currentSurface(), nullptr);
    EXPECT_EQ(player().currentSurface()->parentWidget(), secondHost);
    // Lets any late word from the old surface come in before the new video is checked.
    QTest::qWait(20);
    EXPECT_EQ(player().url(), file("b.mp4")) << "removing the old surface does not stop the new video";
}

TEST_F(VideoPreviewTest, AVideoStartedRightAfterAStopPlaysOnWhereverItsSurfaceIsMade) {
    // One film stopped and the next started at once: the next surface is often made where the
    // last one was freed, and the last one's word that it is gone comes after.
    for (int round = 0; round < 5; ++round) {
        player().toggle(file("a.mp4"), shown.host, QRect(0, 0, 20, 20));
        player().stop();
        // Frees the old surface now, so that the next one can be made in its place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        player().toggle(file("b.mp4"), shown.host, QRect(0, 0, 20, 20));
        QTest::qWait(20);
        EXPECT_EQ(player().url(), file("b.mp4")) << "round " << round;
        player().stop();
    }
}

TEST_F(VideoPreviewTest, PlaybackAtTheEndStartsAgainFromTheBeginning) {
    player().toggle(file("clip.mp4"), shown.host, QRect(0, 0, 20, 20));
    // Somewhere in the middle, so a resume that wrongly went back to the start would show up as a
    // seek.
    video->time = 4;
    player().togglePlayback();
    player().togglePlayback();
    EXPECT_TRUE(video->seeks.isEmpty()) << "resumes where it paused";
    PostCounter changes(VideoPreview::changed);
    video->finish();
    // Reaching the end is posted exactly once.
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(player().playing());
    player().togglePlayback();
    // After the end, playing on means a seek to 0 first; the earlier resume did without one.
    EXPECT_EQ(video->seeks, QList<double>{0});
    EXPECT_TRUE(player().playing());
}

TEST_F(VideoPreviewTest, SeekAndTimesStayInRange) {
    // With no file loaded a seek is dropped, not kept for later.
    player().seek(1);
    EXPECT_TRUE(video->seeks.isEmpty());
    EXPECT_EQ(player().duration(), 0);
    player().toggle(file("clip.mp4"), shown.host, QRect(0, 0, 20, 20));
    player().seek(-3);
    player().seek(50);
    // Targets are held between 0 and the length of 10 seconds: -3 becomes 0 and 50 becomes 10.
    EXPECT_EQ(video->seeks, (QList<double>{0, 10}));
    // An engine may report values that are not finite. Duration and elapsed then read 0, and a
    // seek is not passed on, as there is no range to hold it to.
    video->length = std::numeric_limits<double>::infinity();
    video->time = std::numeric_limits<double>::quiet_NaN();
    player().seek(1);
    EXPECT_EQ(video->seeks.size(), 2);
    EXPECT_EQ(player().duration(), 0);
    EXPECT_EQ(player().elapsed(), 0);
}

TEST_F(VideoPreviewTest, LayoutMovesOnlyTheCurrentSurfaceInItsOwnHost) {
    const QUrl clip = file("clip.mp4");
    player().toggle(clip, shown.host, QRect(0, 0, 20, 20));
    InlineVideoSurface* surface = player().currentSurface();
    // Right host but another file, then the right file but another host: both must leave the
    // surface alone.
    player().layout(file("other.mp4"), shown.host, QRect(50, 50, 20, 20));
    player().layout(clip, &shown.window, QRect(50, 50, 20, 20));
    EXPECT_EQ(surface->geometry(), QRect(0, 0, 20, 20));
    player().layout(clip, shown.host, QRect(50, 60, 30, 20));
    EXPECT_EQ(surface->geometry(), QRect(50, 60, 30, 20));
}

TEST_F(VideoPreviewTest, AHostTakenOutOfItsWindowStopsTheVideoOnTheNextTurn) {
    player().toggle(file("clip.mp4"), shown.host, QRect(0, 0, 20, 20));
    // Out and straight back: it plays on.
    shown.host->setParent(nullptr);
    // The check for a lost window waits until the next turn, and by then the host is back, so a
    // mere move between parents does not end the film.
    shown.host->setParent(&shown.window);
    QTest::qWait(20);
    ASSERT_TRUE(player().url());

    PostCounter changes(VideoPreview::changed);
    shown.host->setParent(nullptr);
    EXPECT_TRUE(player().url()) << "not within the same turn";
    QTest::qWait(20);
    EXPECT_FALSE(player().url());
    EXPECT_GE(changes.count, 1);
    // Without a parent the host is no longer owned by the window and has to be deleted here.
    delete shown.host;

    // A host destroyed with its video ends it too.
    auto* doomed = new QWidget(&shown.window);
    player().toggle(file("clip.mp4"), doomed, QRect(0, 0, 20, 20));
    // The surface is a child of the host and dies with it, so the player has to let go of both.
    delete doomed;
    QTest::qWait(20);
    EXPECT_FALSE(player().url());
}

TEST_F(VideoPreviewTest, AFailedFileIsConvertedOnceAndAFailedCopyAlerts) {
    useFakeFfmpeg("printf mp4 > \"$out\"");
    const QUrl clip = file("clip.mp4");
    player().toggle(clip, shown.host, QRect(0, 0, 20, 20));
    // Kept so that a failure of this item can be reported again after the copy has replaced it.
    const quint64 direct = video->currentItem();
    video->fail(direct);
    ASSERT_TRUE(waitUntil([&] { return video->loads.size() == 2; }));
    EXPECT_TRUE(video->loads[1].fileName().startsWith("TarnVideo-"));
    // The copy is what the engine plays, but for callers the current file is still the original.
    EXPECT_EQ(player().url(), clip);
    EXPECT_TRUE(player().playing());
    video->fail(direct, "stale");
    QTest::qWait(20);
    EXPECT_TRUE(alerts().isEmpty()) << "the replaced item's failure is ignored";

    // Without a number the failure is that of the current item, the copy. A copy is not converted
    // again, so this ends the preview with an alert.
    video->fail();
    ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alerts()[0].title, "Cannot preview video");
    EXPECT_EQ(alerts()[0].text, "This video could not be decoded.");
    EXPECT_FALSE(player().url());
    EXPECT_EQ(video->loads.size(), 2);
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(VideoPreviewTest, ConversionFailuresStopThePreviewAndSayWhy) {
    struct Case {
        const char* script;  // none: no ffmpeg at all
        const char* alert;
    } cases[] = {
        {nullptr, "Additional video decoder unavailable."},
        {"printf junk > \"$out\"; exit 3", "This video is damaged, protected, or uses an unsupported codec."},
    };
    for (const Case& c : cases) {
        // Alerts pile up, so without this the second case would be satisfied by the alert of the
        // first.
        Dialogs::clearRecords();
        if (c.script) useFakeFfmpeg(c.script);
        else useNoFfmpeg();
        // A file of this kind goes straight to conversion, without a first try in the engine.
        player().toggle(file("clip.mkv"), shown.host, QRect(0, 0, 20, 20));
        ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); })) << c.alert;
        EXPECT_EQ(alerts()[0].title, "Cannot preview video");
        EXPECT_EQ(alerts()[0].text, c.alert);
        EXPECT_FALSE(player().url());
        EXPECT_EQ(player().currentSurface(), nullptr);
        EXPECT_TRUE(video->loads.isEmpty()) << "the platform player never saw the file";
        EXPECT_TRUE(scratchFiles().isEmpty());
    }
}

// The first number ends up as the end of the byte range read from the input, the second as the
// limit on the output's size. The film is read through descriptor 3, not by name. The scale rounds
// both sides down to even numbers, 321 to 320, as yuv420p needs, and the "?" lets a film without
// sound pass. The target, given as a URL, comes last as a path, its space unescaped.
TEST_F(VideoPreviewTest, ConversionArgumentsAreExact) {
    const QList<QByteArray> expected = {
        "-nostdin", "-v", "error", "-protocol_whitelist", "subfile,file", "-format_whitelist", videoInputFormats,
        "-i", "subfile,,start,0,end,7340032,,:/dev/fd/3", "-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn",
        "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "mpeg4", "-q:v", "3", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-movflags", "+faststart", "-fs", "60000000", "-y",
        "/tmp/TarnVideo-1 b.mp4"};
    EXPECT_EQ(VideoPreview::conversionArguments(7340032, 60000000, QUrl::fromLocalFile("/tmp/TarnVideo-1 b.mp4")), expected);
}

TEST_F(VideoPreviewTest, WhilePreparingTheSpinnerShowsAndAPauseIsKept) {
    // The delay keeps the conversion running long enough to look at the surface meanwhile.
    useFakeFfmpeg("sleep 0.3; printf mp4 > \"$out\"");
    const QUrl clip = file("clip.mkv");
    player().toggle(clip, shown.host, QRect(0, 0, 40, 40));
    InlineVideoSurface* surface = player().currentSurface();
    ASSERT_TRUE(player().preparing());
    EXPECT_TRUE(surface->spinner()->isVisibleTo(surface));
    EXPECT_TRUE(surface->spinner()->isAnimating());
    EXPECT_EQ(surface->toolTip(), "Preparing video preview…");
    // Says what is wanted, not what the engine does: the film is to play as soon as it is ready.
    EXPECT_TRUE(player().playing());
    // The mark turns over the item's icon, a light page or a picture: it stands on a dark disc.
    QImage drawn(surface->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    surface->render(&drawn);
    // The surface is drawn onto pure white (255), so a middle this dark can only come from the
    // disc.
    EXPECT_LT(qGray(drawn.pixel(surface->width() / 2, surface->height() / 2)), 160) << "a white mark on white";
    // No item is loaded yet to be paused, so the player has to remember the wish and apply it
    // after loading.
    player().toggle(clip, shown.host, QRect(0, 0, 40, 40));
    EXPECT_FALSE(player().playing());
    ASSERT_TRUE(waitUntil([&] { return video->loads.size() == 1; }));
    EXPECT_FALSE(player().preparing());
    EXPECT_FALSE(video->isPlaying()) << "the pause holds";
    EXPECT_FALSE(surface->spinner()->isVisibleTo(surface));
    player().togglePlayback();
    EXPECT_TRUE(video->isPlaying());
    // The engine plays from the scratch copy, so the copy stays until the stop.
    EXPECT_EQ(scratchFiles().size(), 1);
    player().stop();
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// A video the platform player never got ready is judged and converted. Should it get ready after
// all while its copy is prepared, its pictures stay off the surface that says so; the copy's
// pictures are shown.
TEST_F(VideoPreviewTest, AJudgedVideosLatePicturesAreNotShownWhileItsCopyIsPrepared) {
    useFakeFfmpeg("sleep 0.3; printf mp4 > \"$out\"");
    auto platform = std::make_unique<FakeMediaEngine>();
    // The engine's ownership passes to the watch and then to the player. These plain pointers let
    // the test go on steering both, and are good as long as the player keeps that engine.
    FakeMediaEngine* late = platform.get();
    late->ready = false;
    auto watched = std::make_unique<StalledItemWatch>(std::move(platform), [] { return OtherThreadsActivity(); });
    StalledItemWatch* watch = watched.get();
    player().setEngineForTesting(std::move(watched));
    player().toggle(file("clip.mp4"), shown.host, QRect(0, 0, 40, 40));
    InlineVideoSurface* surface = player().currentSurface();
    // Ticking by hand uses up the watch's patience at once, without waiting in real time.
    for (int turn = 0; turn < StalledItemWatch::patience; ++turn) watch->tick();
    ASSERT_TRUE(waitUntil([&] { return player().preparing(); }));
    EXPECT_EQ(surface->toolTip(), "Preparing video preview…");

    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    late->ready = true;
    ASSERT_TRUE(late->output);
    // Hands over a picture as the engine would. The original item is still loaded, but it has been
    // given up, so its picture must not cover the sign that a copy is being prepared.
    late->output(picture);
    EXPECT_FALSE(surface->hasPicture()) << "the judged item's picture";

    ASSERT_TRUE(waitUntil([&] { return late->loads.size() == 2; }));
    EXPECT_FALSE(player().preparing());
    late->output(picture);
    EXPECT_TRUE(surface->hasPicture()) << "the copy's picture";
}

TEST_F(VideoPreviewTest, StoppingDuringAConversionLeavesNoFileBehind) {
    // Writes some output and then hangs, so the stop comes in the middle of a conversion. With
    // exec the sleep takes the shell's place and no child process is left behind.
    useFakeFfmpeg("printf mp4 > \"$out\"; exec sleep 30");
    player().toggle(file("clip.mkv"), shown.host, QRect(0, 0, 40, 40));
    ASSERT_TRUE(waitUntil([&] { return scratchFiles().size() == 1; }));
    player().toggle(file("other.webm"), shown.host, QRect(0, 0, 40, 40));
    // Starting another film drops the first conversion and its file, so one scratch file remains,
    // not two.
    ASSERT_TRUE(waitUntil([&] { return scratchFiles().size() == 1 && scratchFiles()[0].startsWith("TarnVideo"); }));
    player().stop();
    EXPECT_TRUE(scratchFiles().isEmpty());
    // Time for a conversion that was not really ended to write its file again or report a failure.
    QTest::qWait(200);
    EXPECT_TRUE(scratchFiles().isEmpty());
    // Stopping on purpose is not a failure and must not be reported as one.
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(video->loads.isEmpty());
}
