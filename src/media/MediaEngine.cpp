/*
 * Supplies the parts of the media player that need no media framework: clamped times and seeks for
 * the previews, and the player handed to the rest of the program. That player is a watch around a
 * deferring engine, which asks the "player" module for the real one at the first file or picture
 * output. Until then, queries get fixed answers and commands are dropped. Afterwards calls pass
 * inward to the real player and its reports pass outward through the same callbacks. If the module
 * yields no player, a substitute takes its place and fails each file it is given.
 */
#include "media/MediaEngine.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cmath>

#include "media/StalledItems.h"
#include "platform/Modules.h"

namespace {

// The finite test comes first because NaN and infinity must both end as 0; -0.04 also gives 0,
// while 12.5 stays.
double shownSeconds(double value) { return std::isfinite(value) ? std::max(0.0, value) : 0.0; }

}  // namespace

double MediaEngine::elapsedSeconds() const { return currentItem() == 0 ? 0 : shownSeconds(currentTime()); }

double MediaEngine::durationSeconds() const { return currentItem() == 0 ? 0 : shownSeconds(itemDuration()); }

// A length of 0 stands for no item or an unknown length, so nothing moves then. In a 60 second
// item, 75 seeks to 60 and -3 to 0.
void MediaEngine::seekWithinItem(double seconds) {
    const double length = durationSeconds();
    if (length > 0) seek(std::min(std::max(seconds, 0.0), length));
}

namespace {

// Where the player module is missing: every file fails, as one the platform cannot open (with
// no sentence of the platform's).
class MissingMediaEngine final : public MediaEngine {
public:
    // The failure is reported from the event loop, so the caller already has the returned number
    // when it arrives. `reports` is the timer's context: destroying this player cancels a pending
    // report.
    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override {
        item = url ? ++lastItem : 0;
        source = url;
        if (item != 0)
            QTimer::singleShot(0, &reports, [this, failing = item] {
                // Drops the report when another file, or none, has replaced the item since;
                // numbers are not reused, so an old one cannot match.
                if (failing == item && itemFailed) itemFailed(item, QString());
            });
        return item;
    }
    quint64 currentItem() const override { return item; }
    std::optional<QUrl> currentSource() const override { return source; }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    double currentTime() const override { return 0; }
    double itemDuration() const override { return 0; }
    bool itemReady() const override { return false; }
    void seek(double) override {}
    void setVideoOutput(std::function<void(const QImage&)>) override {}

private:
    QObject reports;
    quint64 item = 0;
    quint64 lastItem = 0;
    std::optional<QUrl> source;
};

// The platform player is made when a file first needs it, and its module loaded then.
class DeferredMediaEngine final : public MediaEngine {
public:
    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override {
        // Clearing a player that was never made must not load the module.
        if (!url && !made) return 0;
        return engine().replaceCurrentItem(url);
    }
    quint64 currentItem() const override { return made ? made->currentItem() : 0; }
    std::optional<QUrl> currentSource() const override { return made ? made->currentSource() : std::nullopt; }
    void play() override {
        if (made) made->play();
    }
    void pause() override {
        if (made) made->pause();
    }
    bool isPlaying() const override { return made && made->isPlaying(); }
    double currentTime() const override { return made ? made->currentTime() : 0; }
    double itemDuration() const override { return made ? made->itemDuration() : 0; }
    bool itemReady() const override { return made && made->itemReady(); }
    bool itemBegun() const override { return made && made->itemBegun(); }
    void seek(double seconds) override {
        if (made) made->seek(seconds);
    }
    void setVideoOutput(std::function<void(const QImage&)> output) override {
        // Removing an output does not create the player, but setting one does, since it would
        // otherwise be lost.
        if (output || made) engine().setVideoOutput(std::move(output));
    }
    // Asked once something plays, when the player is made anyway.
    bool hasAudioOutput() const override { return !made || made->hasAudioOutput(); }

private:
    MediaEngine& engine() {
        if (!made) {
            const auto makeEngine = Modules::function<MakeModuleMediaEngine>("player", makeModuleMediaEngineSymbol);
            MediaEngine* platform = makeEngine ? makeEngine() : nullptr;
            // `made` takes ownership of the raw pointer. The choice is final: once the substitute
            // is in, the module is not asked again.
            made.reset(platform ? platform : new MissingMediaEngine);
            // Each forwarder looks up the outer callback when it fires, so callbacks may be set or
            // changed after the player is made.
            made->periodic = [this] {
                if (periodic) periodic();
            };
            made->endOfItem = [this](quint64 item) {
                if (endOfItem) endOfItem(item);
            };
            made->itemFailed = [this](quint64 item, const QString& error) {
                if (itemFailed) itemFailed(item, error);
            };
            made->audioOutputsChanged = [this] {
                if (audioOutputsChanged) audioOutputsChanged();
            };
        }
        return *made;
    }

    std::unique_ptr<MediaEngine> made;
};

}  // namespace

std::unique_ptr<MediaEngine> makePlatformMediaEngine() {
    return std::make_unique<StalledItemWatch>(std::make_unique<DeferredMediaEngine>());
}
