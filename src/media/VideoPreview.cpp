#include "media/VideoPreview.h"

#include <QCoreApplication>
#include <QSet>
#include <QWidget>


#include "chrome/BusyIndicator.h"
#include "media/AudioPreview.h"
#include "media/InlineVideoSurface.h"
#include "media/MediaDecoder.h"
#include "media/PreviewAlert.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/TypeInfo.h"

const QString VideoPreview::changed = QStringLiteral("TarnwellVideoChanged");

namespace {

QString lowerExtension(const QUrl& url) { return TypeInfo::pathExtension(url.fileName()).toLower(); }

// Containers the platform player is not asked to open: they are converted at once.
bool convertsDirectly(const QUrl& url) {
    static const QSet<QString> extensions = {"mkv", "avi", "webm", "wmv",  "flv", "mpg", "mpeg",
                                             "m2v", "mts", "m2ts", "ts",   "vob", "ogv"};
    return extensions.contains(lowerExtension(url));
}

}  // namespace

VideoPreview& VideoPreview::shared() {
    // Kept for the life of the process, never destroyed (see AudioPreview::shared).
    static VideoPreview* const instance = new VideoPreview;
    return *instance;
}

VideoPreview::VideoPreview() : player(makePlatformMediaEngine()) {
    attach();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VideoPreview::endForQuit);
}

void VideoPreview::attach() {
    QPointer<VideoPreview> weak(this);
    player->periodic = [weak] {
        if (weak) weak->notify();
    };
    player->endOfItem = [weak](quint64 item) {
        if (!weak || item != weak->observedItem) return;
        // The player rests at the end; play starts the video again from its beginning.
        weak->wantsPlay = false;
        weak->notify();
    };
    player->itemFailed = [weak](quint64 item, const QString& error) {
        Dispatch::onMain([weak, item, error] {
            if (weak) weak->itemFailed(item, error);
        });
    };
}

void VideoPreview::setEngineForTesting(std::unique_ptr<MediaEngine> engine) {
    stop();
    player = std::move(engine);
    attach();
}

bool VideoPreview::supports(const QUrl& url) {
    static const QSet<QString> extensions = {"mp4", "mov", "m4v", "mkv", "avi", "webm", "mpg", "mpeg", "m2v",
                                             "mts", "m2ts", "ts", "wmv", "flv", "3gp", "3g2", "vob", "ogv"};
    const QString name = url.fileName();
    if (extensions.contains(TypeInfo::pathExtension(name).toLower())) return true;
    return !TypeInfo::pathExtension(name).isEmpty() && TypeInfo::isVideo(name);
}

void VideoPreview::notify() { Notifications::center().post(changed, this); }

bool VideoPreview::playing() const { return preparing() ? wantsPlay : player->isPlaying(); }

double VideoPreview::elapsed() const { return player->elapsedSeconds(); }

double VideoPreview::duration() const { return player->durationSeconds(); }

void VideoPreview::seek(double seconds) { player->seekWithinItem(seconds); }

void VideoPreview::togglePlayback() {
    if (preparing()) {
        // Nothing plays yet: the wish is kept for the converted copy.
        wantsPlay = !wantsPlay;
    } else if (player->isPlaying()) {
        wantsPlay = false;
        player->pause();
    } else {
        wantsPlay = true;
        const double length = duration();
        if (length > 0 && elapsed() >= length) player->seek(0);
        player->play();
    }
    notify();
}

void VideoPreview::toggle(const QUrl& url, QWidget* view, const QRect& rect) {
    if (currentURL == url) {
        togglePlayback();
        return;
    }
    if (!view) return;
    stop();
    AudioPreview::shared().stop();
    currentURL = url;
    wantsPlay = true;
    auto* made = new InlineVideoSurface(rect, view);
    surface = made;
    const quint64 number = surfaceNumber = ++lastSurfaceNumber;
    // The surface leaves with its host: a host taken out of its window, or destroyed with it,
    // ends the video. A surface that stop() itself removed is no longer current by then.
    made->onLeftWindow = [this, number] { surfaceLeftWindow(number); };
    connect(made, &QObject::destroyed, this, [this, number] {
        Dispatch::onMainFor(this, [this, number] { surfaceLeftWindow(number); });
    });
    player->setVideoOutput([surface = QPointer<InlineVideoSurface>(made)](const QImage& picture) {
        if (surface) surface->showFrame(picture);
    });
    made->show();
    made->raise();
    if (convertsDirectly(url)) convert(url);
    else load(url, url, true);
}

void VideoPreview::surfaceLeftWindow(quint64 which) {
    if (!currentURL || which != surfaceNumber) return;
    stop();
}

void VideoPreview::layout(const QUrl& url, QWidget* view, const QRect& rect) {
    if (currentURL != url || !surface || surface->parentWidget() != view) return;
    if (surface->geometry() != rect) surface->setGeometry(rect);
}

void VideoPreview::load(const QUrl& file, const QUrl& original, bool allowFallback) {
    if (surface) {
        surface->spinner()->stopAnimation();
        surface->spinner()->hide();
    }
    observedItem = player->replaceCurrentItem(file);
    observedFallback = allowFallback;
    observedOriginal = original;
    if (wantsPlay) player->play();
    notify();
}

void VideoPreview::itemFailed(quint64 item, const QString&) {
    if (item == 0 || item != observedItem || item != player->currentItem()) return;
    if (observedFallback) {
        // Each start converts at most once: the copy is loaded without a fallback.
        observedFallback = false;
        convert(observedOriginal);
    } else {
        showMessage(QStringLiteral("This video could not be decoded."));
    }
}

void VideoPreview::stop() {
    currentURL.reset();
    surfaceNumber = 0;
    if (InlineVideoSurface* removed = surface.data()) {
        surface = nullptr;
        QWidget* host = removed->parentWidget();
        player->setVideoOutput({});
        removed->hide();
        removed->deleteLater();
        // What the surface covered is drawn again.
        if (host) host->update();
    }
    observedItem = 0;
    generation = QUuid::createUuid();
    player->pause();
    player->replaceCurrentItem(std::nullopt);
    wantsPlay = false;
    releaseDecoder();
    if (temporary) MediaScratch::remove(*temporary);
    temporary.reset();
    conversionShortfall.clear();
    notify();
}

void VideoPreview::endForQuit() {
    stop();
    for (ChildProcess* process : findChildren<ChildProcess*>()) delete process;
}

void VideoPreview::showMessage(const QString& text) {
    if (surface) {
        surface->setToolTip(text);
        surface->setAccessibleDescription(text);
        surface->spinner()->show();
        surface->spinner()->startAnimation();
    }
    if (text.startsWith(QLatin1String("Preparing"))) {
        // The surface lets the pointer through to the item beneath, so its tool tip never shows:
        // the player bar says it, and its change is posted once the conversion runs.
        preparation = text;
        return;
    }
    stop();
    showPreviewAlert(QStringLiteral("Cannot preview video"), text);
}
