#include "media/StalledItems.h"

#include <QImage>
#include <QString>

#include <limits>

StalledItemWatch::StalledItemWatch(std::unique_ptr<MediaEngine> watched,
                                   std::function<OtherThreadsActivity()> activity)
    : player(std::move(watched)), activity(std::move(activity)) {
    clock.setInterval(turnMilliseconds);
    QObject::connect(&clock, &QTimer::timeout, [this] { tick(); });
    player->periodic = [this] {
        if (periodic) periodic();
    };
    player->endOfItem = [this](quint64 item) {
        if (item != judgedItem && endOfItem) endOfItem(item);
    };
    player->itemFailed = [this](quint64 item, const QString& error) {
        if (item == judgedItem) return;
        // Its failure has come: nothing is left to judge.
        if (item == watchedItem) stopWatching();
        if (itemFailed) itemFailed(item, error);
    };
    player->audioOutputsChanged = [this] {
        if (audioOutputsChanged) audioOutputsChanged();
    };
}

quint64 StalledItemWatch::replaceCurrentItem(const std::optional<QUrl>& url) {
    const quint64 item = player->replaceCurrentItem(url);
    judgedItem = 0;
    stopWatching();
    if (item != 0 && !player->itemReady()) {
        watchedItem = item;
        lastWork = activity().workNanoseconds;
        clock.start();
    }
    return item;
}

void StalledItemWatch::tick() {
    if (watchedItem == 0 || watchedItem != player->currentItem() || player->itemReady()) {
        stopWatching();
        return;
    }
    const OtherThreadsActivity now = activity();
    const qint64 worked = now.workNanoseconds - lastWork;
    lastWork = now.workNanoseconds;
    // Until the player has begun on the item, only its own setting up can have held it.
    if (!player->itemBegun()) return;
    // The program worked in this turn, or waited for a CPU to work on (a thread that went away
    // takes its figures along), or waits for a volume to answer: it tells nothing about the item.
    if (now.waitingForFiles || worked < 0 || worked >= quietTurnWork) return;
    if (++quietTurns < patience) return;
    judgedItem = watchedItem;
    stopWatching();
    // Paused, it stays silent should it get ready after all while its copy is being decoded.
    player->pause();
    if (itemFailed) itemFailed(judgedItem, QString());
}

void StalledItemWatch::stopWatching() {
    watchedItem = 0;
    quietTurns = 0;
    clock.stop();
}

void StalledItemWatch::play() {
    if (!judged()) player->play();
}

double StalledItemWatch::currentTime() const { return judged() ? 0 : player->currentTime(); }

double StalledItemWatch::itemDuration() const {
    return judged() ? std::numeric_limits<double>::quiet_NaN() : player->itemDuration();
}

void StalledItemWatch::seek(double seconds) {
    if (!judged()) player->seek(seconds);
}

void StalledItemWatch::setVideoOutput(std::function<void(const QImage&)> output) {
    if (!output) {
        player->setVideoOutput({});
        return;
    }
    // A judged video that gets ready after all shows nothing: what is shown meanwhile is that its
    // copy is being prepared.
    player->setVideoOutput([this, output = std::move(output)](const QImage& picture) {
        if (!judged()) output(picture);
    });
}
