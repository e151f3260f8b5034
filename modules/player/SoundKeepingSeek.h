#pragma once

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>

#include <optional>

class QAudioOutput;

// A seek of Qt Multimedia's player that keeps the sound. On Qt 6.4's GStreamer back end a new
// position given to a player whose audio sink has already played often leaves the sink silent
// for good, its stream open and empty, while the time runs on or stands: the sink, slaved to the
// pipeline's clock, never finds its place again after the flush, and pausing first does not
// help. A sink made afresh for the new position always plays: so the player is paused, its audio
// output taken off, the player moved, the output put back (which makes a new sink) and the player
// left as it was (playing, paused or stopped). A playing item whose time still stands after a
// seek is moved there again.
// Lives on the player's thread and reacts only to the player's own signals.
class SoundKeepingSeek {
public:
    SoundKeepingSeek(QMediaPlayer& player, QAudioOutput& audio);
    SoundKeepingSeek(const SoundKeepingSeek&) = delete;
    SoundKeepingSeek& operator=(const SoundKeepingSeek&) = delete;

    // Seeks that come faster than the player settles after a move (a drag along the bar) are
    // made as one, the last, once it has settled.
    void seek(qint64 milliseconds);
    // Where a seek put off will move the player, or where the last one moved it while the player
    // still tells the place it left: the time to show meanwhile.
    std::optional<qint64> pendingPosition() const;

    // Whether a failure the player reports now (its error, or the item found unplayable) comes of
    // a seek's own change of sinks: the stream, left without a sink for that moment, may be
    // refused on a busy machine ("Internal data stream error"). The seek is then made again and
    // the failure is not the item's; a failure after that one is.
    bool excusesFailure();

private:
    void move(qint64 milliseconds, QMediaPlayer::PlaybackState kept);
    void lookAtTheTime();

    QMediaPlayer& player;
    QAudioOutput& audio;
    // Also the context of the connections to the player, so that they go before the player does.
    QTimer watch;
    // A move put off: another made too soon after the last, or the last made again.
    QTimer again;
    bool againKeepsState = false;
    QElapsedTimer sinceMove;
    QMediaPlayer::PlaybackState keptState = QMediaPlayer::StoppedState;
    qint64 target = -1;
    qint64 lastSeen = -1;
    int looks = 0;
    int retries = 0;
    bool moving = false;
    bool excused = false;
};
