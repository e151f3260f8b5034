#include "MediaTestSupport.h"

#include <QScopeGuard>
#include <QtEndian>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/TestPart.h"
#include "common/WindowThreadGaps.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/HelperProcess.h"
#include "platform/PrivateFolders.h"

using AudioDecodingTest = MediaTest;

namespace {
AudioPreview& player() { return AudioPreview::shared(); }
}  // namespace

TEST_F(AudioDecodingTest, ArgumentsNameTheFilesExactly) {
    // ffmpeg reads the descriptor it was passed, as far as the file reached when checked; a name
    // that is not UTF-8 reaches it as the bytes on disk.
    const QByteArray output = "/tmp/caf\xe9 -y/TarnAudio-1.wav";
    const QList<QByteArray> expected = {"-nostdin", "-v", "error", "-protocol_whitelist", "subfile,file",
                                        "-format_whitelist", audioInputFormats, "-i",
                                        "subfile,,start,0,end,5000,,:/dev/fd/3", "-map", "0:a:0", "-vn", "-c:a",
                                        "pcm_s16le", "-fs", "9000000", "-y", output};
    EXPECT_EQ(AudioPreview::decodingArguments(5000, 9000000, urlFromNativePath(output)), expected);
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
// such a file, and anything else that is not a regular file, fails before any ffmpeg starts, and
// the alert says what it is.
TEST_F(AudioDecodingTest, OnlyARegularFileIsHandedToFfmpeg) {
    const QString ran = dir.path("ffmpeg-ran");
    useFakeFfmpeg("touch '" + ran + "'; printf RIFF > \"$out\"");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.ogg")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.mkv")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.path("zero.ogg")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.path("x.wav")).constData()), 0);
    ASSERT_EQ(::symlink("pipe.mkv", QFile::encodeName(dir.path("pipe-link.ogg")).constData()), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.path("socket.ogg"));
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    dir.create({"album.flac/"});
    QWidget host;
    host.resize(200, 100);
    struct Case {
        const char* name;
        bool video;
        bool platformFails;  // the platform player refuses it first, as it refuses a FIFO
        const char* alert;
    } cases[] = {
        {"pipe.ogg", false, false, "\u201Cpipe.ogg\u201D is a named pipe."},
        {"album.flac", false, true, "\u201Calbum.flac\u201D is a folder."},
        {"zero.ogg", false, false, "\u201Czero.ogg\u201D is a link to a device."},
        {"x.wav", false, true, "\u201Cx.wav\u201D is a link to a device."},
        {"pipe-link.ogg", false, false, "\u201Cpipe-link.ogg\u201D is a link to a named pipe."},
        {"socket.ogg", false, false, "\u201Csocket.ogg\u201D is a socket."},
        {"pipe.mkv", true, false, "\u201Cpipe.mkv\u201D is a named pipe."},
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
    ::close(listening);
}

// The window's thread never opens the file ffmpeg is to read, nor looks at what a refused one
// is: a song or a film on a volume that stops answering (an sshfs or a FUSE drive whose far end
// went away) shows as loading while the window answers, and is decoded once the volume answers.
// An item the user has left by then starts no ffmpeg when its volume answers, and leaves no copy
// and no open file behind.
TEST_F(AudioDecodingTest, AFileOnAVolumeThatStopsAnsweringIsCheckedOffTheWindowsThread) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root";
    dir.create({"files/", "volume/"});
    writeNativeFile(QFile::encodeName(dir.path("files/song.ogg")), "OggS");
    writeNativeFile(QFile::encodeName(dir.path("files/film.mkv")), "film");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("files/pipe.ogg")).constData(), 0600), 0);
    // The kernel keeps nothing of the volume's answers: every look at an item asks its daemon.
    BindfsMount volume(QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")),
                       {"-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0"});
    ASSERT_TRUE(volume) << "bindfs could not mount";
    const QString ran = dir.path("ffmpeg-ran");
    useFakeFfmpeg("echo x >> '" + ran + "'; printf RIFF > \"$out\"");
    QWidget host;
    host.resize(200, 100);
    host.show();
    const QUrl song = QUrl::fromLocalFile(dir.path("volume/song.ogg"));
    const QUrl film = QUrl::fromLocalFile(dir.path("volume/film.mkv"));
    const auto copyLoaded = [](FakeMediaEngine* engine, const char* prefix) {
        return !engine->loads.isEmpty() && engine->loads.last().fileName().startsWith(prefix);
    };
    // The volume pauses for 3 s at most (so a window that waits for it goes on, and fails rather
    // than hangs); what the user does meanwhile never has the window's thread sleep 100 ms.
    WindowThreadGaps gaps;
    const auto whilePaused = [&](const char* label, const std::function<void()>& act) {
        volume.pauseAtMost(std::chrono::milliseconds(3000));
        gaps.restart();
        act();
        spin(400);
        const qint64 gap = gaps.longestGapMilliseconds();
        EXPECT_LT(gaps.longestSleepMilliseconds(), 100)
            << label << ": the window's thread waited for the volume (its longest gap: " << gap << " ms)";
    };

    whilePaused("song", [&] { player().toggle(song, std::nullopt); });
    EXPECT_TRUE(player().url() == song && player().playing()) << "not shown as loading";
    EXPECT_FALSE(QFile::exists(ran));
    volume.resume();
    EXPECT_TRUE(waitUntil([&] { return copyLoaded(audio, "TarnAudio-"); }, 10000)) << "not decoded once the volume answers";
    player().stop();

    whilePaused("film", [&] { VideoPreview::shared().toggle(film, &host, QRect(0, 0, 40, 30)); });
    EXPECT_TRUE(VideoPreview::shared().preparing());
    EXPECT_EQ(VideoPreview::shared().preparingText(), "Preparing video preview\u2026");
    EXPECT_TRUE(VideoPreview::shared().playing());
    volume.resume();
    EXPECT_TRUE(waitUntil([&] { return copyLoaded(video, "TarnVideo-"); }, 10000)) << "not converted once the volume answers";
    EXPECT_FALSE(VideoPreview::shared().preparing());
    VideoPreview::shared().stop();

    whilePaused("pipe", [&] { player().toggle(QUrl::fromLocalFile(dir.path("volume/pipe.ogg")), std::nullopt); });
    EXPECT_TRUE(alerts().isEmpty());
    volume.resume();
    ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); }, 10000));
    EXPECT_EQ(alerts()[0].text, "\u201Cpipe.ogg\u201D is a named pipe.");
    player().stop();
    Dialogs::clearRecords();

    const auto openOnTheVolume = [&] {
        const QString volumePath = dir.path("volume") + '/';
        for (const QFileInfo& entry : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
            if (entry.symLinkTarget().startsWith(volumePath)) return true;
        return false;
    };
    struct Left {
        const char* label;
        std::function<void()> act;
    } cases[] = {
        {"song stopped", [&] { player().toggle(song, std::nullopt); player().stop(); }},
        {"song replaced", [&] { player().toggle(song, std::nullopt); player().toggle(file("b.mp3"), std::nullopt); }},
        {"film stopped", [&] { VideoPreview::shared().toggle(film, &host, QRect(0, 0, 40, 30)); VideoPreview::shared().stop(); }},
    };
    for (const Left& c : cases) {
        QFile::remove(ran);
        audio->loads.clear();
        video->loads.clear();
        whilePaused(c.label, c.act);
        volume.resume();
        // Once the volume answers this thread, the check left waiting has answered too.
        struct stat facts {};
        ASSERT_EQ(::stat(QFile::encodeName(song.toLocalFile()).constData(), &facts), 0);
        spin(500);
        EXPECT_FALSE(QFile::exists(ran)) << c.label << ": ffmpeg started for an item left";
        EXPECT_TRUE(scratchFiles().isEmpty()) << c.label;
        EXPECT_TRUE(alerts().isEmpty()) << c.label;
        EXPECT_FALSE(copyLoaded(audio, "TarnAudio-") || copyLoaded(video, "TarnVideo-")) << c.label;
        EXPECT_FALSE(VideoPreview::shared().preparing()) << c.label;
        EXPECT_TRUE(waitUntil([&] { return !openOnTheVolume(); })) << c.label << ": its file stays open";
        player().stop();
    }
}

// A decode writes no more than the file holds allows, and leaves the temporary folder's volume
// room for everything else that writes there: a "song" of a WAV header and a 3 GiB hole (one block
// on disk) stops at what that block allows, a long song stops where the volume's room for
// copies ends, a volume without that room decodes nothing, and each copy cut short says so. A
// real short song still decodes whole.
TEST_F(AudioDecodingTest, ACopyIsBoundedByWhatTheFileHoldsAndByTheRoomOfItsVolume) {
    RUN_WITH_PRIVATE_MOUNTS();
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    MediaDecoder::setCandidatesForTesting(QStringList{*ffmpeg});
    // The temporary folder on a small volume of its own, which keeps 64 MiB for others.
    const SecondVolume volume("192m");
    if (!volume.ownMount()) GTEST_SKIP() << "no private tmpfs here (it needs root)";
    const QByteArray temporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(volume.path()));
    MediaScratch::removeAll();
    const auto restore = qScopeGuard([&] {
        player().stop();
        MediaScratch::removeAll();
        if (temporary.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", temporary);
    });
    constexpr qint64 mebibyte = qint64(1) << 20;
    const auto freeSpace = [&] {
        struct statvfs facts {};
        return ::statvfs(QFile::encodeName(volume.path()).constData(), &facts) == 0 ? qint64(facts.f_bavail) * qint64(facts.f_frsize) : -1;
    };
    const QString place = QStringLiteral("\u201C%1\u201D").arg(volume.path());

    ASSERT_TRUE(makeMedia(*ffmpeg, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libvorbis", dir.path("tone.ogg")}));
    ASSERT_TRUE(makeMedia(*ffmpeg, {"-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-ac", "2", "-c:a", "libvorbis", dir.path("long.ogg")}));
    // 44 bytes of a WAV header for 3 GiB of 16-bit stereo, then a hole to that length.
    constexpr qint64 hole = qint64(3) << 30;
    QByteArray header("RIFF....WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data....", 44);
    qToLittleEndian<quint32>(quint32(hole - 8), header.data() + 4);
    qToLittleEndian<quint32>(quint32(hole - 44), header.data() + 40);
    const QByteArray sparse = QFile::encodeName(dir.path("song.ogg"));
    writeNativeFile(sparse, header);
    ASSERT_EQ(::truncate(sparse.constData(), hole), 0);
    struct stat sparseFacts {};
    ASSERT_EQ(::stat(sparse.constData(), &sparseFacts), 0);
    ASSERT_LE(sparseFacts.st_blocks, 8) << "the hole holds no blocks here";

    struct Case {
        const char* name;
        qint64 leftFree;    // the volume filled up to this, first; 0 leaves it as it is
        const char* note;   // how the cut-short copy's note begins; none for a whole copy
        qint64 most;        // the copy's largest size
        const char* alert;  // the refusal, when there is no copy
    } cases[] = {
        {"tone.ogg", 0, nullptr, 2 * 44100 * 2, nullptr},  // one second of mono
        {"song.ogg", 0, "Only the beginning of this file was decoded: the rest would take far more space than the file holds.",
         outputLimit(heldBytes(sparseFacts)) + mebibyte, nullptr},
        {"long.ogg", 70 * mebibyte, "Only the beginning of this file was decoded: there is too little free space in the temporary folder",
         7 * mebibyte, nullptr},
        {"tone.ogg", 64 * mebibyte, nullptr, 0, "There is too little free space in the temporary folder "},
    };
    int filler = 0;
    for (const Case& c : cases) {
        Dialogs::clearRecords();
        audio->loads.clear();
        if (c.leftFree > 0) {
            const qint64 fill = freeSpace() - c.leftFree;
            ASSERT_GT(fill, 0) << c.name;
            const QByteArray path = QFile::encodeName(volume.path()) + "/filler-" + QByteArray::number(++filler);
            const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::posix_fallocate(file, 0, fill), 0) << c.name;
            ::close(file);
        }
        player().toggle(QUrl::fromLocalFile(dir.path(c.name)), std::nullopt);
        if (c.alert) {
            ASSERT_TRUE(waitUntil([&] { return !alerts().isEmpty(); })) << c.name;
            EXPECT_EQ(alerts()[0].text, c.alert + place + ".") << c.name;
            EXPECT_TRUE(scratchFiles().isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !audio->loads.isEmpty() || !alerts().isEmpty(); }, 120000)) << c.name;
        ASSERT_TRUE(alerts().isEmpty()) << c.name << ": " << alerts()[0].text.toStdString();
        const qint64 written = QFileInfo(audio->loads[0].toLocalFile()).size();
        EXPECT_LE(written, c.most) << c.name;
        EXPECT_GE(freeSpace(), 63 * mebibyte) << c.name << ": the volume was filled";
        if (c.note) {
            EXPECT_TRUE(player().cutShort().startsWith(c.note)) << c.name << ": " << player().cutShort().toStdString();
            EXPECT_GT(written, c.most / 2) << c.name << ": cut shorter than its bound";
        } else {
            EXPECT_EQ(player().cutShort(), "") << c.name;
            const QString whole = dir.path(QString(c.name) + ".whole.wav");
            ASSERT_TRUE(makeMedia(*ffmpeg, {"-i", dir.path(c.name), "-map", "0:a:0", "-c:a", "pcm_s16le", whole}));
            EXPECT_EQ(written, QFileInfo(whole).size()) << c.name << ": not the whole song";
        }
        player().stop();
    }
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

// However the program ends, its children end with it: a logout's SIGTERM and a frozen window's
// SIGKILL give it no turn to end them itself. Its decode (started on the main thread), a helper it
// speaks to and a program it waits for (both started on pool threads) are gone soon after it.
TEST_F(AudioDecodingTest, NoChildOutlivesAProgramEndedBySignal) {
    const QStringList children = {"decoder", "helper", "program"};
    const auto pidSaidIn = [](const QString& file) {
        return "echo $$ > '" + file + ".new'; mv '" + file + ".new' '" + file + "'; exec sleep 600";
    };
    const auto say = [](const QString& file, const QByteArray& text) {
        QFile said(file + ".new");
        if (said.open(QIODevice::WriteOnly)) said.write(text);
        said.close();
        QFile::rename(file + ".new", file);
    };
    if (!TestPart::current().isEmpty()) {
        const QString folder = qEnvironmentVariable("TARNWELL_CHILDREN");
        useFakeFfmpeg(pidSaidIn(folder + "/decoder"));
        player().toggle(file("chime.ogg"), std::nullopt);
        Dispatch::onPool([folder, say] {
            // Kept: the program never gets to end it.
            HelperProcess* helper = HelperProcess::start("/bin/cat", {}).release();
            if (helper) say(folder + "/helper", QByteArray::number(helper->processID()));
        });
        Dispatch::onPool([folder, pidSaidIn] { runProgram({"/bin/sh", {"-c", QFile::encodeName(pidSaidIn(folder + "/program"))}}); });
        const bool started = waitUntil([&] {
            for (const QString& child : children)
                if (!QFile::exists(folder + '/' + child)) return false;
            return true;
        }, 60000);
        if (!started) ::_exit(2);
        say(folder + "/ready", {});
        for (int waited = 0; waited < 300; ++waited) spin(1000);
        ::_exit(3);
    }
    // What the program leaves behind comes back to this test, to be counted and ended here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signal : {SIGTERM, SIGKILL}) {
        const QString folder = dir.path(QStringLiteral("children-%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(folder));
        const pid_t program = TestPart::start("running", 0, {{"TARNWELL_CHILDREN", QFile::encodeName(folder)}});
        ASSERT_GT(program, 0);
        // Should the test stop early, the program does not stay behind either.
        bool reaped = false;
        const auto endProgram = qScopeGuard([&] {
            if (!reaped && ::kill(program, SIGKILL) == 0) ::waitpid(program, nullptr, 0);
        });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder + "/ready"); }, 60000)) << signal;
        QList<pid_t> left;
        for (const QString& child : children) {
            const pid_t pid = readNativeFile(QFile::encodeName(folder + '/' + child)).trimmed().toInt();
            ASSERT_GT(pid, 0) << child.toStdString();
            left.append(pid);
        }
        ASSERT_EQ(::kill(program, signal), 0);
        EXPECT_EQ(GroupMembers::waitFor(program), 128 + signal);
        reaped = true;
        // Each is reaped here as it ends; the kernel ends them at once, the time is for a busy machine.
        const auto reap = [&] {
            for (qsizetype i = left.size(); i-- > 0;) {
                siginfo_t state {};
                if (::waitid(P_PID, id_t(left[i]), &state, WEXITED | WNOHANG) == 0 && state.si_pid == left[i])
                    left.removeAt(i);
            }
            return left.isEmpty();
        };
        EXPECT_TRUE(waitUntil(reap, 10000)) << "signal " << signal << ": " << left.size() << " children outlived the program";
        QByteArray listed;
        for (const pid_t pid : left + QList<pid_t>{program}) listed += (listed.isEmpty() ? "" : ",") + QByteArray::number(pid);
        const ProgramOutcome ps = runProgram({"/usr/bin/ps", {"-o", "pid=,comm=", "-p", listed}, {}, {}, false, false, true});
        EXPECT_TRUE(ps.standardOutput.trimmed().isEmpty()) << ps.standardOutput.constData();
        for (const pid_t pid : left) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A logout ends the program by SIGTERM (a closed terminal by SIGHUP, Ctrl+C by SIGINT) while a
// song is decoded: it still ends at once and by that signal, also when its window's thread does
// not answer, and the copy goes with it, as at a quit, not at the next start; so does its ffmpeg.
TEST_F(AudioDecodingTest, AProgramEndedBySignalLeavesNoCopyBehind) {
    const auto say = [](const QString& file, const QByteArray& text) {
        writeNativeFile(QFile::encodeName(file + ".new"), text);
        QFile::rename(file + ".new", file);
    };
    if (!TestPart::current().isEmpty()) {
        const QString said = qEnvironmentVariable("TARNWELL_SAID");
        useFakeFfmpeg("head -c 1000000 /dev/zero > \"$out\"; echo $$ > '" + said + "/ffmpeg.new'; mv '" + said +
                      "/ffmpeg.new' '" + said + "/ffmpeg'; exec sleep 600");
        player().toggle(file("chime.ogg"), std::nullopt);
        if (!waitUntil([&] { return QFile::exists(said + "/ffmpeg"); }, 60000)) ::_exit(2);
        say(said + "/folder", QFile::encodeName(*MediaScratch::folder()));
        // The window's thread stops answering: the request to end does not wait for it.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300000) ::sleep(1);
        ::_exit(3);
    }
    // What the program leaves behind comes back to this test, to be ended here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const QString said = dir.path(QStringLiteral("said-%1").arg(signal));
        const QString temporary = dir.path(QStringLiteral("tmp-%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(said) && QDir().mkpath(temporary));
        const pid_t program = TestPart::start("running", 0, {{"TARNWELL_SAID", QFile::encodeName(said)},
                                                            {"TMPDIR", QFile::encodeName(temporary)}});
        ASSERT_GT(program, 0);
        bool reaped = false;
        const auto endProgram = qScopeGuard([&] {
            if (!reaped && ::kill(program, SIGKILL) == 0) ::waitpid(program, nullptr, 0);
        });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(said + "/folder"); }, 60000)) << signal;
        const QByteArray folder = readNativeFile(QFile::encodeName(said + "/folder"));
        const pid_t ffmpeg = readNativeFile(QFile::encodeName(said + "/ffmpeg")).trimmed().toInt();
        ASSERT_TRUE(folder.startsWith(QFile::encodeName(temporary) + '/') && ffmpeg > 0) << signal;
        ASSERT_EQ(QDir(QFile::decodeName(folder)).entryList(QDir::Files).size(), 1) << signal;

        ASSERT_EQ(::kill(program, signal), 0);
        EXPECT_EQ(GroupMembers::waitFor(program), 128 + signal);
        reaped = true;
        EXPECT_NE(::access(folder.constData(), F_OK), 0) << "signal " << signal << ": the copies stayed";
        const auto ended = [&] {
            siginfo_t state {};
            return ::waitid(P_PID, id_t(ffmpeg), &state, WEXITED | WNOHANG) == 0 && state.si_pid == ffmpeg;
        };
        EXPECT_TRUE(waitUntil(ended, 10000)) << "signal " << signal << ": its ffmpeg outlived it";
        if (::kill(ffmpeg, 0) == 0) {
            ::kill(ffmpeg, SIGKILL);
            ::waitpid(ffmpeg, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A member of a shared folder who exchanges a song or a film for a FIFO of his, as soon as the
// player has opened it or first closes it, feeds ffmpeg nothing: ffmpeg reads the file that was
// checked, not what its name holds by then, and the decode ends as that file's would.
TEST_F(AudioDecodingTest, AFifoExchangedAfterTheCheckFeedsFfmpegNothing) {
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    MediaDecoder::setCandidatesForTesting(QStringList{*ffmpeg});
    QTemporaryDir base(QDir::tempPath() + "/members-XXXXXX");
    const QByteArray shared = QFile::encodeName(base.path()) + "/shared";
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.constData(), 02770), 0);
    ASSERT_EQ(::chown(shared.constData(), GroupMembers::victim, GroupMembers::group), 0);
    ASSERT_EQ(::chmod(shared.constData(), 02770), 0);
    // A film plays in a window: a surface that has none ends its preview.
    QWidget host;
    host.resize(200, 100);
    host.show();
    struct Case {
        const char* name;
        bool video;
        uint32_t when;  // the member's cue: the first open, or the first close
    } cases[] = {
        {"song.ogg", false, IN_OPEN},
        {"song.ogg", false, IN_CLOSE_NOWRITE},
        {"film.mkv", true, IN_OPEN},
        {"film.mkv", true, IN_CLOSE_NOWRITE},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 at %2").arg(c.name, c.when == IN_OPEN ? "open" : "close");
        const QByteArray item = shared + '/' + c.name;
        const QByteArray fifo = shared + "/member.fifo";
        ::unlink(item.constData());
        ::unlink(fifo.constData());
        ASSERT_TRUE(makeMedia(*ffmpeg, c.video ? QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", QFile::decodeName(item)}
                                               : QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libvorbis", QFile::decodeName(item)}))
            << label.toStdString();
        ASSERT_EQ(::chown(item.constData(), GroupMembers::victim, GroupMembers::group), 0);

        // The member says 'r' when he watches, 'x' once the names are exchanged, 'f' when someone
        // opened his FIFO to read it (then he writes an endless WAV stream into it).
        int said[2];
        ASSERT_EQ(::pipe2(said, O_CLOEXEC | O_NONBLOCK), 0);
        const pid_t member = GroupMembers::start(GroupMembers::member, [&] {
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (watch < 0 || ::inotify_add_watch(watch, item.constData(), c.when) < 0 || ::mkfifo(fifo.constData(), 0622) != 0)
                return 1;
            (void)!::write(said[1], "r", 1);
            char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof event) <= 0) return 2;
            if (::syscall(SYS_renameat2, AT_FDCWD, item.constData(), AT_FDCWD, fifo.constData(), RENAME_EXCHANGE) != 0)
                return 3;
            (void)!::write(said[1], "x", 1);
            QByteArray stream("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\xff\xff\xff\xff", 44);
            stream += QByteArray(65536, '\x11');
            for (;;) {
                const int feed = ::open(item.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (feed < 0) {
                    ::usleep(500);
                    continue;
                }
                (void)!::write(said[1], "f", 1);
                ::fcntl(feed, F_SETFL, 0);
                while (::write(feed, stream.constData() + 44, size_t(stream.size() - 44)) > 0) {}
                ::close(feed);
            }
        });
        ASSERT_GT(member, 0);
        QByteArray report;
        const auto heard = [&] {
            char buffer[64];
            for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
            return report;
        };
        const auto endMember = qScopeGuard([&] {
            ::kill(member, SIGKILL);
            ::waitpid(member, nullptr, 0);
            ::close(said[0]);
            ::close(said[1]);
        });
        siginfo_t memberState {};
        const auto memberEnded = [&] {
            return ::waitid(P_PID, id_t(member), &memberState, WEXITED | WNOHANG | WNOWAIT) == 0 && memberState.si_pid == member;
        };
        waitUntil([&] { return heard().contains('r') || memberEnded(); }, 60000);
        ASSERT_TRUE(heard().contains('r')) << label.toStdString() << ": the member could not watch (" << memberState.si_status << ")";

        Dialogs::clearRecords();
        const QUrl url = urlFromNativePath(item);
        FakeMediaEngine* engine = c.video ? video : audio;
        engine->loads.clear();
        if (c.video) VideoPreview::shared().toggle(url, &host, QRect(0, 0, 40, 30));
        else player().toggle(url, std::nullopt);
        const QString copy = c.video ? "TarnVideo-" : "TarnAudio-";
        const auto loaded = [&] { return !engine->loads.isEmpty() && engine->loads.last().fileName().startsWith(copy); };
        EXPECT_TRUE(waitUntil([&] { return loaded() || !alerts().isEmpty() || heard().contains('f'); }, 60000))
            << label.toStdString();
        EXPECT_TRUE(waitUntil([&] { return heard().contains('x'); }, 60000)) << label.toStdString() << ": never exchanged";
        spin(100);
        EXPECT_FALSE(heard().contains('f')) << label.toStdString() << ": ffmpeg read the member's FIFO";
        EXPECT_TRUE(loaded()) << label.toStdString();
        EXPECT_TRUE(alerts().isEmpty()) << label.toStdString();
        if (c.video) VideoPreview::shared().stop();
        else player().stop();
        // The surface goes, and says so, before the next one comes.
        spin(100);
    }
}
