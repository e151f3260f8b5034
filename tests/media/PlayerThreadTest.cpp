// The platform player never holds the window's thread: the item's file is opened and checked
// elsewhere, the player runs on a thread of its own, and a name the check could not open never
// reaches it.
#include "MediaTestSupport.h"

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/WindowThreadGaps.h"

namespace {

// The longest the window's thread may sleep between two turns of its loop (see WindowThreadGaps).
constexpr qint64 answerWithin = 100;
// The same over the quarter of a minute a volume stays paused. On a machine at a load of twenty, a
// lock the window's thread shares with other threads (its event queue's) is now and then held by
// one of them while that one waits for a processor: a tenth of a second, once in a few such
// quarters. A wait for the volume lasts as long as its pause.
constexpr qint64 answerWithinOverAPause = 250;
// How long real media gets to load or start: many seconds on a busy machine.
constexpr int patience = 60000;

// A WAV of `seconds` of a 440 Hz tone, 16-bit mono at 22,050 Hz.
QByteArray toneWave(double seconds) {
    const quint32 rate = 22050;
    const quint32 samples = quint32(seconds * rate);
    const quint32 bytes = samples * 2;
    QByteArray wave;
    const auto word = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i) wave.append(char((value >> (8 * i)) & 0xff));
    };
    wave.append("RIFF");
    word(36 + bytes, 4);
    wave.append("WAVEfmt ");
    word(16, 4);
    word(1, 2);         // PCM
    word(1, 2);         // mono
    word(rate, 4);
    word(rate * 2, 4);  // bytes a second
    word(2, 2);         // bytes a frame
    word(16, 2);        // bits a sample
    wave.append("data");
    word(bytes, 4);
    for (quint32 i = 0; i < samples; ++i)
        word(quint32(quint16(qint16(8000 * std::sin(2 * M_PI * 440 * double(i) / rate)))), 2);
    return wave;
}

// The platform player as the previews get it, with what it reports noted.
struct Player {
    std::unique_ptr<MediaEngine> engine = makePlatformMediaEngine();
    QMap<quint64, QString> failures;

    Player() {
        engine->itemFailed = [this](quint64 item, const QString& text) { failures.insert(item, text); };
    }
    ~Player() { engine->replaceCurrentItem(std::nullopt); }

    quint64 play(const QUrl& url) {
        const quint64 item = engine->replaceCurrentItem(url);
        engine->play();
        return item;
    }
    // Whether `item` is the current one, ready, and its time runs.
    bool plays(quint64 item) const {
        return engine->currentItem() == item && engine->itemReady() && engine->isPlaying() &&
               engine->elapsedSeconds() > 0.1;
    }
};

// A test of sound that needs no sound to be heard: GStreamer plays into a silent output where the
// machine has no sound server, and the time runs all the same.
class PlayerThreadTest : public testing::Test {
protected:
    TestDir dir{{"files/", "volume/"}};
};

#define NEEDS_A_VOLUME_OF_ITS_OWN()                                                                     \
    RUN_WITH_PRIVATE_MOUNTS();                                                                        \
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root"

}  // namespace

// A song on a volume that stops answering (a FUSE daemon stopped, as an sshfs or a cloud drive
// whose far end went away) for a quarter of a minute before and while it loads: the window answers
// throughout, the item shows as loading and is not given up, and it plays once the volume answers.
// Another item can be played meanwhile, while the first still waits for its volume.
TEST_F(PlayerThreadTest, AVolumePausedBeforeAndDuringALoadNeverHoldsTheWindow) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    writeNativeFile(QFile::encodeName(dir.path("files/song.wav")), toneWave(2));
    writeNativeFile(QFile::encodeName(dir.path("here.wav")), toneWave(2));
    BindfsMount volume(QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")),
                       {"-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0"});
    ASSERT_TRUE(volume) << "bindfs could not mount";
    const QUrl song = QUrl::fromLocalFile(dir.path("volume/song.wav"));
    const QUrl here = QUrl::fromLocalFile(dir.path("here.wav"));
    Player player;
    WindowThreadGaps gaps;
    // Played to its end once while the volume answers: the first play sets the media framework up.
    const quint64 first = player.play(song);
    ASSERT_TRUE(waitUntil([&] { return player.plays(first) || player.failures.contains(first); }, patience))
        << "ready " << player.engine->itemReady() << ", playing " << player.engine->isPlaying() << ", at "
        << player.engine->elapsedSeconds() << " s";
    ASSERT_FALSE(player.failures.contains(first)) << player.failures.value(first).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !player.engine->isPlaying(); }, patience)) << "ends by itself";

    {
        SCOPED_TRACE("paused for 15 s, 1 s of them before the load");
        QElapsedTimer paused;
        paused.start();
        volume.pauseAtMost(std::chrono::seconds(30));
        gaps.restart();
        spin(1000);
        const quint64 item = player.play(song);
        waitUntil([&] { return paused.elapsed() >= 15000 || player.failures.contains(item); }, 20000);
        EXPECT_LT(gaps.longestSleepMilliseconds(), answerWithinOverAPause)
            << "the window's thread waited for the volume (its longest gap: " << gaps.longestGapMilliseconds() << " ms)";
        EXPECT_FALSE(player.engine->itemReady()) << "loading until the volume answers";
        EXPECT_FALSE(player.failures.contains(item)) << "given up while its volume was paused";
        volume.resume();
        ASSERT_TRUE(waitUntil([&] { return player.plays(item) || player.failures.contains(item); }, patience));
        EXPECT_FALSE(player.failures.contains(item)) << player.failures.value(item).toStdString();
        EXPECT_NEAR(player.engine->durationSeconds(), 2.0, 0.1);
    }
    {
        SCOPED_TRACE("another item while the first waits for its volume");
        volume.pauseAtMost(std::chrono::seconds(30));
        gaps.restart();
        const quint64 waiting = player.play(song);
        spin(1000);
        const quint64 item = player.play(here);
        ASSERT_TRUE(waitUntil([&] { return player.plays(item) || player.failures.contains(item); }, patience));
        EXPECT_FALSE(player.failures.contains(item)) << player.failures.value(item).toStdString();
        EXPECT_FALSE(player.failures.contains(waiting)) << "a left item is nobody's business";
        spin(500);
        EXPECT_TRUE(player.engine->isPlaying());
        EXPECT_LT(gaps.longestSleepMilliseconds(), answerWithin)
            << "the window's thread waited for the volume (its longest gap: " << gaps.longestGapMilliseconds() << " ms)";
        volume.resume();
        // What was left while it waited does not come back once its volume answers.
        spin(1000);
        EXPECT_EQ(player.engine->currentItem(), item);
        EXPECT_EQ(player.engine->currentSource(), here);
    }
}

// The program ends while a player waits for a volume that does not answer: the end leaves that
// player to itself and comes at once, long before the volume answers.
TEST_F(PlayerThreadTest, QuittingWhileAPlayerWaitsForAVolumeEndsPromptly) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    writeNativeFile(QFile::encodeName(dir.path("files/song.wav")), toneWave(2));
    BindfsMount volume(QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")),
                       {"-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0"});
    ASSERT_TRUE(volume) << "bindfs could not mount";
    Player player;
    WindowThreadGaps gaps;
    volume.pauseAtMost(std::chrono::seconds(90));
    player.play(QUrl::fromLocalFile(dir.path("volume/song.wav")));
    // Once the player is set up and has begun on the item, it waits in the open of its file.
    ASSERT_TRUE(waitUntil([&] { return player.engine->itemBegun(); }, patience));
    spin(300);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The end gives the players half a second to end, and no more.
    EXPECT_LT(gaps.longestSleepMilliseconds(), 2000)
        << "the window's thread waited for the volume (its longest gap: " << gaps.longestGapMilliseconds() << " ms)";
    volume.resume();
}

// A name the check cannot open is refused with the open's own error, and the platform player never
// gets it: it would open the name itself, and find whatever another user has put there since.
TEST_F(PlayerThreadTest, ANameWhoseOpenFailsIsRefusedWithThatError) {
    writeNativeFile(QFile::encodeName(dir.path("files/song.wav")), toneWave(1));
    writeNativeFile(QFile::encodeName(dir.path("files/locked.wav")), toneWave(1));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path("files/locked.wav")).constData(), 0), 0);
    ASSERT_EQ(::symlink("loop-b.wav", QFile::encodeName(dir.path("files/loop-a.wav")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a.wav", QFile::encodeName(dir.path("files/loop-b.wav")).constData()), 0);
    struct Case {
        const char* name;
        int error;
    };
    QList<Case> cases = {{"missing.wav", ENOENT}, {"song.wav/inner.wav", ENOTDIR}, {"loop-a.wav", ELOOP}};
    // Root opens a file whatever its permissions say.
    if (::geteuid() != 0) cases.append({"locked.wav", EACCES});
    Player player;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 item = player.play(QUrl::fromLocalFile(dir.path(QStringLiteral("files/") + c.name)));
        ASSERT_TRUE(waitUntil([&] { return player.failures.contains(item) || player.engine->itemReady(); }, patience));
        EXPECT_EQ(player.failures.value(item).toStdString(), std::strerror(c.error));
        EXPECT_FALSE(player.engine->itemReady());
    }
    // A name that opens still plays.
    const quint64 item = player.play(QUrl::fromLocalFile(dir.path("files/song.wav")));
    ASSERT_TRUE(waitUntil([&] { return player.plays(item) || player.failures.contains(item); }, patience));
    EXPECT_FALSE(player.failures.contains(item)) << player.failures.value(item).toStdString();
}

// Another user renames his FIFO in and out of a song's name, a millisecond each way, and lets
// whoever waits in its open go only a quarter of a second later. The check finds the FIFO or
// nothing: either is refused, and the name never reaches the player, whose open of the FIFO would
// wait for its other end.
TEST_F(PlayerThreadTest, AFifoRenamedInAndOutOfTheNameNeverHoldsTheWindow) {
    const QByteArray name = QFile::encodeName(dir.path("files/song.wav"));
    const QByteArray aside = QFile::encodeName(dir.path("files/pipe"));
    ASSERT_EQ(::mkfifo(aside.constData(), 0600), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> readers{0};
    std::thread other([&] {
        QElapsedTimer clock;
        clock.start();
        bool in = false;
        while (!stop) {
            in = ::rename(in ? name.constData() : aside.constData(), in ? aside.constData() : name.constData()) == 0 ? !in : in;
            if (clock.elapsed() >= 250) {
                clock.restart();
                // A writer's open that does not wait succeeds only while a reader is there.
                const int writer = ::open(in ? name.constData() : aside.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    ++readers;
                    ::close(writer);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Player player;
    WindowThreadGaps gaps;
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        const quint64 item = player.play(urlFromNativePath(name));
        ASSERT_TRUE(waitUntil([&] { return player.failures.contains(item) || player.engine->itemReady(); }, patience));
        if (player.failures.contains(item)) ++refused;
    }
    const qint64 slept = gaps.longestSleepMilliseconds();
    stop = true;
    other.join();
    EXPECT_LT(slept, answerWithin) << "the window's thread waited in an open of the FIFO (its longest gap: "
                                   << gaps.longestGapMilliseconds() << " ms)";
    EXPECT_EQ(refused, 40);
    EXPECT_EQ(readers.load(), 0) << "the player opened the name";
}

// The machine's sound outputs are looked for on a thread of their own once a player is first
// needed, after the click that needed it: a machine without one still keeps the song stopped,
// and the player bar says why.
TEST_F(PlayerThreadTest, WithoutASoundOutputASongStaysStopped) {
    writeNativeFile(QFile::encodeName(dir.path("files/song.wav")), toneWave(1));
    Dialogs::startScript();
    AudioPreview& audio = AudioPreview::shared();
    audio.setEngineForTesting(makePlatformMediaEngine());
    audio.toggle(QUrl::fromLocalFile(dir.path("files/song.wav")), std::nullopt);
    waitUntil([&] { return !audio.audible() && !audio.playing(); }, 10000);
    if (audio.audible()) {
        audio.stop();
        audio.setEngineForTesting(std::make_unique<FakeMediaEngine>());
        spin(200);
        Dialogs::stopScript();
        GTEST_SKIP() << "this machine has a sound output";
    }
    EXPECT_FALSE(audio.playing());
    spin(500);
    EXPECT_FALSE(audio.engine().isPlaying());
    // Loaded, though it stays stopped.
    EXPECT_TRUE(waitUntil([&] { return audio.engine().itemReady(); }, patience));
    audio.stop();
    // Its thread lets go of the player before the test program ends.
    audio.setEngineForTesting(std::make_unique<FakeMediaEngine>());
    spin(200);
    Dialogs::stopScript();
}
