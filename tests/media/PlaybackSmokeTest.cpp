// Real playback through the platform player and the real ffmpeg, on media made here.
#include "MediaTestSupport.h"

#include <QImage>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/PrivateMounts.h"
#include "common/WindowThreadGaps.h"
#include "media/InlineVideoSurface.h"

namespace {

// The platform player, taken to have a sound output: the machines the tests run on often have
// none, and audio does not start without one. What is tested here, the decoding and the time
// running, GStreamer does whether anyone listens or not.
class AudibleEngine : public MediaEngine {
public:
    AudibleEngine() : platform(makePlatformMediaEngine()) {
        platform->periodic = [this] {
            if (periodic) periodic();
        };
        platform->endOfItem = [this](quint64 item) {
            if (endOfItem) endOfItem(item);
        };
        platform->itemFailed = [this](quint64 item, const QString& error) {
            if (itemFailed) itemFailed(item, error);
        };
    }
    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override { return platform->replaceCurrentItem(url); }
    quint64 currentItem() const override { return platform->currentItem(); }
    std::optional<QUrl> currentSource() const override { return platform->currentSource(); }
    void play() override { platform->play(); }
    void pause() override { platform->pause(); }
    bool isPlaying() const override { return platform->isPlaying(); }
    double currentTime() const override { return platform->currentTime(); }
    double itemDuration() const override { return platform->itemDuration(); }
    bool itemReady() const override { return platform->itemReady(); }
    void seek(double seconds) override { platform->seek(seconds); }
    void setVideoOutput(std::function<void(const QImage&)> output) override {
        platform->setVideoOutput(std::move(output));
    }
    bool hasAudioOutput() const override { return true; }

private:
    std::unique_ptr<MediaEngine> platform;
};

// Another member of a group folder, in a process of his own: he watches a file of the folder for
// its first close, then exchanges it with a FIFO of his (renameat2 with RENAME_EXCHANGE), and from
// then on, until finish(), looks every few milliseconds for anyone waiting in an open of that FIFO
// to read it, whom he lets go at once with nothing to read. finish() answers 0 when he exchanged
// the two and nobody came to read, 1 when someone did, 3 when the file was never closed, 77 when
// this process cannot act as another user.
class FifoExchange {
public:
    FifoExchange(const QByteArray& file, const QByteArray& fifo) {
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        member = GroupMembers::start(GroupMembers::member, [&] { return exchange(file, fifo); });
        ::close(ready[1]);
        ::close(stop[0]);
        char byte = 0;
        watching = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~FifoExchange() { finish(); }
    FifoExchange(const FifoExchange&) = delete;
    FifoExchange& operator=(const FifoExchange&) = delete;

    int finish() {
        if (member > 0) {
            ::close(stop[1]);
            outcome = GroupMembers::waitFor(member);
            member = -1;
        }
        return outcome;
    }

    bool watching = false;

private:
    int exchange(const QByteArray& file, const QByteArray& fifo) {
        ::close(ready[0]);
        ::close(stop[1]);
        const int notify = ::inotify_init1(IN_CLOEXEC);
        if (::mkfifo(fifo.constData(), 0660) != 0 || notify < 0 ||
            ::inotify_add_watch(notify, file.constData(), IN_CLOSE) < 0 || ::write(ready[1], "w", 1) != 1)
            return 5;
        bool exchanged = false;
        int readers = 0;
        for (;;) {
            struct pollfd watched[2] = {{notify, POLLIN, 0}, {stop[0], POLLIN, 0}};
            (void)::poll(watched, 2, exchanged ? 2 : -1);
            if (!exchanged && (watched[0].revents & POLLIN) != 0) {
                if (::renameat2(AT_FDCWD, file.constData(), AT_FDCWD, fifo.constData(), RENAME_EXCHANGE) != 0)
                    return 5;
                exchanged = true;
            }
            // A writer's open that does not wait succeeds only while a reader waits in its own.
            const int writer = exchanged ? ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            if (writer >= 0) {
                ::close(writer);
                ++readers;
            }
            if (watched[1].revents != 0) return !exchanged ? 3 : readers > 0 ? 1 : 0;
        }
    }

    int ready[2] = {-1, -1};
    int stop[2] = {-1, -1};
    pid_t member = -1;
    int outcome = -1;
};

// Whether a descriptor of this process names `path`: the players open and close their files on
// threads of their own.
bool openHere(const QByteArray& path) {
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)) == path) found = true;
    }
    ::closedir(descriptors);
    return found;
}

// How long real media gets to start, decode or end: a pipeline's start alone can take many
// seconds on a busy machine, and a wait ends as soon as what it waits for has happened.
constexpr int patience = 60000;

class PlaybackSmokeTest : public testing::Test {
protected:
    void SetUp() override {
        ffmpeg = realFfmpeg();
        if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
        Dialogs::startScript();
        Dialogs::clearRecords();
        AudioPreview::shared().setEngineForTesting(std::make_unique<AudibleEngine>());
        VideoPreview::shared().setEngineForTesting(makePlatformMediaEngine());
    }
    void TearDown() override {
        AudioPreview::shared().stop();
        VideoPreview::shared().stop();
        QTest::qWait(20);
        Dialogs::stopScript();
    }
    QUrl make(const QString& name, const QStringList& arguments) {
        const QString path = dir.path(name);
        EXPECT_TRUE(makeMedia(*ffmpeg, arguments + QStringList{path})) << name.toStdString();
        return QUrl::fromLocalFile(path);
    }
    // The file renamed to a name that is not UTF-8 ("<stem>-\xe9.<extension>"), as a listing
    // would give it.
    QUrl withForeignName(const QUrl& made) {
        const QByteArray path = nativePath(made);
        const qsizetype dot = path.lastIndexOf('.');
        const QByteArray renamed = path.left(dot) + "-\xe9" + path.mid(dot);
        EXPECT_EQ(::rename(path.constData(), renamed.constData()), 0);
        return urlFromNativePath(renamed);
    }
    static QStringList scratchFiles() {
        const auto folder = MediaScratch::folder();
        return folder ? QDir(*folder).entryList(QDir::Files) : QStringList();
    }

    std::optional<QString> ffmpeg;
    TestDir dir;
};

TEST_F(PlaybackSmokeTest, AudioPlaysDirectlyAndThroughTheDecoder) {
    AudioPreview& player = AudioPreview::shared();
    // Names that are not UTF-8 reach the player and ffmpeg as the bytes on disk.
    const QUrl wav = withForeignName(make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}));
    const QUrl ogg = withForeignName(
        make("chime.ogg", {"-f", "lavfi", "-i", "sine=frequency=660:duration=1", "-c:a", "libvorbis"}));

    player.toggle(wav, QList<QUrl>{wav, ogg});
    // The play position is asked of the running pipeline, while the word that the item is loaded
    // comes through the event loop: on a busy machine time may be seen running a turn before it.
    ASSERT_TRUE(waitUntil([&] { return player.elapsed() > 0.1 && player.engine().itemReady(); }, patience))
        << "time advances";
    EXPECT_NEAR(player.duration(), 1.0, 0.1);
    EXPECT_EQ(player.waveformURL(), wav) << "played directly";
    ASSERT_TRUE(waitUntil([&] { return !player.playing(); }, patience)) << "ends by itself";
    EXPECT_EQ(player.url(), wav);

    player.step(1);
    ASSERT_TRUE(waitUntil([&] { return player.elapsed() > 0.1; }, patience));
    EXPECT_EQ(player.url(), ogg);
    ASSERT_TRUE(player.waveformURL());
    EXPECT_TRUE(player.waveformURL()->fileName().startsWith("TarnAudio-")) << "played from the decoded copy";
    EXPECT_EQ(scratchFiles().size(), 1);
    player.stop();
    EXPECT_TRUE(scratchFiles().isEmpty());
    EXPECT_TRUE(Dialogs::records().isEmpty());
}

// Given a new item, the platform player stops the one it has and says "loaded" of it as it does:
// that word is the old item's. Taken for the new one, an item that never loads would count as
// ready, and nothing would ever judge it stuck.
TEST_F(PlaybackSmokeTest, AnItemIsReadyOnlyOnceItHasLoadedItself) {
    const QUrl first = make("first.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
    const QUrl second = make("second.wav", {"-f", "lavfi", "-i", "sine=frequency=660:duration=1"});
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "after a paused item" : "after a playing item");
        engine->replaceCurrentItem(first);
        engine->play();
        ASSERT_TRUE(waitUntil([&] { return engine->itemReady() && engine->elapsedSeconds() > 0.1; }, patience));
        if (paused) engine->pause();
        const quint64 item = engine->replaceCurrentItem(second);
        // No event has run since: whatever the player has said so far is not about this item.
        EXPECT_FALSE(engine->itemReady());
        ASSERT_TRUE(waitUntil([&] { return engine->itemReady(); }, patience));
        EXPECT_EQ(engine->currentItem(), item);
        EXPECT_NEAR(engine->durationSeconds(), 1.0, 0.1);
    }
    engine->replaceCurrentItem(std::nullopt);
}

// An AIFF taken after another item loads by itself, never by the stalled-item watch's judgement:
// where GStreamer's "bad" set is installed, its AIFF parser could stop before the decoder around
// it had linked it, and the item then stayed loading until the watch gave it to ffmpeg. Half the
// rounds leave the item before it ends, half after it has played to its end.
TEST_F(PlaybackSmokeTest, AnAiffAfterAnotherItemLoadsByItself) {
    const QList<QUrl> before = {make("before.flac", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3"}),
                                make("before.wav", {"-f", "lavfi", "-i", "sine=frequency=550:duration=0.3"}),
                                make("before.mp3", {"-f", "lavfi", "-i", "sine=frequency=660:duration=0.3"})};
    const QUrl aiff = make("song.aiff", {"-f", "lavfi", "-i", "sine=frequency=880:duration=0.5"});
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    QList<quint64> failed;
    QString failure;
    quint64 ended = 0;
    engine->itemFailed = [&](quint64 item, const QString& text) {
        failed.append(item);
        failure = text;
    };
    engine->endOfItem = [&](quint64 item) { ended = item; };
    for (int round = 0; round < 20; ++round) {
        const QUrl& previous = before[round % 3];
        const bool toItsEnd = round / 3 % 2 == 1;
        SCOPED_TRACE(QStringLiteral("round %1, after %2%3")
                         .arg(round)
                         .arg(previous.fileName(), toItsEnd ? QStringLiteral(" played to its end") : QString())
                         .toStdString());
        const quint64 first = engine->replaceCurrentItem(previous);
        engine->play();
        // A machine too busy to look in time may find even the item left playing at its end.
        ASSERT_TRUE(waitUntil([&] {
            return failed.contains(first) ||
                   (engine->itemReady() && (ended == first || (!toItsEnd && engine->elapsedSeconds() > 0.1)));
        }, patience)) << "ready " << engine->itemReady() << ", at " << engine->elapsedSeconds() << " s";
        ASSERT_FALSE(failed.contains(first)) << "the item before failed: " << failure.toStdString();
        const quint64 item = engine->replaceCurrentItem(aiff);
        engine->play();
        ASSERT_TRUE(waitUntil([&] { return engine->itemReady() || failed.contains(item); }, patience));
        if (failed.contains(item)) {
            ADD_FAILURE() << "given up as stuck or unreadable";
            continue;
        }
        EXPECT_NEAR(engine->durationSeconds(), 0.5, 0.1);
    }
    engine->replaceCurrentItem(std::nullopt);
}

// The player reads the file that was checked. Another member of a group folder watches a song or
// a film there for its first close and then puts his FIFO under its name: the player never opens
// that FIFO (GStreamer's open of it would hold the player until someone writes), and what plays
// is the file that was chosen.
TEST_F(PlaybackSmokeTest, AFileExchangedForAFifoAfterItsCheckIsNotWhatPlays) {
    QTemporaryDir base(QDir::tempPath() + "/members-XXXXXX");
    const QByteArray shared = QFile::encodeName(base.path()) + "/shared";
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.constData(), 0), 0);
    ASSERT_EQ(::chown(shared.constData(), 0, GroupMembers::group), 0);
    ASSERT_EQ(::chmod(shared.constData(), 02770), 0);
    struct Case {
        const char* name;
        QStringList made;
        bool film;
    };
    const QList<Case> cases = {
        {"song.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, false},
        {"film.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v", "mpeg4"}, true}};
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    QList<quint64> failed;
    engine->itemFailed = [&](quint64 item, const QString&) { failed.append(item); };
    int pictures = 0;
    // Each kind a few times: the other member's exchange races the player's steps.
    for (int round = 0; round < 6; ++round) {
        const Case& c = cases[round % 2];
        SCOPED_TRACE(QStringLiteral("round %1: %2").arg(round).arg(c.name).toStdString());
        const QByteArray file = shared + '/' + QByteArray::number(round) + '-' + c.name;
        ASSERT_TRUE(makeMedia(*ffmpeg, c.made + QStringList{QFile::decodeName(file)}));
        ASSERT_EQ(::chown(file.constData(), 0, GroupMembers::group), 0);
        ASSERT_EQ(::chmod(file.constData(), 0640), 0);
        FifoExchange other(file, shared + "/pipe-" + QByteArray::number(round));
        if (!other.watching) {
            if (other.finish() == 77) GTEST_SKIP() << "no other user to act as here (it needs root or CAP_SETUID)";
            FAIL() << "the other member could not watch the file";
        }
        pictures = 0;
        engine->setVideoOutput(c.film ? std::function<void(const QImage&)>([&](const QImage& picture) {
            if (!picture.isNull()) ++pictures;
        })
                                      : nullptr);
        const quint64 item = engine->replaceCurrentItem(urlFromNativePath(file));
        engine->play();
        ASSERT_TRUE(waitUntil([&] {
            return failed.contains(item) || (engine->itemReady() && (!c.film || pictures > 0));
        }, patience));
        EXPECT_FALSE(failed.contains(item)) << "the chosen file did not play";
        if (!failed.contains(item)) {
            EXPECT_NEAR(engine->durationSeconds(), 1.0, 0.1);
        }
        EXPECT_EQ(engine->currentSource(), urlFromNativePath(file));
        // Let go of, it is closed: the other member exchanges it now, if not before.
        engine->replaceCurrentItem(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !openHere(file); }, patience)) << "the player keeps the file open";
        EXPECT_EQ(other.finish(), 0) << "1: the player opened the FIFO put under the file's name";
    }
    engine->setVideoOutput({});
}

TEST_F(PlaybackSmokeTest, AFifoNamedLikeASongNeverHoldsTheWindow) {
    AudioPreview& player = AudioPreview::shared();
    const QByteArray fifo = QFile::encodeName(dir.path("pipe.wav"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    player.toggle(urlFromNativePath(fifo), std::nullopt);
    // Refused by the platform player at once, and by the decode before any ffmpeg is started: one
    // would wait in its open for a writer, for good. The alert says what the item is.
    ASSERT_TRUE(waitUntil([] { return !Dialogs::records().isEmpty(); }, patience));
    EXPECT_EQ(Dialogs::records()[0].text.toStdString(), "\u201Cpipe.wav\u201D is a named pipe.");
    EXPECT_EQ(player.url(), urlFromNativePath(fifo));
    EXPECT_FALSE(player.playing());
    EXPECT_TRUE(scratchFiles().isEmpty());
    player.stop();
}

// What is not a regular file fails at once, without the platform player opening it: a folder, a
// device, a FIFO (whose open would hold the player until a writer came), and a path with a NUL,
// which the system would read as the song named before it.
TEST_F(PlaybackSmokeTest, WhatIsNotARegularFileFailsAtOnce) {
    const QUrl song = make("song.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    const QByteArray fifo = QFile::encodeName(dir.path("pipe.wav"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QList<QUrl> refused = {QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile("/dev/zero"),
                                 urlFromNativePath(fifo),
                                 QUrl::fromEncoded(song.toEncoded() + "%00.wav", QUrl::StrictMode)};
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    QList<quint64> failed;
    engine->itemFailed = [&](quint64 item, const QString&) { failed.append(item); };
    for (const QUrl& url : refused) {
        const quint64 item = engine->replaceCurrentItem(url);
        engine->play();
        ASSERT_TRUE(waitUntil([&] { return failed.contains(item) || engine->itemReady(); }, patience))
            << url.toString().toStdString();
        EXPECT_TRUE(failed.contains(item)) << url.toString().toStdString();
    }
    engine->replaceCurrentItem(std::nullopt);
}

// The sound output GStreamer picks on a machine without a sound server (OpenAL, from the "bad"
// set) tries JACK, whose library leaves its database in /dev/shm though no JACK server answers;
// the player's libraries are kept off JACK (media/PlayerEnvironment.h). Played with a /dev/shm of
// its own, nothing stays there.
TEST_F(PlaybackSmokeTest, PlayingLeavesNothingInSharedMemory) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "needs mounts of its own";
    ASSERT_EQ(::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=16m,mode=1777"), 0);
    AudioPreview& player = AudioPreview::shared();
    const QUrl wav = make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    player.toggle(wav, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return player.elapsed() > 0.1; }, patience)) << "time advances";
    player.stop();
    EXPECT_EQ(QDir("/dev/shm").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(PlaybackSmokeTest, VideoPlaysOnItsSurfaceDirectlyAndAfterConversion) {
    VideoPreview& player = VideoPreview::shared();
    QWidget window;
    window.resize(300, 200);
    window.show();
    const QUrl mp4 = make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                                       "mpeg4", "-pix_fmt", "yuv420p"});
    // No audio, and an odd width: the conversion still makes a playable copy.
    const QUrl mkv = make("odd.mkv", {"-f", "lavfi", "-i", "testsrc=size=161x121:rate=10:duration=1", "-c:v",
                                      "mpeg4"});

    for (const QUrl& clip : {mp4, mkv}) {
        player.toggle(clip, &window, QRect(10, 10, 80, 60));
        InlineVideoSurface* surface = player.currentSurface();
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(waitUntil([&] { return surface->hasPicture(); }, patience)) << clip.fileName().toStdString();
        // Looked at as soon as the copy shows: a machine too busy to take each frame in the
        // framework's time fails the stream later, and that ends the playback and its copy.
        if (clip == mkv) EXPECT_EQ(scratchFiles().size(), 1) << "the odd clip plays from a converted copy";
        EXPECT_EQ(player.url(), clip);
        EXPECT_TRUE(Dialogs::records().isEmpty()) << Dialogs::records().value(0).text.toStdString();
    }
    player.stop();
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// A click on a song while a video plays stops the video and starts the song: the video's player
// stops, lets go of its pictures and its file, and the song's opens its file, all without the
// window's thread waiting for any of it (it did for a third of a second, its stop waiting for a
// picture being handed to it).
TEST_F(PlaybackSmokeTest, ASwitchFromAPlayingVideoToASongNeverHoldsTheWindow) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    const QUrl clip = make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-f",
                                        "lavfi", "-i", "sine=frequency=330:duration=10", "-c:v", "mpeg4",
                                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const QUrl song = make("song.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=5"});
    VideoPreview& video = VideoPreview::shared();
    AudioPreview& audio = AudioPreview::shared();
    WindowThreadGaps gaps;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        video.toggle(clip, &window, QRect(10, 10, 160, 120));
        InlineVideoSurface* surface = video.currentSurface();
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(waitUntil([&] { return surface->hasPicture() && video.elapsed() > 0.5; }, patience));
        gaps.restart();
        audio.toggle(song, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return audio.elapsed() > 0.1 || !Dialogs::records().isEmpty(); }, patience));
        EXPECT_LT(gaps.longestSleepMilliseconds(), 100)
            << "the window's thread waited for the players (its longest gap: " << gaps.longestGapMilliseconds() << " ms)";
        EXPECT_FALSE(video.url());
        EXPECT_EQ(audio.url(), song);
        EXPECT_TRUE(Dialogs::records().isEmpty()) << Dialogs::records().value(0).text.toStdString();
        audio.stop();
    }
}

// The framework waits for each frame it hands over, a few hundred milliseconds at most, and
// fails the stream past that: turning a frame into a picture (slow where a graphics stack is
// first set up for it) must not happen inside that wait.
TEST_F(PlaybackSmokeTest, ASlowPictureDoesNotFailTheStream) {
    const QUrl clip = make("slow.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-c:v",
                                        "mpeg4", "-pix_fmt", "yuv420p"});
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    std::atomic<int> pictures{0};
    QString failure;
    bool failed = false;
    engine->itemFailed = [&](quint64, const QString& text) {
        failed = true;
        failure = text;
    };
    engine->setVideoOutput([&](const QImage& picture) {
        if (!picture.isNull() && ++pictures == 1) QThread::msleep(500);
    });
    engine->replaceCurrentItem(clip);
    engine->play();
    // On a busy machine the clock may run ahead of the pictures: the stream has lived on once its
    // time has passed the slow picture and another picture has come.
    EXPECT_TRUE(waitUntil([&] { return failed || (engine->elapsedSeconds() > 0.5 && pictures > 1); }, patience));
    EXPECT_FALSE(failed) << failure.toStdString();
    EXPECT_GT(pictures.load(), 1);
    engine->setVideoOutput({});
}

}  // namespace
