#include "SoundKeepingSeek.h"

#include <QAudioOutput>

namespace {

// How often the time of a playing item is looked at after a seek, and for how long: long enough
// for a pipeline to start on a busy machine, where a first look could find it still standing.
constexpr int lookInterval = 1000;
constexpr int looksAfterASeek = 3;
// Moves to the same place again before the player is left as it is.
constexpr int retriesAllowed = 3;

}  // namespace

SoundKeepingSeek::SoundKeepingSeek(QMediaPlayer& watched, QAudioOutput& output) : player(watched), audio(output) {
    watch.setInterval(lookInterval);
    QObject::connect(&watch, &QTimer::timeout, &watch, [this] { lookAtTheTime(); });
    // Another item, or the user's own pause or stop, ends the watch; the seek's own stop does not.
    QObject::connect(&player, &QMediaPlayer::sourceChanged, &watch, [this] { watch.stop(); });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &watch, [this](QMediaPlayer::PlaybackState state) {
        if (!moving && state != QMediaPlayer::PlayingState) watch.stop();
    });
}

void SoundKeepingSeek::seek(qint64 milliseconds) {
    retries = 0;
    move(milliseconds, player.playbackState());
}

void SoundKeepingSeek::move(qint64 milliseconds, QMediaPlayer::PlaybackState kept) {
    moving = true;
    // Paused, not stopped: a stopped player starts again from the beginning with no sink to take
    // the sound, and fails the item ("Internal data stream error").
    if (kept == QMediaPlayer::PlayingState) player.pause();
    // Moved while it has no sink: moved once the new one is in, the player waits up to a second
    // for the pipeline to settle first, and the thread with it.
    player.setAudioOutput(nullptr);
    player.setPosition(milliseconds);
    player.setAudioOutput(&audio);
    if (kept == QMediaPlayer::PlayingState) player.play();
    moving = false;
    target = milliseconds;
    lastSeen = milliseconds;
    looks = 0;
    // A seek to the very end has no time left to run: the item ends there.
    const qint64 length = player.duration();
    if (kept == QMediaPlayer::PlayingState && (length <= 0 || milliseconds < length - 2 * lookInterval))
        watch.start();
    else
        watch.stop();
}

void SoundKeepingSeek::lookAtTheTime() {
    if (player.playbackState() != QMediaPlayer::PlayingState) {
        watch.stop();
        return;
    }
    const qint64 now = player.position();
    const bool stands = now == lastSeen;
    lastSeen = now;
    if (stands && retries < retriesAllowed) {
        ++retries;
        move(now >= 0 ? now : target, QMediaPlayer::PlayingState);
        return;
    }
    if (++looks >= looksAfterASeek) watch.stop();
}
