#include "MediaTestSupport.h"

#include <sys/stat.h>

using AudioDecodingTest = MediaTest;

namespace {
AudioPreview& player() { return AudioPreview::shared(); }
}  // namespace

TEST_F(AudioDecodingTest, ArgumentsNameTheFilesExactly) {
    // A name that is not UTF-8 reaches ffmpeg as the bytes on disk.
    const QByteArray input = "/music/caf\xe9 -y.ogg";
    const QByteArray output = "/tmp/x/TarnAudio-1.wav";
    const QList<QByteArray> expected = {"-nostdin", "-v", "error", "-protocol_whitelist", "file",
                                        "-format_whitelist", audioInputFormats, "-i", input, "-map", "0:a:0",
                                        "-vn", "-c:a", "pcm_s16le", "-y", output};
    EXPECT_EQ(AudioPreview::decodingArguments(urlFromNativePath(input), urlFromNativePath(output)), expected);
}

TEST_F(AudioDecodingTest, FfmpegIsTheFirstExecutableCandidate) {
    dir.create({"plain-file", "folder/"});
    const QString runnable = dir.path("runnable");
    QFile::copy("/bin/true", runnable);
    QFile(runnable).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    ::chmod(dir.path("folder").toLocal8Bit().constData(), 0755);
    struct Case {
        QStringList candidates;
        std::optional<QString> found;
    } cases[] = {
        {{dir.path("missing"), dir.path("plain-file"), dir.path("folder"), runnable}, runnable},
        {{runnable, "/bin/sh"}, runnable},
        {{dir.path("missing"), dir.path("plain-file")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        MediaDecoder::setCandidatesForTesting(c.candidates);
        EXPECT_EQ(MediaDecoder::executable(), c.found) << c.candidates.join(", ").toStdString();
    }
    MediaDecoder::setCandidatesForTesting(std::nullopt);
    const QStringList standard = MediaDecoder::candidates();
    ASSERT_EQ(standard.size(), 4);
    EXPECT_EQ(standard[0], QCoreApplication::applicationDirPath() + "/ffmpeg");
    EXPECT_EQ(standard.mid(1), (QStringList{"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"}));
}

TEST_F(AudioDecodingTest, WithoutFfmpegTheAlertShowsAndNothingIsWritten) {
    const QStringList before = scratchFiles();
    player().toggle(file("chime.ogg"), std::nullopt);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Cannot preview audio");
    EXPECT_EQ(alerts()[0].text, "The additional audio decoder is unavailable.");
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(audio->currentItem(), 0u);
    EXPECT_EQ(scratchFiles(), before);
}

TEST_F(AudioDecodingTest, AFailingDecodeRemovesItsOutputAndSaysWhy) {
    useFakeFfmpeg("printf partial > \"$out\"; exit 1");
    player().toggle(file("chime.ogg"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alerts()[0].text, "This file is damaged, protected, or uses an unsupported audio codec.");
    EXPECT_TRUE(scratchFiles().isEmpty());
    EXPECT_FALSE(player().playing());
}

TEST_F(AudioDecodingTest, SwitchingOrStoppingDuringADecodeEndsItSilently) {
    useFakeFfmpeg("printf RIFF > \"$out\"; exec sleep 30");
    for (const bool switching : {true, false}) {
        player().toggle(file("chime.ogg"), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return scratchFiles().size() == 1; })) << "switching " << switching;
        if (switching) player().toggle(file("b.mp3"), std::nullopt);
        else player().stop();
        EXPECT_TRUE(scratchFiles().isEmpty());
        // The terminated ffmpeg reports back stale: nothing is shown, nothing is loaded.
        QTest::qWait(200);
        EXPECT_TRUE(scratchFiles().isEmpty());
        EXPECT_TRUE(alerts().isEmpty());
        EXPECT_EQ(audio->loads.size(), switching ? 1 : 0);
        audio->loads.clear();
    }
}

TEST_F(AudioDecodingTest, APauseDuringTheDecodeHoldsWhenTheCopyArrives) {
    useFakeFfmpeg("sleep 0.3; printf RIFF > \"$out\"");
    const QUrl song = file("chime.ogg");
    player().toggle(song, std::nullopt);
    player().toggle(song, std::nullopt);
    EXPECT_FALSE(player().playing());
    ASSERT_TRUE(waitUntil([&] { return audio->loads.size() == 1; }));
    EXPECT_FALSE(audio->isPlaying()) << "loaded, not started";
    EXPECT_EQ(player().url(), song);
    player().toggle(song, std::nullopt);
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(audio->loads.size(), 1);

    // The decoded copy lives while it is current and goes with the next file.
    const QStringList copies = scratchFiles();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].startsWith("TarnAudio-"));
    player().toggle(file("b.mp3"), std::nullopt);
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(AudioDecodingTest, ThePrivateFolderIsForThisUserOnly) {
    useFakeFfmpeg("printf RIFF > \"$out\"");
    player().toggle(file("chime.ogg"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return audio->loads.size() == 1; }));
    const auto folder = MediaScratch::folder();
    ASSERT_TRUE(folder);
    struct stat facts {};
    ASSERT_EQ(::stat(folder->toLocal8Bit().constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_TRUE(audio->loads[0].toLocalFile().startsWith(*folder + "/"));
}
