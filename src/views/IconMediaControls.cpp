// Inline media on tiles: a play button over the icon of every media tile in view, kept in place
// as the canvas lays out and scrolls, the inline video following its tile, and phone items
// fetched to a local copy before they play.
#include <QSet>

#include "media/AudioPlayButton.h"
#include "media/AudioPreview.h"
#include "media/InlinePlayControls.h"
#include "media/InlineVideoSurface.h"
#include "media/MediaThumbnails.h"
#include "media/VideoPreview.h"
#include "views/ExplorerIconView.h"

bool ExplorerIconCanvas::playableTile(const Entry& entry) {
    if (entry.directory) return false;
    if (!playableURLs) playableURLs = new PlayableFiles(this, [this] { updateMediaControls(); });
    return playableURLs->playable(entry.url);
}

void ExplorerIconCanvas::removeAudioButtons() {
    for (const QPointer<AudioPlayButton>& button : std::as_const(audioButtons)) {
        if (!button) continue;
        // Deleted later: the click that led here may still be inside the button.
        button->hide();
        button->deleteLater();
    }
    audioButtons.clear();
    if (playableURLs) playableURLs->clear();
}

void ExplorerIconCanvas::updateMediaControls() {
    const std::vector<int> shown = layout.itemsMeeting(visibleRect(), int(entries.size()));

    QSet<QString> shownKeys;
    QSet<QUrl> shownURLs;
    for (const int index : shown) {
        shownKeys.insert(MediaThumbnails::key(entries.at(index)));
        shownURLs.insert(entries.at(index).url);
    }
    for (auto thumbnail = visibleThumbnails.begin(); thumbnail != visibleThumbnails.end();) {
        if (shownKeys.contains(thumbnail.key())) ++thumbnail;
        else thumbnail = visibleThumbnails.erase(thumbnail);
    }
    for (auto button = audioButtons.cbegin(); button != audioButtons.cend(); ++button)
        if (button.value() && !shownURLs.contains(button.key())) button.value()->hide();
    for (const int index : shown) prepareMediaControl(entries.at(index), itemFrame(index));
    followVideo();
}

// A video playing over a tile that a new layout has moved out of view is moved with it, so that
// it never hangs over another tile.
void ExplorerIconCanvas::followVideo() {
    VideoPreview& video = VideoPreview::shared();
    const InlineVideoSurface* surface = video.currentSurface();
    if (!video.url() || !surface || surface->parentWidget() != this) return;
    const int count = int(entries.size());
    if (videoTileHint < 0 || videoTileHint >= count || entries.at(videoTileHint).url != *video.url()) {
        videoTileHint = -1;
        for (int index = 0; index < count && videoTileHint < 0; ++index)
            if (entries.at(index).url == *video.url()) videoTileHint = index;
    }
    if (videoTileHint >= 0) video.layout(*video.url(), this, layout.iconRect(itemFrame(videoTileHint)).toAlignedRect());
}

void ExplorerIconCanvas::prepareMediaControl(const Entry& entry, const QRectF& frame) {
    const QUrl url = entry.url;
    QPointer<ExplorerIconCanvas> self(this);
    AudioPlayButton* button = audioButtons.value(url).data();
    if (!button && playableTile(entry)) {
        // The video rectangle is the tile's icon square at the moment of the click.
        button = makeInlinePlayButton(
            url, this,
            [self]() -> QList<QUrl> {
                QList<QUrl> files;
                if (!self) return files;
                for (const Entry& listed : std::as_const(self->entries))
                    if (!listed.directory) files.append(listed.url);
                return files;
            },
            [self, url]() -> std::optional<QRect> {
                if (!self) return std::nullopt;
                for (int index = 0; index < self->entries.size(); ++index)
                    if (self->entries.at(index).url == url)
                        return self->layout.iconRect(self->itemFrame(index)).toAlignedRect();
                return std::nullopt;
            });
        audioButtons.insert(url, button);
    }
    const QRectF square = layout.iconRect(frame);
    if (button) {
        const QRect place = tilePlayButtonFrame(mode, square).toRect();
        if (button->geometry() != place) {
            button->setFixedSize(place.size());
            button->move(place.topLeft());
        }
        button->setSymbolSize(tilePlayButtonSymbolSize(place.width()));
        // A video playing over its icon hides its button.
        button->setVisible(VideoPreview::shared().url() != url);
    }

    if (!url.isLocalFile()) {
        if (!button) return;
        QPointer<AudioPlayButton> weakButton(button);
        const QRect videoRect = square.toAlignedRect();
        button->mediaAction = [self, weakButton, entry, videoRect] {
            if (!self || !self->owner || !self->owner->resolveRemoteMedia) return;
            self->owner->resolveRemoteMedia(entry, [self, weakButton, entry, videoRect](std::optional<QUrl> local) {
                if (!self || !local || !self->window() || !self->isVisible()) return;
                // The listing may have moved on while the copy was being made.
                bool listed = false;
                for (const Entry& shown : std::as_const(self->entries)) listed = listed || shown.url == entry.url;
                if (!listed) return;
                if (weakButton) weakButton->resolvedURL = local;
                if (VideoPreview::supports(*local)) {
                    VideoPreview::shared().toggle(*local, self, videoRect);
                } else {
                    // A phone song plays alone: its copy is the whole playlist.
                    VideoPreview::shared().stop();
                    AudioPreview::shared().toggle(*local, QList<QUrl>{*local});
                }
                if (weakButton) weakButton->update();
                self->QWidget::update();
            });
        };
        if (button->resolvedURL) VideoPreview::shared().layout(*button->resolvedURL, this, square.toAlignedRect());
        return;
    }
    // A playing video follows its tile through scrolling and layout.
    if (VideoPreview::shared().url() == url) VideoPreview::shared().layout(url, this, square.toAlignedRect());
}

void ExplorerIconCanvas::playMedia(int index) {
    if (index < 0 || index >= entries.size()) return;
    scrollToItem(index);
    updateMediaControls();
    if (AudioPlayButton* button = audioButtons.value(entries.at(index).url).data()) button->click();
}

void ExplorerIconView::playMedia(int index) { fileCanvas->playMedia(index); }
