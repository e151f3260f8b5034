#include "app/BandIcon.h"

#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>

#include "app/AppDelegate.h"
#include "platform/Dispatch.h"

namespace BandIcon {

namespace {

constexpr int side = 16;

struct Drawing {
    enum class State { none, queued, drawing, drawn };
    QMutex lock;
    QWaitCondition finished;
    State state = State::none;
    qreal ratio = 1;
    QImage image;
};

Drawing& drawing() {
    static Drawing shared;
    return shared;
}

// What the icon engine makes of a request for `side` at `ratio`: an image of the size times the
// ratio, marked with the ratio above 1 and as 1 at or below it.
QSize pixelSize(qreal ratio) { return ratio > 1.0 ? QSize(side, side) * ratio : QSize(side, side); }

}  // namespace

void prepare(qreal devicePixelRatio) {
    Drawing& shared = drawing();
    {
        QMutexLocker locker(&shared.lock);
        if (shared.state != Drawing::State::none) return;
        shared.state = Drawing::State::queued;
        shared.ratio = devicePixelRatio;
    }
    Dispatch::onPool([] {
        Drawing& shared = drawing();
        QMutexLocker locker(&shared.lock);
        // The window asked before the pool got here and drew the icon itself.
        if (shared.state != Drawing::State::queued) return;
        shared.state = Drawing::State::drawing;
        const QSize size = pixelSize(shared.ratio);
        locker.unlock();
        QImageReader reader(QStringLiteral(":/icons/local.merrit.tarnwell.svg"));
        reader.setScaledSize(size);
        QImage image = reader.read();
        locker.relock();
        shared.image = image.size() == size ? std::move(image) : QImage();
        shared.state = Drawing::State::drawn;
        shared.finished.wakeAll();
    });
}

QPixmap pixmap(qreal devicePixelRatio) {
    Drawing& shared = drawing();
    QImage image;
    {
        QMutexLocker locker(&shared.lock);
        // Being drawn: a few milliseconds from done, and no sooner done here.
        while (shared.state == Drawing::State::drawing) shared.finished.wait(&shared.lock);
        if (shared.state == Drawing::State::drawn && shared.ratio == devicePixelRatio) image = std::move(shared.image);
        shared.image = QImage();
        shared.state = Drawing::State::none;
    }
    if (image.isNull()) return AppDelegate::applicationIcon().pixmap(QSize(side, side), devicePixelRatio);
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    drawn.setDevicePixelRatio(devicePixelRatio > 1.0 ? devicePixelRatio : 1.0);
    return drawn;
}

}  // namespace BandIcon
