#include "MediaTestSupport.h"

#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/TestPart.h"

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

// ffmpeg waits in its open of a FIFO until someone writes, and SIGTERM does not end that wait:
// such a file, and anything else that is not a regular file, fails before any ffmpeg starts.
TEST_F(AudioDecodingTest, OnlyARegularFileIsHandedToFfmpeg) {
    const QString ran = dir.path("ffmpeg-ran");
    useFakeFfmpeg("touch '" + ran + "'; printf RIFF > \"$out\"");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.ogg")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.mkv")).constData(), 0600), 0);
    dir.create({"album.flac/"});
    QWidget host;
    host.resize(200, 100);
    struct Case {
        const char* name;
        bool video;
        bool platformFails;  // the platform player refuses it first, as it refuses a FIFO
        const char* alert;
    } cases[] = {
        {"pipe.ogg", false, false, "This file is damaged, protected, or uses an unsupported audio codec."},
        {"album.flac", false, true, "This file is damaged, protected, or uses an unsupported audio codec."},
        {"pipe.mkv", true, false, "This video is damaged, protected, or uses an unsupported codec."},
    };
    for (const Case& c : cases) {
        Dialogs::clearRecords();
        const QUrl url = QUrl::fromLocalFile(dir.path(c.name));
        if (c.video) {
            VideoPreview::shared().toggle(url, &host, QRect(0, 0, 40, 30));
        } else {
            player().toggle(url, std::nullopt);
            if (c.platformFails) audio->fail();
        }
        ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); })) << c.name;
        EXPECT_EQ(alerts()[0].text, c.alert) << c.name;
        EXPECT_FALSE(QFile::exists(ran)) << c.name << " was handed to ffmpeg";
        EXPECT_TRUE(scratchFiles().isEmpty()) << c.name;
        EXPECT_FALSE(c.video ? VideoPreview::shared().playing() : player().playing()) << c.name;
    }
    // A regular file of the same kind still decodes.
    player().toggle(file("song.ogg"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !audio->loads.isEmpty() && audio->loads.last().fileName().startsWith("TarnAudio-"); }));
    EXPECT_TRUE(QFile::exists(ran));
}

// A decode ends with what it was started for: its item stopped or replaced, or the program
// ending, even without the event loop's quit (the self-test's end, a test program's) and with
// the player never destroyed. The fake ffmpeg takes SIGTERM as ffmpeg waiting for a FIFO does.
TEST_F(AudioDecodingTest, NoDecodeOutlivesItsItemOrTheProgram) {
    const QByteArray part = TestPart::current();
    if (!part.isEmpty()) {
        const QString said = qEnvironmentVariable("TARNWELL_DECODER_PID");
        useFakeFfmpeg("trap '' TERM; echo $$ > '" + said + ".new'; mv '" + said + ".new' '" + said +
                      "'; exec sleep 600");
        player().toggle(file("chime.ogg"), std::nullopt);
        if (!waitUntil([&] { return QFile::exists(said); }, 60000)) ::_exit(2);
        if (part == "stopped") player().stop();
        else if (part == "replaced") player().toggle(file("b.mp3"), std::nullopt);
        // The program ends here, at once.
        std::exit(0);
    }
    // Whatever this test's children leave behind comes back to it, to be ended here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const char* how : {"stopped", "replaced", "quit"}) {
        const QString said = dir.path(QStringLiteral("decoder-") + how);
        EXPECT_EQ(GroupMembers::waitFor(TestPart::start(how, 0, {{"TARNWELL_DECODER_PID", QFile::encodeName(said)}})), 0)
            << how;
        bool number = false;
        const pid_t decoder = readNativeFile(QFile::encodeName(said)).trimmed().toInt(&number);
        ASSERT_TRUE(number && decoder > 0) << how;
        const bool alive = ::kill(decoder, 0) == 0;
        EXPECT_FALSE(alive) << how << ": the decode outlived it";
        if (alive) {
            ::kill(decoder, SIGKILL);
            ::waitpid(decoder, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
