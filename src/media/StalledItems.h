#pragma once

#include <QTimer>

#include <memory>

#include "media/MediaEngine.h"

// A player whose items either get ready, fail, or are judged failed once they have been loading
// for longer than a load takes. GStreamer can stay loading an item for good (with its "bad"
// plugin set, an AIFF given after another item has played to its end) and then says nothing more:
// no failure comes, so the previews never take the ffmpeg way, and play does nothing.
//
// While it really loads, the platform player says nothing either, from the start of the load to
// the item being ready, so time is all that tells a slow load from a stuck one. A local file is
// ready within a fraction of a second, also on a machine busy with many more runnable threads
// than it has cores; the bound is `patience` turns of a timer on the main thread, ten seconds
// where the program gets its turns, longer where it does not (a timer held back by a busy machine
// fires once for the turns it missed). A load misjudged this way (a sleeping disk waking up)
// still plays, the ffmpeg way.
//
// A judged item is reported as an item the platform could not open (without a sentence), once,
// and is a failed item from then on: paused, silent, without a length; play, its end and its
// own late reports are no one's business any more.
class StalledItemWatch final : public MediaEngine {
public:
    explicit StalledItemWatch(std::unique_ptr<MediaEngine> player);

    static constexpr int turnMilliseconds = 200;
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
    void seek(double seconds) override;
    void setVideoOutput(std::function<void(const QImage&)> output) override;
    bool hasAudioOutput() const override { return player->hasAudioOutput(); }

private:
    bool judged() const { return judgedItem != 0 && judgedItem == player->currentItem(); }
    void stopWatching();

    std::unique_ptr<MediaEngine> player;
    QTimer clock;
    quint64 watchedItem = 0;  // the loading item the clock runs for; 0: none
    int turnsWaited = 0;
    quint64 judgedItem = 0;
};
