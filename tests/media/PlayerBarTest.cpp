// The player bar: what it shows of the two players, its buttons and timeline, and how it
// slides open and closed.
#include "MediaTestSupport.h"

#include <QMutex>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "media/AudioPlayerBar.h"
#include "media/WaveformPeaks.h"
#include "media/WaveformSlider.h"
#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"

// Drives a real player bar through the shared audio and video previews, with fake engines standing
// behind them, and reads back its labels, buttons, slider and height. A test toggles a file or
// clicks a button, the preview acts on its engine, and the bar follows. Values written straight
// into a fake engine reach the bar only after a change notification is posted. The waveform
// analyser, the animation clock and the reduced-motion choice are set through static or free
// functions and outlive a test, so the fixture puts them back. A bar outside a shown window opens
// at once; the sliding test therefore shows one.
class PlayerBarTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        usePrivateHome();
        // The waveform test counts on its setting being absent at the start, so no value may be
        // left over from an earlier test.
        Defaults::resetForTesting();
        // Notes each file it is asked for and answers with flat peaks, so no sound file is
        // decoded. The lock is there because an analysis may run on another thread while the test
        // reads the list.
        WaveformSlider::setAnalyzerForTesting([this](const QUrl& url) -> std::optional<QList<float>> {
            QMutexLocker lock(&analysedLock);
            analysed.append(url);
            return QList<float>(WaveformPeaks::bucketCount, 0.5f);
        });
    }
    void TearDown() override {
        // The analyser holds a pointer to this fixture and the sliding test's clock a reference to
        // a local variable, so both must be dropped before another test's bar could call them. The
        // empty optional takes back the reduced-motion override.
        WaveformSlider::setAnalyzerForTesting({});
        AudioPlayerBar::setClockForTesting({});
        setReduceMotion(std::nullopt);
        MediaTest::TearDown();
    }

    // Hands out a copy taken under the lock, so a test can compare it while a late analysis is
    // still appending.
    QList<QUrl> analysedFiles() {
        QMutexLocker lock(&analysedLock);
        return analysed;
    }
    // Setting the fake's time or length tells nobody; this posts the audio preview's notification
    // by hand, which makes the bar read them again.
    static void refresh() { Notifications::center().post(AudioPreview::changed, &AudioPreview::shared()); }

    QMutex analysedLock;
    // One entry per call, repeats included: that is how a second analysis of the same file would
    // show.
    QList<QUrl> analysed;
};

TEST(PlayerBarTime, WholeMinutesAndSecondsCutTowardsZero) {
    // There is no hours field: 3725 s is 62 × 60 + 5, so "62:05". A fraction is dropped, not
    // rounded (59.9 stays at 59), and a negative or NaN time reads as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {59.9, "0:59"}, {61, "1:01"}, {3725, "62:05"}, {-3, "0:00"}, {NAN, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(AudioPlayerBar::time(c.seconds), c.text) << c.seconds;
}

TEST_F(PlayerBarTest, FollowsTheAudioWithItsNameTimesAndPlaylist) {
    // Two dots in the first name show that the title loses its last extension only, while the
    // tooltip keeps the whole name.
    const QUrl first = file("Song.final.mp3"), middle = file("Interlude.m4a"), last = file("Coda.wav");
    AudioPlayerBar bar;
    bar.resize(800, 52);
    EXPECT_FALSE(bar.isExpanded());
    EXPECT_TRUE(bar.isHidden());

    audio->length = 3725;
    AudioPreview::shared().toggle(first, QList<QUrl>{first, middle, last});
    // Not in a shown window: it opens at once.
    EXPECT_TRUE(bar.isExpanded());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.currentHeight(), 52);
    EXPECT_EQ(bar.height(), 52);
    EXPECT_EQ(bar.currentAlpha(), 1);
    EXPECT_EQ(bar.titleLabel()->text(), "Song.final");
    EXPECT_EQ(bar.titleLabel()->toolTip(), "Song.final.mp3");
    EXPECT_EQ(bar.playButton()->accessibleName(), "Pause audio");
    EXPECT_EQ(bar.playButton()->icon().name(), "pause.fill");
    EXPECT_EQ(bar.timelineSlider()->accessibleName(), "Audio timeline");
    EXPECT_FALSE(bar.previousButton()->isEnabled()) << "first of the playlist";
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    EXPECT_EQ(bar.previousButton()->toolTip(), "Previous audio");
    EXPECT_EQ(bar.nextButton()->accessibleName(), "Next audio");

    // The slider counts in seconds with the length as its maximum, so 61 and 3725 come back
    // unscaled.
    audio->time = 61;
    refresh();
    EXPECT_EQ(bar.currentTimeLabel()->text(), "1:01");
    EXPECT_EQ(bar.totalTimeLabel()->text(), "62:05");
    EXPECT_DOUBLE_EQ(bar.timelineSlider()->maxValue(), 3725);
    EXPECT_DOUBLE_EQ(bar.timelineSlider()->doubleValue(), 61);

    // Two clicks go from the first of three files to the last, passing the middle one, where both
    // directions are open.
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(AudioPreview::shared().url(), middle);
    EXPECT_EQ(bar.titleLabel()->text(), "Interlude");
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.nextButton()->isEnabled()) << "last of the playlist";

    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    EXPECT_FALSE(AudioPreview::shared().playing());
    EXPECT_EQ(AudioPreview::shared().url(), last) << "the same item, paused";
    EXPECT_EQ(bar.playButton()->toolTip(), "Play audio");
    EXPECT_EQ(bar.playButton()->icon().name(), "play.fill");

    // A file outside the playlist cannot step either way.
    AudioPreview::shared().toggle(file("Stray"), QList<QUrl>{});
    EXPECT_EQ(bar.titleLabel()->text(), "Stray") << "a name without extension shows whole";
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
}

// Without a sound output the audio does not pretend to play: it stays loaded and stopped with
// the play symbol, and the bar says why. Once an output comes the note goes, and play plays; an
// output that goes while the audio plays stops it.
TEST_F(PlayerBarTest, WithoutASoundOutputTheAudioStaysStoppedAndTheBarSaysWhy) {
    AudioPlayerBar bar;
    bar.resize(800, 52);
    // Set before the toggle, so that the very first attempt to play already finds no output.
    audio->audible = false;
    // Asks the preview, the engine and the button separately, since one could report a stop while
    // another still runs. It captures by reference and so sees the state at each call.
    const auto stopped = [&](const char* when) {
        EXPECT_FALSE(AudioPreview::shared().playing()) << when;
        EXPECT_FALSE(audio->isPlaying()) << when << ": the time does not run";
        EXPECT_EQ(bar.playButton()->icon().name(), "play.fill") << when;
        EXPECT_EQ(bar.playButton()->accessibleName(), "Play audio") << when;
    };
    AudioPreview::shared().toggle(file("Song.mp3"), std::nullopt);
    EXPECT_EQ(bar.titleLabel()->text(), "Song");
    EXPECT_FALSE(bar.noteLabel()->isHidden());
    EXPECT_EQ(bar.noteLabel()->text(), "Cannot play: no audio output");
    EXPECT_EQ(bar.noteLabel()->toolTip(), "The audio cannot be played: this computer has no sound output.");
    EXPECT_EQ(bar.noteLabel()->shownText(), bar.noteLabel()->text()) << "nothing cut off";
    EXPECT_EQ(AudioPreview::shared().url(), file("Song.mp3")) << "the file stays loaded";
    stopped("after the first play");
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    stopped("after the bar's play");
    EXPECT_FALSE(bar.noteLabel()->isHidden());

    audio->audible = true;
    // Changing the flag announces nothing; the test calls the engine's callback itself, as it must
    // again when the output goes.
    audio->audioOutputsChanged();
    EXPECT_TRUE(bar.noteLabel()->isHidden());
    // A returning output only clears the note. The song starts again with the click below, not by
    // itself.
    stopped("when an output comes");
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(bar.playButton()->icon().name(), "pause.fill");

    audio->audible = false;
    audio->audioOutputsChanged();
    EXPECT_FALSE(bar.noteLabel()->isHidden());
    stopped("when the output goes");

    // A video says nothing of the audio player's output.
    QWidget host;
    // The audio engine is still inaudible here, so a hidden note shows that the bar has turned to
    // the video.
    VideoPreview::shared().toggle(file("Holiday.mp4"), &host, QRect(0, 0, 18, 18));
    EXPECT_TRUE(bar.noteLabel()->isHidden());
}

// A copy that ffmpeg stopped at its bound plays what it holds, and the bar says it is only the
// file's beginning, for a song and a video alike; the next file's bar says nothing of it.
TEST_F(PlayerBarTest, ACopyCutShortIsSaidToBeCutShort) {
    // ffmpeg writes as much as it is allowed to: the copy reaches its bound.
    useFakeFfmpeg("for a; do [ \"$prev\" = -fs ] && size=$a; prev=$a; done; head -c \"$size\" /dev/zero > \"$out\"");
    AudioPlayerBar bar;
    bar.resize(800, 52);
    QWidget host;
    host.resize(200, 100);
    host.show();
    const QString said = "Only the beginning of this file was decoded: the rest would take far more space than the file holds.";
    for (const bool video : {false, true}) {
        if (video) VideoPreview::shared().toggle(file("Holiday.mkv"), &host, QRect(0, 0, 40, 30));
        else AudioPreview::shared().toggle(file("Song.ogg"), std::nullopt);
        // The loop's bool hides the fixture's engine of the same name, hence the explicit this.
        FakeMediaEngine* engine = video ? this->video : audio;
        // The engine is given the file only once the copy is made, so the note is read after this
        // wait.
        ASSERT_TRUE(waitUntil([&] { return !engine->loads.isEmpty(); })) << "video " << video;
        EXPECT_TRUE(alerts().isEmpty()) << "video " << video;
        EXPECT_FALSE(bar.noteLabel()->isHidden()) << "video " << video;
        EXPECT_EQ(bar.noteLabel()->text(), "Preview cut short");
        EXPECT_EQ(bar.noteLabel()->shownText(), bar.noteLabel()->text()) << "nothing cut off";
        EXPECT_EQ(bar.noteLabel()->toolTip(), said);
        EXPECT_EQ(bar.noteLabel()->accessibleName(), said);
    }
    // Stopping the video leaves the song as the one thing for the bar to show. An mp3 needs no cut
    // copy, so a note left from before would be noticed.
    VideoPreview::shared().stop();
    AudioPreview::shared().toggle(file("Other.mp3"), std::nullopt);
    EXPECT_TRUE(bar.noteLabel()->isHidden());
}

TEST_F(PlayerBarTest, TheVideoWinsAndItsButtonsSeekTenSeconds) {
    AudioPlayerBar bar;
    QWidget host;
    // Zero stands for a length not yet known. The slider then keeps a maximum of 1, so its range
    // is not empty, and it and both seek buttons are disabled.
    video->length = 0;
    VideoPreview::shared().toggle(file("Holiday.mp4"), &host, QRect(0, 0, 18, 18));
    EXPECT_EQ(bar.titleLabel()->text(), "Holiday");
    EXPECT_EQ(bar.timelineSlider()->accessibleName(), "Video timeline");
    EXPECT_EQ(bar.playButton()->accessibleName(), "Pause video");
    EXPECT_EQ(bar.previousButton()->toolTip(), "Back 10 seconds");
    EXPECT_EQ(bar.nextButton()->accessibleName(), "Forward 10 seconds");
    // Length not known yet.
    EXPECT_FALSE(bar.timelineSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(bar.timelineSlider()->maxValue(), 1);
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());

    video->length = 100;
    video->time = 30;
    // Posted for the video preview, because the fixture's refresh speaks for the audio one.
    Notifications::center().post(VideoPreview::changed, &VideoPreview::shared());
    EXPECT_TRUE(bar.timelineSlider()->isEnabled());
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(video->seeks, (QList<double>{40, 30})) << "ten seconds on from 30, then back from 40";
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    EXPECT_FALSE(VideoPreview::shared().playing());
    EXPECT_EQ(bar.playButton()->toolTip(), "Play video");
    EXPECT_TRUE(audio->seeks.isEmpty()) << "the audio player is not touched";
}

// A video converted before it plays (a quarter of a minute and more for a long one) is in the bar
// from the click on, which says that it is being prepared until the copy plays.
TEST_F(PlayerBarTest, AVideoBeingPreparedSaysSoUntilItPlays) {
    // The half second of sleep keeps the conversion going long enough for the checks of the
    // preparing state.
    useFakeFfmpeg("sleep 0.5; printf mp4 > \"$out\"");
    AudioPlayerBar bar;
    QWidget host;
    VideoPreview::shared().toggle(file("Holiday.mkv"), &host, QRect(0, 0, 18, 18));
    ASSERT_TRUE(VideoPreview::shared().preparing());
    EXPECT_TRUE(bar.isExpanded());
    EXPECT_EQ(bar.titleLabel()->text(), "Holiday");
    EXPECT_FALSE(bar.noteLabel()->isHidden());
    EXPECT_EQ(bar.noteLabel()->text(), "Preparing video preview\u2026");
    EXPECT_EQ(bar.noteLabel()->accessibleName(), "Preparing video preview\u2026");
    // The button offers a pause already, though the engine has nothing loaded yet.
    EXPECT_EQ(bar.playButton()->accessibleName(), "Pause video");
    ASSERT_TRUE(waitUntil([&] { return video->loads.size() == 1; }));
    EXPECT_TRUE(bar.noteLabel()->isHidden()) << "the copy plays";
    EXPECT_EQ(bar.titleLabel()->text(), "Holiday");
}

TEST_F(PlayerBarTest, DraggingTheTimelineSeeksAndRefreshesLeaveTheKnobAlone) {
    AudioPlayerBar bar;
    bar.resize(900, 52);
    audio->length = 200;
    AudioPreview::shared().toggle(file("long.mp3"), QList<QUrl>{});
    WaveformSlider* timeline = bar.timelineSlider();
    ASSERT_GT(timeline->width(), 100);

    // Three quarters of 200 s is 150. The tolerance of 10 s is a twentieth of the length, so the
    // click need not map to the exact pixel.
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(timeline->width() * 3 / 4, timeline->height() / 2));
    EXPECT_TRUE(timeline->scrubbing());
    ASSERT_EQ(audio->seeks.size(), 1);
    EXPECT_NEAR(audio->seeks.last(), 150, 10) << "a click lands where it points";
    const double held = timeline->doubleValue();
    // Playback moves on while the button is held: the label must follow to 0:12, but the knob must
    // not jump there from about 150.
    audio->time = 12;
    refresh();
    EXPECT_EQ(timeline->doubleValue(), held) << "the knob stays under the pointer";
    EXPECT_EQ(bar.currentTimeLabel()->text(), "0:12") << "while the times go on";
    // The move seeks before the release, to a quarter of 200 s, which is 50.
    QTest::mouseMove(timeline, QPoint(timeline->width() / 4, timeline->height() / 2));
    EXPECT_NEAR(audio->seeks.last(), 50, 10);
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(timeline->width() / 4, timeline->height() / 2));
    EXPECT_FALSE(timeline->scrubbing());
    // Set again because the drag's last seek may have moved the time. With the button up, the
    // refresh may place the knob once more.
    audio->time = 12;
    refresh();
    EXPECT_DOUBLE_EQ(timeline->doubleValue(), 12);
}

TEST_F(PlayerBarTest, TheWaveformFollowsItsSettingAndOnlyForAudio) {
    AudioPlayerBar bar;
    const QUrl song = file("song.mp3");
    AudioPreview::shared().toggle(song, QList<QUrl>{song});
    // Nothing can be waited for when nothing should happen, so a short pause gives a wrong
    // analysis time to show up.
    QTest::qWait(30);
    EXPECT_TRUE(analysedFiles().isEmpty()) << "off while the setting is absent";

    // The settings window writes the key and posts the audio notification.
    Defaults::standard().setBool("audio.waveform", true);
    refresh();
    // The samples arrive some time after the refresh, so this polls. Switching the setting off,
    // below, empties them at once.
    ASSERT_TRUE(waitUntil([&] { return bar.timelineSlider()->waveformSampleCount() == 512; }));
    EXPECT_EQ(analysedFiles(), QList<QUrl>{song});
    refresh();
    QTest::qWait(30);
    EXPECT_EQ(analysedFiles().size(), 1) << "a repeated source is not analysed again";

    Defaults::standard().setBool("audio.waveform", false);
    refresh();
    EXPECT_EQ(bar.timelineSlider()->waveformSampleCount(), 0);

    // The setting is on again before the video starts, so it is the video that keeps the waveform
    // away, not the setting.
    Defaults::standard().setBool("audio.waveform", true);
    QWidget host;
    VideoPreview::shared().toggle(file("film.mp4"), &host, QRect(0, 0, 18, 18));
    EXPECT_EQ(bar.timelineSlider()->waveformSampleCount(), 0) << "never for a video";
}

TEST_F(PlayerBarTest, SlidesOpenAndClosedAndReversesFromWhereItIs) {
    // The animation reads this variable as its clock, in seconds. Time moves only when the test
    // assigns it, and the tick then applies it.
    double now = 0;
    AudioPlayerBar::setClockForTesting([&now] { return now; });
    // Forced off, so that the machine's own preference cannot make the bar jump.
    setReduceMotion(false);
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    auto* bar = new AudioPlayerBar(&window);
    rows->addStretch();
    rows->addWidget(bar);
    window.resize(800, 300);
    window.show();
    // Must come before the first toggle: without a shown window the bar would open at once and
    // there would be no slide to measure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    AudioPreview::shared().toggle(file("Song.mp3"), QList<QUrl>{});
    EXPECT_TRUE(bar->isTransitioning());
    EXPECT_TRUE(bar->isVisible()) << "shown from the start of the opening";
    EXPECT_EQ(bar->currentHeight(), 0);

    now = 0.11;  // half of 0.22 s: ease-out gives 1 − 0.5³
    bar->tickForTesting();
    // 0.875 of 52 is 45.5, and the widget's whole-pixel height is rounded up to 46. The row offset
    // has the same eighth left to go: 1.25 of 10.
    EXPECT_DOUBLE_EQ(bar->currentHeight(), 45.5);
    EXPECT_DOUBLE_EQ(bar->currentAlpha(), 0.875);
    EXPECT_DOUBLE_EQ(bar->currentRowOffset(), -1.25);
    EXPECT_EQ(bar->height(), 46);

    // Falls in the middle of the opening. Had it restarted the slide at 0.11, the bar would still
    // be moving at 0.22.
    refresh();
    now = 0.22;
    bar->tickForTesting();
    EXPECT_FALSE(bar->isTransitioning()) << "a repeated refresh did not start it again";
    EXPECT_EQ(bar->currentHeight(), 52);

    AudioPreview::shared().toggle(file("Second.mp3"), QList<QUrl>{});
    // Closing starts at 0.22 from the full height. Half of its 0.16 s later the easing is again at
    // 0.875, which leaves an eighth of 52, or 6.5.
    AudioPreview::shared().stop();
    ASSERT_TRUE(bar->isTransitioning());
    now = 0.30;  // half of 0.16 s
    bar->tickForTesting();
    EXPECT_NEAR(bar->currentHeight(), 6.5, 1e-9);
    EXPECT_EQ(bar->titleLabel()->text(), "Second") << "closing keeps what it showed";

    // Opening again half-way: it starts from 6.5, not from 0.
    AudioPreview::shared().toggle(file("Third.mp3"), QList<QUrl>{});
    // The reversal began at 0.30 and takes the full 0.22 s despite the head start, so 0.41 is its
    // half: 6.5 + 45.5 × 0.875 = 46.3125.
    now = 0.41;
    bar->tickForTesting();
    EXPECT_NEAR(bar->currentHeight(), 6.5 + (52 - 6.5) * 0.875, 1e-9);
    AudioPreview::shared().stop();
    // Closing began at 0.41 and ends at 0.57, so this tick comes late and must stop exactly at
    // zero, not run past it.
    now = 0.6;
    bar->tickForTesting();
    EXPECT_FALSE(bar->isTransitioning());
    EXPECT_EQ(bar->currentHeight(), 0);
    EXPECT_EQ(bar->currentAlpha(), 0);
    EXPECT_FALSE(bar->isVisible()) << "hidden at the end of closing";

    setReduceMotion(true);
    // No tick follows and the clock stands still, so the full height can only come from the toggle
    // itself.
    AudioPreview::shared().toggle(file("Song.mp3"), QList<QUrl>{});
    EXPECT_FALSE(bar->isTransitioning()) << "reduced motion jumps";
    EXPECT_EQ(bar->height(), 52);
    EXPECT_TRUE(bar->isVisible());
}
