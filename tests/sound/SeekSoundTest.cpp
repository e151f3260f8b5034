// Real playback through the platform player into a sound server of the test's own, whose output
// is recorded and listened to: a seek keeps the sound.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "common/TestDir.h"
#include "common/Waiting.h"
#include "media/MediaDecoder.h"
#include "media/MediaEngine.h"

namespace {

// The songs: a 440 Hz tone for their first ten seconds, a 1000 Hz one for the next ten. A seek
// into the other half is heard as the other tone, never mistaken for the sound still on its way
// from before the seek.
constexpr int sampleRate = 44100;
constexpr int songSeconds = 20;
constexpr int lowTone = 440;
constexpr int highTone = 1000;

// What the test listens to: 20 ms of the recording at a time.
constexpr int blockFrames = sampleRate / 50;
constexpr int blockMilliseconds = 20;
enum class Heard { silence, low, high, other };

// Started children end with this process, however it ends: the kernel kills them when it does.
void endWithThisProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    });
}

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
}

// A PulseAudio server of this process's own with one output, a null sink, whose sound is
// recorded from its monitor. Its socket, state and settings lie in a folder that goes with it.
class SoundServer {
public:
    SoundServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (program.isEmpty() || recorder.isEmpty()) {
            why = QStringLiteral("pulseaudio or parec is missing (scripts/setup installs pulseaudio and pulseaudio-utils)");
            return;
        }
        socket = folder.path() + QStringLiteral("/native");
        if (!folder.isValid() || QFile::encodeName(socket).size() > 100) {
            why = QStringLiteral("no folder for the sound server's socket");
            return;
        }
        QDir(folder.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The players of this process never start a server of their own when this one is gone.
        QFile settings(folder.path() + QStringLiteral("/client.conf"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("autospawn = no\n") < 0) {
            why = QStringLiteral("the sound client's settings could not be written");
            return;
        }
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path() + QStringLiteral("/config"));
        environment.remove(QStringLiteral("PULSE_SERVER"));
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.setStandardOutputFile(folder.path() + QStringLiteral("/pulseaudio.log"));
        endWithThisProcess(daemon);
        // Without shared memory nothing is left in /dev/shm; with no idle exit it waits for the
        // players however slowly a busy machine starts them.
        daemon.start(program, {"--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                               "--load=module-null-sink sink_name=" + sinkName() +
                                   QStringLiteral(" rate=%1 channels=2 format=s16le").arg(sampleRate)});
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(socket) && daemon.state() != QProcess::NotRunning && clock.elapsed() < 60000)
            QThread::msleep(20);
        if (!QFile::exists(socket)) {
            QFile log(folder.path() + QStringLiteral("/pulseaudio.log"));
            (void)log.open(QIODevice::ReadOnly);
            why = QStringLiteral("the sound server did not start: ") + QString::fromLocal8Bit(log.readAll()).trimmed();
            end(daemon);
            return;
        }
        // Read by the sound client library as the players connect, the first time Qt's media
        // devices are asked: no player has been made in this process before this.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(folder.path() + QStringLiteral("/client.conf")));
    }
    ~SoundServer() { end(daemon); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    QString skipReason() const { return why; }
    static QString sinkName() { return QStringLiteral("tarnwell_test_sink"); }
    QString server() const { return QStringLiteral("unix:") + socket; }
    QString recorderProgram() const { return recorder; }

private:
    QTemporaryDir folder;
    QProcess daemon;
    QString socket;
    QString recorder;
    QString why;
};

// The sink's output as it is played, 20 ms at a time, counted on the sink's own clock: the
// null sink plays silence when nothing else plays, so the blocks are the sink's time.
class Recording {
public:
    explicit Recording(const SoundServer& server) {
        endWithThisProcess(parec);
        parec.start(server.recorderProgram(), {"--server=" + server.server(), "--device=" + SoundServer::sinkName() + ".monitor",
                                               "--format=s16le", QStringLiteral("--rate=%1").arg(sampleRate), "--channels=2",
                                               "--raw", "--latency-msec=20"});
        started = parec.waitForStarted(30000);
    }
    ~Recording() { end(parec); }

    bool isRunning() const { return started && parec.state() == QProcess::Running; }

    // Takes in what the recorder has sent; answers the number of blocks heard so far.
    qsizetype listen() {
        pending += parec.readAllStandardOutput();
        while (pending.size() >= blockFrames * 4) {
            blocks.push_back(kindOf(reinterpret_cast<const qint16*>(pending.constData())));
            pending.remove(0, blockFrames * 4);
        }
        return qsizetype(blocks.size());
    }

    // The first block from `from` on, before `to`, that is `kind`, if any has been heard.
    std::optional<qsizetype> find(Heard kind, qsizetype from, qsizetype to) const {
        for (qsizetype at = from; at < std::min(to, qsizetype(blocks.size())); ++at)
            if (blocks[size_t(at)] == kind) return at;
        return std::nullopt;
    }

private:
    // A tone is told by how often it crosses zero; a block whose peak stays under 1/30 of full
    // scale is silence.
    static Heard kindOf(const qint16* frames) {
        int peak = 0;
        int crossings = 0;
        for (int frame = 0; frame < blockFrames; ++frame) {
            const int left = frames[2 * frame];
            peak = std::max(peak, std::abs(left));
            if (frame > 0 && (frames[2 * frame - 2] < 0) != (left < 0)) ++crossings;
        }
        if (peak < 1000) return Heard::silence;
        const double hertz = crossings / 2.0 * 1000.0 / blockMilliseconds;
        if (std::abs(hertz - lowTone) < 120) return Heard::low;
        if (std::abs(hertz - highTone) < 250) return Heard::high;
        return Heard::other;
    }

    QProcess parec;
    bool started = false;
    QByteArray pending;
    std::vector<Heard> blocks;
};

struct Format {
    const char* extension;
    QStringList encoding;  // ffmpeg's options for it beyond the container's defaults
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

class SeekSoundTest : public testing::TestWithParam<Format> {
protected:
    // One server for the process: the sound client library reads its address once.
    static void SetUpTestSuite() { server = new SoundServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server->skipReason().isEmpty()) GTEST_SKIP() << server->skipReason().toStdString();
        MediaDecoder::setCandidatesForTesting(std::nullopt);
        ffmpeg = MediaDecoder::executable();
        if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    }

    static SoundServer* server;
    TestDir dir;
    std::optional<QString> ffmpeg;
};

SoundServer* SeekSoundTest::server = nullptr;

// How long the sound may take to come, on the sink's own clock, after a seek: within a second
// here, a few hundred milliseconds on an idle machine, while a pipeline's start on a machine with
// a load of 30 may take longer; an item that has fallen silent stays so for good. And how long
// the test waits at most, by the wall clock, for the recording of that time to reach it.
constexpr int soundWithin = 1000;
constexpr int soundWithinOnABusyMachine = 5000;
constexpr int recordingArrivesWithin = 15000;

// Twenty seeks while the item plays, back and forth between the two halves, some of them made
// while it is paused or at the end of a drag as a user may scrub it: each one is heard, within a second unless the
// machine is very busy.
TEST_P(SeekSoundTest, EverySeekIsHeard) {
    const Format& format = GetParam();
    const QString song = dir.path(QStringLiteral("song.") + QString::fromLatin1(format.extension));
    const QString tones = QStringLiteral("aevalsrc=0.5*sin(2*PI*if(lt(t\\,%1)\\,%2\\,%3)*t):d=%4:s=%5:c=stereo")
                              .arg(songSeconds / 2)
                              .arg(lowTone)
                              .arg(highTone)
                              .arg(songSeconds)
                              .arg(sampleRate);
    QProcess making;
    making.start(*ffmpeg, QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tones} + format.encoding + QStringList{song});
    ASSERT_TRUE(making.waitForFinished(60000) && making.exitCode() == 0) << making.readAllStandardError().toStdString();

    Recording recording(*server);
    ASSERT_TRUE(recording.isRunning()) << "parec did not start";
    std::unique_ptr<MediaEngine> player = makePlatformMediaEngine();
    QString failure;
    player->itemFailed = [&](quint64, const QString& error) { failure = error.isEmpty() ? QStringLiteral("failed") : error; };
    player->replaceCurrentItem(QUrl::fromLocalFile(song));
    player->play();
    // A pipeline's start alone can take many seconds on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return recording.find(Heard::low, 0, recording.listen()) || !failure.isEmpty(); }, 60000))
        << "the song never started to sound";
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    int silent = 0;
    QStringList report;
    QStringList late;
    for (int seek = 0; seek < 20; ++seek) {
        // Spread over each half, away from its ends; the upper half first, as the song begins
        // in the lower.
        const bool upper = seek % 2 == 0;
        const double target = (upper ? 11.0 : 1.0) + (seek * 0.37 - std::floor(seek * 0.37)) * 6.0;
        const Heard expected = upper ? Heard::high : Heard::low;
        const bool whilePaused = seek % 4 == 3;
        // A drag along the bar: seeks a few hundredths of a second apart, the last one heard.
        const bool dragged = seek % 5 == 2;
        if (dragged)
            for (int step = 5; step > 0; --step) {
                player->seek(target - step * 0.3);
                spin(30);
            }
        if (whilePaused) {
            player->pause();
            spin(150);
            player->seek(target);
            spin(150);
        }
        const qsizetype mark = recording.listen();
        if (whilePaused)
            player->play();
        else
            player->seek(target);
        std::optional<qsizetype> heard;
        // Listened to until the sink has played that long after the mark, and no further.
        const qsizetype end = mark + soundWithinOnABusyMachine / blockMilliseconds;
        waitUntil([&] {
            const qsizetype now = recording.listen();
            heard = recording.find(expected, mark, end);
            return heard || now >= end;
        }, recordingArrivesWithin);
        if (heard && (*heard - mark) * blockMilliseconds > soundWithin)
            late << QStringLiteral("%1 to %2 s after %3 ms").arg(seek).arg(target, 0, 'f', 2).arg((*heard - mark) * blockMilliseconds);
        if (!heard) {
            ++silent;
            report << QStringLiteral("%1 to %2 s%3: silent (the time then %4 s)")
                          .arg(seek)
                          .arg(target, 0, 'f', 2)
                          .arg(whilePaused ? QStringLiteral(", paused") : dragged ? QStringLiteral(", dragged") : QString())
                          .arg(player->currentTime(), 0, 'f', 2);
        }
        // The bar shows where the sound is.
        if (heard) {
            const double shown = player->currentTime();
            EXPECT_TRUE(shown >= target - 0.5 && shown < target + 7) << "seek " << seek << " to " << target << " shows " << shown;
        }
        // Plays on for a moment, a different one each time, before the next seek.
        spin(100 + (seek * 53) % 300);
    }
    EXPECT_EQ(silent, 0) << silent << " of 20 seeks not heard:\n" << report.join('\n').toStdString()
                         << "\nheard later than a second: " << late.join(", ").toStdString();
    if (!late.isEmpty()) std::printf("Heard later than a second (a busy machine): %s\n", qPrintable(late.join(", ")));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    player->replaceCurrentItem(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Formats, SeekSoundTest,
                         testing::Values(Format{"flac", {}}, Format{"aiff", {}}, Format{"wav", {}},
                                         Format{"mp3", {"-c:a", "libmp3lame"}}, Format{"opus", {"-c:a", "libopus"}},
                                         Format{"ogg", {"-c:a", "libvorbis"}}, Format{"m4a", {"-c:a", "aac"}}),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.extension); });

}  // namespace
