// The module "player": the platform player on Qt Multimedia (media/MediaEngine.h).
#include <QAudioDevice>
#include <QAudioOutput>
#include <QImage>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <type_traits>
#include <unistd.h>

#include "SoundKeepingSeek.h"
#include "media/MediaEngine.h"
#include "platform/NativePath.h"

namespace {

class PlatformMediaEngine final : public MediaEngine {
public:
    PlatformMediaEngine() {
        // Without an output the pipeline has no audio sink at all and a file with sound may
        // never start; where the machine has no sound device GStreamer falls back to a
        // silent sink, so playback runs there too.
        player.setAudioOutput(&audio);
        ticker.setInterval(200);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (player.playbackState() != QMediaPlayer::PlayingState) return;
            const qint64 now = player.position();
            if (now == lastTick) return;
            lastTick = now;
            if (periodic) periodic();
        });
        ticker.start();
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
            // Ready once it has been opened: buffering or stalling later, it stays so.
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                status == QMediaPlayer::EndOfMedia)
                readyItem = item;
            if (status == QMediaPlayer::EndOfMedia && item != 0 && endOfItem) endOfItem(item);
            // The error signal usually follows with the platform's sentence; it goes first.
            if (status == QMediaPlayer::InvalidMedia && !seeking.excusesFailure())
                QTimer::singleShot(0, &ticker, [this, failing = item] {
                    if (failing == item) report(player.errorString());
                });
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred,
                         [this](QMediaPlayer::Error, const QString& text) {
                             if (!seeking.excusesFailure()) report(text);
                         });
        // The framework hands a frame over and waits, a few hundred milliseconds at most, for the
        // hand-over to return: a frame still being turned into a picture by then fails the
        // stream. The picture is made on a later turn of the main thread.
        QObject::connect(
            &sink, &QVideoSink::videoFrameChanged, &ticker,
            [this](const QVideoFrame& frame) {
                if (output && frame.isValid()) output(frame.toImage());
            },
            Qt::QueuedConnection);
        // Kept rather than asked for: the player bar asks several times a second, and each
        // question lists the machine's devices afresh.
        audioOutputPresent = !QMediaDevices::audioOutputs().isEmpty();
        QObject::connect(&devices, &QMediaDevices::audioOutputsChanged, [this] {
            audioOutputPresent = !QMediaDevices::audioOutputs().isEmpty();
            if (audioOutputsChanged) audioOutputsChanged();
        });
    }

    ~PlatformMediaEngine() override {
        player.setVideoSink(nullptr);
        player.stop();
        closeHeldFile();
    }

    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override {
        // Given a new source, the player first stops the item it has, and says so as it does:
        // "loaded", of the item it leaves. Stopped here, while that item is still the current
        // one, its last word is its own; said after the number moved on, it made the new item
        // ready before it had even begun to load, so one that never loads was never seen as stuck.
        player.stop();
        item = url ? ++lastItem : 0;
        reportedItem = 0;
        lastTick = -1;
        source = url;
        const std::optional<QUrl> playable = url ? reachable(*url) : QUrl();
        player.setSource(playable.value_or(QUrl()));
        closeHeldFile();
        heldFile = nextHeldFile;
        nextHeldFile = -1;
        if (!playable) QTimer::singleShot(0, &ticker, [this, refused = item] {
            if (refused == item) report({});
        });
        return item;
    }

    quint64 currentItem() const override { return item; }
    std::optional<QUrl> currentSource() const override { return source; }

    void play() override {
        if (item != 0) player.play();
    }
    void pause() override {
        if (player.playbackState() == QMediaPlayer::PlayingState) player.pause();
    }
    bool isPlaying() const override { return player.playbackState() == QMediaPlayer::PlayingState; }

    double currentTime() const override {
        if (item == 0) return 0;
        return double(seeking.pendingPosition().value_or(player.position())) / 1000.0;
    }

    double itemDuration() const override {
        if (item == 0) return 0;
        const qint64 length = player.duration();
        // Qt says 0 while the length is not known yet: indefinite, like a stream.
        return length > 0 ? double(length) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
    }

    bool itemReady() const override { return item != 0 && readyItem == item; }

    void seek(double seconds) override {
        if (item != 0) seeking.seek(qint64(std::llround(seconds * 1000.0)));
    }

    void setVideoOutput(std::function<void(const QImage&)> shown) override {
        output = std::move(shown);
        player.setVideoSink(output ? &sink : nullptr);
    }

    bool hasAudioOutput() const override { return audioOutputPresent; }

private:
    // What the player is given for a file: the descriptor this process opened and checked, as
    // /proc/self/fd/N, kept open while the item is current. Only a regular file is handed over:
    // the platform player opens its source on the main thread, and a FIFO named like a song
    // would hold the window for good; anything else fails at once as an unreadable item. The
    // name is never handed over, as another user who may write to the folder can put his FIFO
    // under it between the check and the player's own open. The descriptor also carries a name
    // that is not UTF-8, which GStreamer would read as text and never reach.
    std::optional<QUrl> reachable(const QUrl& url) {
        if (!url.isLocalFile()) return url;
        const QByteArray path = nativePath(url);
        // No name holds a NUL: the open would stop there and reach another file.
        if (path.contains('\0')) return std::nullopt;
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // A file that cannot be opened is left to the player, which says why: it finds nothing
        // under the name either, or is refused as this process was.
        if (descriptor < 0) return url;
        struct stat facts {};
        if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
            ::close(descriptor);
            return std::nullopt;
        }
        nextHeldFile = descriptor;
        return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
    }

    void closeHeldFile() {
        if (heldFile >= 0) ::close(heldFile);
        heldFile = -1;
    }

    // One report per item: the player may say the same thing as an error and as a status.
    void report(const QString& text) {
        if (item == 0 || reportedItem == item) return;
        reportedItem = item;
        if (itemFailed) itemFailed(item, text);
    }

    QMediaPlayer player;
    QAudioOutput audio;
    SoundKeepingSeek seeking{player, audio};
    QVideoSink sink;
    QMediaDevices devices;
    std::function<void(const QImage&)> output;
    QTimer ticker;
    quint64 item = 0;
    quint64 lastItem = 0;
    quint64 reportedItem = 0;
    quint64 readyItem = 0;
    qint64 lastTick = -1;
    std::optional<QUrl> source;
    int heldFile = -1;
    int nextHeldFile = -1;
    bool audioOutputPresent = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT MediaEngine* tarnwellMakeMediaEngine() { return new PlatformMediaEngine; }

static_assert(std::is_same_v<decltype(&tarnwellMakeMediaEngine), MakeModuleMediaEngine>);
