#include "SoundKeepingSeek.h"

#include <QAudioOutput>

namespace {

// How often the time of a playing item is looked at after a seek, and for how long: seldom
// enough for a pipeline to start on a busy machine, where an earlier look could find it still
// standing and start it over.
constexpr int lookInterval = 2000;
constexpr int looksAfterASeek = 2;
// Moves to the same place again before the player is left as it is.
constexpr int retriesAllowed = 3;
// How long after a seek's change of sinks a failure may be of its making: the player says so
// from its own bus, a moment later, later still on a busy machine.
constexpr int failureAfterAMove = 3000;
// How long the player takes to settle after a move, on an idle machine about 200 ms: its audio
// output taken off again before then, the stream may be refused.
constexpr int settleTime = 400;
// How long after a move its place is told by where it went rather than by the player, until the
// player tells a time from there: for a moment it still tells where it was, and the bar would
// jump back.
constexpr int arrivalTime = 2000;

}  // namespace

SoundKeepingSeek::SoundKeepingSeek(QMediaPlayer& watched, QAudioOutput& output) : player(watched), audio(output) {
    watch.setInterval(lookInterval);
    QObject::connect(&watch, &QTimer::timeout, &watch, [this] { lookAtTheTime(); });
    again.setSingleShot(true);
    QObject::connect(&again, &QTimer::timeout, &watch,
                     [this] { move(target, againKeepsState ? keptState : player.playbackState()); });
    // Another item, or the user's own pause or stop, ends the watch; the seek's own pause does
    // not. Another item's failures are its own.
    QObject::connect(&player, &QMediaPlayer::sourceChanged, &watch, [this] {
        watch.stop();
        again.stop();
        sinceMove.invalidate();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &watch, [this](QMediaPlayer::PlaybackState state) {
        if (!moving && state != QMediaPlayer::PlayingState) watch.stop();
    });
}

void SoundKeepingSeek::seek(qint64 milliseconds) {
    retries = 0;
    excused = false;
    if (again.isActive() || (sinceMove.isValid() && sinceMove.elapsed() < settleTime)) {
        // The state the player had before the move made again, which may not be its state now;
        // else whatever the user has made it by the time the move is made.
        againKeepsState = again.isActive() && againKeepsState;
        target = milliseconds;
        if (!again.isActive()) again.start(int(settleTime - sinceMove.elapsed()));
        return;
    }
    move(milliseconds, player.playbackState());
}

std::optional<qint64> SoundKeepingSeek::pendingPosition() const {
    if (again.isActive()) return target;
    if (sinceMove.isValid() && sinceMove.elapsed() < arrivalTime) {
        const qint64 now = player.position();
        if (now < target - 250 || now > target + arrivalTime + 500) return target;
    }
    return std::nullopt;
}

bool SoundKeepingSeek::excusesFailure() {
    // The error and the status it brings come together: one failure, one excuse.
    if (again.isActive()) return true;
    if (excused || !sinceMove.isValid() || sinceMove.elapsed() > failureAfterAMove) return false;
    excused = true;
    againKeepsState = true;
    again.start(settleTime);
    return true;
}

void SoundKeepingSeek::move(qint64 milliseconds, QMediaPlayer::PlaybackState kept) {
    again.stop();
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
    sinceMove.start();
    keptState = kept;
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
    if (again.isActive()) return;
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
