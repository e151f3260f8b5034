#include "MediaTestSupport.h"

#include <QWidget>

#include <sys/stat.h>

#include "common/PrivateMounts.h"
#include "media/StalledItems.h"

using AudioPreviewTest = MediaTest;

namespace {
AudioPreview& player() { return AudioPreview::shared(); }
}  // namespace

TEST_F(AudioPreviewTest, PlaylistStepsWithoutWrappingAndKeepsOnlyAudio) {
    const QUrl a = file("a.mp3"), b = file("b.MP3"), c = file("c.WAV"), picture = file("p.png");
    player().toggle(a, QList<QUrl>{a, picture, b, c});
    EXPECT_EQ(player().playlist(), (QList<QUrl>{a, b, c}));
    EXPECT_FALSE(player().canStep(-1));
    EXPECT_TRUE(player().canStep(1));
    player().step(1);
    EXPECT_EQ(player().url(), b);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(player().playlist(), (QList<QUrl>{a, b, c}));
    player().step(1);
    EXPECT_EQ(player().url(), c);
    EXPECT_FALSE(player().canStep(1));
    player().step(1);
    EXPECT_EQ(player().url(), c);
    EXPECT_EQ(audio->loads.size(), 3);

    // Without a list the old one stays; a file outside it cannot step either way.
    const QUrl other = file("other.mp3");
    player().toggle(other, std::nullopt);
    EXPECT_EQ(player().playlist(), (QList<QUrl>{a, b, c}));
    EXPECT_FALSE(player().canStep(1));
    EXPECT_FALSE(player().canStep(-1));

    // A file listed twice steps from its first place.
    player().toggle(a, QList<QUrl>{b, a, c, a});
    EXPECT_TRUE(player().canStep(-1));
    player().step(1);
    EXPECT_EQ(player().url(), c);
}

TEST_F(AudioPreviewTest, ToggleOfTheCurrentFilePausesAndResumesWithoutReloading) {
    const QUrl a = file("a.mp3");
    PostCounter changes(AudioPreview::changed);
    player().toggle(a, QList<QUrl>{a});
    EXPECT_TRUE(player().playing());
    EXPECT_TRUE(audio->isPlaying());
    audio->time = 4;
    player().toggle(a, std::nullopt);
    EXPECT_FALSE(player().playing());
    EXPECT_FALSE(audio->isPlaying());
    player().toggle(a, std::nullopt);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(audio->loads.size(), 1);
    EXPECT_EQ(player().elapsed(), 4);
    EXPECT_EQ(changes.count, 3);

    // At the end the playlist does not move on; the same toggle starts the file again.
    audio->finish();
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(player().url(), a);
    EXPECT_EQ(player().elapsed(), 0);
    player().toggle(a, std::nullopt);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(audio->loads.size(), 1);
}

TEST_F(AudioPreviewTest, SeekClampsAndNeedsAKnownDuration) {
    player().seek(3);
    EXPECT_TRUE(audio->seeks.isEmpty()) << "no item";
    player().toggle(file("a.mp3"), std::nullopt);
    player().seek(-5);
    player().seek(99);
    player().seek(2.5);
    EXPECT_EQ(audio->seeks, (QList<double>{0, 10, 2.5}));
    audio->length = std::numeric_limits<double>::quiet_NaN();
    player().seek(1);
    EXPECT_EQ(audio->seeks.size(), 3) << "indefinite duration";
    EXPECT_EQ(player().duration(), 0);
    audio->time = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(player().elapsed(), 0);
    player().stop();
    EXPECT_EQ(player().duration(), 0);
    EXPECT_EQ(player().elapsed(), 0);
}

TEST_F(AudioPreviewTest, StopForgetsTheFileAndThePlaylist) {
    const QUrl a = file("a.mp3");
    player().toggle(a, QList<QUrl>{a, file("b.mp3")});
    PostCounter changes(AudioPreview::changed);
    player().stop();
    EXPECT_EQ(player().url(), std::nullopt);
    EXPECT_TRUE(player().playlist().isEmpty());
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(audio->currentItem(), 0u);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(AudioPreviewTest, SupportsGoesByExtensionTypeAndContent) {
    dir.create({"plain"});
    // A WAV file without an extension: its first bytes say audio.
    const QString headerless = dir.path("recording");
    {
        QFile out(headerless);
        out.open(QIODevice::WriteOnly);
        QByteArray header("RIFF\x24\0\0\0WAVEfmt ", 16);
        out.write(header + QByteArray(40, '\0'));
    }
    ASSERT_EQ(::mkfifo(dir.path("pipe").toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QString name;
        bool audio;
        bool video;
    } cases[] = {
        {"/tmp/audio.mp3", true, false},   {"/tmp/audio.wav", true, false},  {"/tmp/AUDIO.FLAC", true, false},
        {"/tmp/image.png", false, false},  {"/tmp/clip.mkv", false, true},   {"/tmp/CLIP.MKV", false, true},
        {"/tmp/file.txt", false, false},   {"/tmp/clip.qt", false, true},    {"/tmp/song.ra", true, false},
        {headerless, true, false},         {dir.path("plain"), false, false}, {dir.path("pipe"), false, false},
        {"/tmp/missing.zzz", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url = QUrl::fromLocalFile(c.name);
        EXPECT_EQ(AudioPreview::supports(url), c.audio) << c.name.toStdString();
        EXPECT_EQ(VideoPreview::supports(url), c.video) << c.name.toStdString();
    }
    // Phone addresses are judged by their last component.
    EXPECT_TRUE(AudioPreview::supports(QUrl("android://phone/65537/12/Ringtone.ogg")));
}

TEST_F(AudioPreviewTest, AFailedItemFallsBackToFfmpegOnceThenAlerts) {
    useFakeFfmpeg("printf RIFF > \"$out\"");
    const QUrl a = file("a.mp3");
    player().toggle(a, std::nullopt);
    audio->fail();
    // The decoded copy becomes the item, loaded without a fallback.
    ASSERT_TRUE(waitUntil([&] { return audio->loads.size() == 2; }));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(audio->loads[1].fileName().startsWith("TarnAudio-"));
    EXPECT_TRUE(audio->loads[1].fileName().endsWith(".wav"));
    EXPECT_EQ(player().url(), a);
    EXPECT_EQ(player().waveformURL(), audio->loads[1]);
    EXPECT_TRUE(player().playing());

    audio->fail();
    QTest::qWait(20);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Cannot preview audio");
    EXPECT_EQ(alerts()[0].text, "This audio format could not be decoded.");
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(player().url(), a) << "the failed file stays current";
    EXPECT_EQ(audio->loads.size(), 2) << "a decoded copy is not decoded again";
}

// GStreamer can keep an item loading for good and say nothing more: such an item goes the ffmpeg
// way as a failed one does, once the program has been quiet for long enough. A load on a busy
// machine says nothing for seconds too, but it works meanwhile, or waits for a CPU to work on;
// one on a slow volume waits for the volume.
TEST_F(AudioPreviewTest, AnItemThePlayerNeverGetsReadyIsDecodedOnceThenAlerts) {
    useFakeFfmpeg("printf RIFF > \"$out\"");
    auto platform = std::make_unique<FakeMediaEngine>();
    FakeMediaEngine* never = platform.get();
    never->ready = false;
    OtherThreadsActivity activity;  // what the program has worked, and whether it waits for a volume
    auto watched = std::make_unique<StalledItemWatch>(std::move(platform), [&activity] { return activity; });
    StalledItemWatch* watch = watched.get();
    player().setEngineForTesting(std::move(watched));
    const auto turns = [&](int count, qint64 workedEach, bool waitingForFiles = false) {
        activity.waitingForFiles = waitingForFiles;
        for (int turn = 0; turn < count; ++turn) {
            activity.workNanoseconds += workedEach;
            watch->tick();
        }
        activity.waitingForFiles = false;
    };

    const QUrl song = file("song.aiff");
    player().toggle(song, std::nullopt);
    const quint64 stalled = never->currentItem();
    turns(3 * StalledItemWatch::patience, StalledItemWatch::quietTurnWork);
    turns(3 * StalledItemWatch::patience, 0, true);
    turns(StalledItemWatch::patience - 1, StalledItemWatch::quietTurnWork - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(never->loads.size(), 1) << "still loading: busy turns, and turns waiting for a volume, tell nothing";
    EXPECT_TRUE(never->isPlaying());
    turns(1, 0);
    EXPECT_FALSE(never->isPlaying()) << "the stalled item is paused";
    // It stays a failed item: its own late failure says nothing, and play does not wake it.
    never->fail(stalled, "late");
    player().toggle(song, std::nullopt);
    player().toggle(song, std::nullopt);
    EXPECT_FALSE(never->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return never->loads.size() == 2; }));
    EXPECT_TRUE(never->loads[1].fileName().startsWith("TarnAudio-"));
    EXPECT_EQ(player().url(), song);
    EXPECT_TRUE(player().playing());
    EXPECT_TRUE(alerts().isEmpty());

    // The decoded copy never gets ready either: judged in its turn, it is not decoded again.
    turns(StalledItemWatch::patience, 0);
    ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alerts()[0].text, "This audio format could not be decoded.");
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_EQ(never->loads.size(), 2);
    EXPECT_FALSE(player().playing());

    // An item that gets ready is left alone.
    never->ready = true;
    player().toggle(file("b.mp3"), std::nullopt);
    turns(StalledItemWatch::patience, 0);
    QTest::qWait(20);
    EXPECT_TRUE(never->isPlaying());
    EXPECT_EQ(never->loads.size(), 3);
    EXPECT_EQ(alerts().size(), 1);
}

// A healthy song on a volume that stops answering for longer than the watch's patience (a
// network volume gone quiet, a FUSE daemon paused) is no stuck item: the platform player plays it
// once the volume answers. Judged, it would have gone the ffmpeg way, which starts only from a
// failure of the item.
TEST(StalledItemWatchOnAVolume, ASongWhoseVolumePausesPlaysWhenItAnswers) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root";
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    TestDir dir({"files/", "volume/"});
    BindfsMount volume(QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")));
    ASSERT_TRUE(volume) << "bindfs could not mount";
    const std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    auto* const watch = dynamic_cast<StalledItemWatch*>(engine.get());
    ASSERT_NE(watch, nullptr);
    int failures = 0;
    engine->itemFailed = [&failures](quint64, const QString&) { ++failures; };

    // The volume pauses as soon as the platform player has the item, before its threads have read
    // what they need of it, or it gets ready first; then the load is tried again with a file none
    // of its pages has been read of.
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        const QString name = QStringLiteral("song-%1.flac").arg(attempt);
        ASSERT_TRUE(makeMedia(*ffmpeg, {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "flac",
                                        dir.path("files/" + name)}));
        engine->replaceCurrentItem(QUrl::fromLocalFile(dir.path("volume/" + name)));
        volume.pause();
        engine->play();
        // Twice the turns that judge a stuck item, each after the player's threads have had their
        // chance to run.
        for (int turn = 0; turn < 2 * StalledItemWatch::patience; ++turn) {
            QTest::qWait(10);
            watch->tick();
        }
        held = !engine->itemReady();
        volume.resume();
    }
    EXPECT_TRUE(held) << "the volume never held the load";
    EXPECT_EQ(failures, 0) << "taken for a stuck item while its volume paused";
    ASSERT_TRUE(waitUntil([&] { return engine->itemReady() && engine->elapsedSeconds() > 0.1; }, 60000))
        << "plays once the volume answers";
    EXPECT_EQ(failures, 0);
    engine->replaceCurrentItem(std::nullopt);
}

TEST_F(AudioPreviewTest, ToggleOfAFailedFileStartsItAfreshAndReportsAgain) {
    // Without ffmpeg an .ogg fails at once; toggling it again must not claim to play.
    const QUrl song = file("song.ogg");
    player().toggle(song, std::nullopt);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].text, "The additional audio decoder is unavailable.");
    player().toggle(song, std::nullopt);
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(alerts().size(), 2);

    // The same for a file the player rejects after its decoded copy failed too.
    const QUrl a = file("a.mp3");
    useFakeFfmpeg("printf RIFF > \"$out\"");
    player().toggle(a, std::nullopt);
    audio->fail();
    ASSERT_TRUE(waitUntil([&] { return audio->loads.size() == 2; }));
    audio->fail("Internal data stream error.");
    ASSERT_TRUE(waitUntil([&] { return alerts().size() == 3; }));
    EXPECT_EQ(alerts()[2].text, "Internal data stream error.");
    player().toggle(a, std::nullopt);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(audio->loads.size(), 3);
    EXPECT_EQ(audio->loads[2], a) << "started from the chosen file again";
}

TEST_F(AudioPreviewTest, FailureOfAFileTheUserHasLeftIsIgnored) {
    player().toggle(file("a.mp3"), std::nullopt);
    const quint64 first = audio->currentItem();
    player().toggle(file("b.mp3"), std::nullopt);
    audio->fail(first, "late");
    QTest::qWait(20);
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(audio->loads.size(), 2);
}

TEST_F(AudioPreviewTest, AudioAndVideoExcludeEachOther) {
    QWidget host;
    host.resize(200, 100);
    VideoPreview::shared().toggle(file("clip.mp4"), &host, QRect(0, 0, 40, 30));
    ASSERT_TRUE(VideoPreview::shared().url());
    player().toggle(file("a.mp3"), std::nullopt);
    EXPECT_EQ(VideoPreview::shared().url(), std::nullopt);
    EXPECT_EQ(VideoPreview::shared().currentSurface(), nullptr);

    VideoPreview::shared().toggle(file("clip.mp4"), &host, QRect(0, 0, 40, 30));
    EXPECT_EQ(player().url(), std::nullopt);
    EXPECT_FALSE(player().playing());
}
