#pragma once

#include <QTimer>

#include <functional>
#include <memory>

#include "media/MediaEngine.h"
#include "platform/ProcessActivity.h"

// A player whose items either get ready, fail, or are judged failed once they have been loading
// while nothing happened. GStreamer can stay loading an item for good (an element of a decoder
// being built that fails before the decoder has linked it is not heard of: the "bad" set's AIFF
// parser did so, and is ranked out) and then says nothing more: no failure comes, so the previews
// never take the ffmpeg way, and play does nothing.
//
// While it really loads, the platform player says nothing either, from the start of the load to
// the item being ready, and on a busy machine that takes many seconds: the threads that load it
// wait their turns for a CPU. But they work, or wait to work, or wait for the volume that holds
// the file; stuck, they sleep on each other. So the clock counts only the quiet turns of a timer
// on the main thread: those at whose end no other thread of this process waits for a file
// system, and in which they, together, ran and waited to run for less than a quarter of the turn
// (the main thread's own waits for a CPU, which a busy machine makes long, tell nothing). A load
// never gets there, however busy the machine and however long its volume keeps it waiting (a
// sleeping disk waking up, a network or FUSE volume that pauses); a stuck item is judged after
// `patience` quiet turns, ten seconds where the program has nothing else to do.
//
// A judged item is reported as an item the platform could not open (without a sentence), once,
// and is a failed item from then on: paused, silent, without a length or pictures; play, its
// end and its own late reports are no one's business any more.
class StalledItemWatch final : public MediaEngine {
public:
    // `activity` tells how much the threads that load work, and whether they wait for a file
    // system (tests give their own).
    explicit StalledItemWatch(std::unique_ptr<MediaEngine> player,
                              std::function<OtherThreadsActivity()> activity = otherThreadsActivity);

    static constexpr int turnMilliseconds = 200;
    static constexpr qint64 quietTurnWork = qint64(turnMilliseconds) * 1000000 / 4;  // nanoseconds
    static constexpr int patience = 50;
    // One turn of the clock, which the timer gives every `turnMilliseconds` while an item loads;
    // tests drive it themselves.
    void tick();

    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override;
    quint64 currentItem() const override { return player->currentItem(); }
    std::optional<QUrl> currentSource() const override { return player->currentSource(); }
    void play() override;
    void pause() override { player->pause(); }
    bool isPlaying() const override { return !judged() && player->isPlaying(); }
    double currentTime() const override;
    double itemDuration() const override;
    bool itemReady() const override { return !judged() && player->itemReady(); }
    bool itemBegun() const override { return player->itemBegun(); }
    void seek(double seconds) override;
    void setVideoOutput(std::function<void(const QImage&)> output) override;
    bool hasAudioOutput() const override { return player->hasAudioOutput(); }

private:
    bool judged() const { return judgedItem != 0 && judgedItem == player->currentItem(); }
    void stopWatching();

    std::unique_ptr<MediaEngine> player;
    std::function<OtherThreadsActivity()> activity;
    QTimer clock;
    quint64 watchedItem = 0;  // the loading item the clock runs for; 0: none
    int quietTurns = 0;
    qint64 lastWork = 0;
    quint64 judgedItem = 0;
};
