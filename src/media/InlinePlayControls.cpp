#include "media/InlinePlayControls.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <utility>

#include "media/AudioPreview.h"
#include "media/InlineVideoSurface.h"
#include "media/VideoPreview.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"

PlayableFiles::PlayableFiles(QObject* parent, std::function<void()> answered)
    : QObject(parent), answered(std::move(answered)), generation(QUuid::createUuid()) {}

bool PlayableFiles::playable(const QUrl& file) {
    if (const auto found = known.constFind(file); found != known.constEnd()) return *found;
    std::optional<bool> answer = VideoPreview::supports(file) ? std::optional<bool>(true) : AudioPreview::supportsByName(file);
    if (answer) {
        known.insert(file, *answer);
        return *answer;
    }
    if (reading.contains(file)) return false;
    reading.insert(file);
    QPointer<PlayableFiles> weak(this);
    Dispatch::onItemPool([weak, token = generation, file] {
        const bool audio = AudioPreview::supports(file);
        Dispatch::onMain([weak, token, file, audio] {
            if (!weak || weak->generation != token) return;
            weak->reading.remove(file);
            weak->known.insert(file, audio);
            if (audio && weak->answered) weak->answered();
        });
    });
    return false;
}

void PlayableFiles::clear() {
    known.clear();
    reading.clear();
    generation = QUuid::createUuid();
}

AudioPlayButton* makeInlinePlayButton(const QUrl& url, QWidget* host, std::function<QList<QUrl>()> playlist,
                                      std::function<std::optional<QRect>()> videoRect) {
    auto* button = new AudioPlayButton(url, host);
    button->playlist = std::move(playlist);
    QPointer<QWidget> weakHost(host);
    button->videoAction = [weakHost, url, videoRect = std::move(videoRect)] {
        if (!weakHost) return;
        const std::optional<QRect> rect = videoRect ? videoRect() : std::nullopt;
        if (rect) VideoPreview::shared().toggle(url, weakHost, *rect);
    };
    return button;
}

RowPlayButtons::RowPlayButtons(QAbstractItemView* view, Rows rows)
    : QObject(view), view(view), rows(std::move(rows)), playable(new PlayableFiles(this, [this] {
          // The row's name now stops short of its button.
          this->view->viewport()->update();
          relayout();
      })) {
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowPlayButtons::relayout);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &RowPlayButtons::relayout);
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        connect(tree->header(), &QHeaderView::sectionResized, this, &RowPlayButtons::relayout);
        connect(tree->header(), &QHeaderView::sectionMoved, this, &RowPlayButtons::relayout);
    }
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &RowPlayButtons::reload);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowPlayButtons::reload);
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowPlayButtons::reload);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowPlayButtons::reload);
    }
    view->viewport()->installEventFilter(this);
    viewport = view->viewport();
    // The video's state shows on the buttons of video rows; the audio player refreshes its
    // buttons itself.
    Notifications::center().observeFrom(VideoPreview::changed, &VideoPreview::shared(), this, [this](const QVariantMap&) {
        for (const QPointer<AudioPlayButton>& button : std::as_const(buttons))
            if (button && button->isVideoItem()) button->update();
        relayout();
    });
}

bool RowPlayButtons::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address: while the view is being torn down its viewport still has events.
    if (watched == viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        relayout();
    return QObject::eventFilter(watched, event);
}

bool RowPlayButtons::hasButton(int row) {
    const std::optional<QUrl> file = rows.file(row);
    return file && playable->playable(*file);
}

AudioPlayButton* RowPlayButtons::buttonForRow(int row) const {
    const auto url = visibleRows.constFind(row);
    if (url == visibleRows.constEnd()) return nullptr;
    return buttons.value(*url).data();
}

void RowPlayButtons::reload() {
    playable->clear();
    if (holds > 0) {
        heldReload = true;
        return;
    }
    relayout();
}

void RowPlayButtons::releaseLayout() {
    if (holds > 0) --holds;
    if (holds == 0 && std::exchange(heldReload, false) && !relayoutDue) {
        // At the next turn of the event loop, with the rows' drawing: finding the rows in view
        // lays every row of the list out again, a cost the turn that took the rows in would add
        // to its own.
        relayoutDue = true;
        QTimer::singleShot(1, this, [this] {
            relayoutDue = false;
            relayout();
        });
    }
}

std::optional<int> RowPlayButtons::rowOf(const QUrl& url) {
    const int count = view->model() ? view->model()->rowCount() : 0;
    if (videoRowHint >= 0 && videoRowHint < count && rows.file(videoRowHint) == url) return videoRowHint;
    for (int row = 0; row < count; ++row) {
        if (rows.file(row) == url) {
            videoRowHint = row;
            return row;
        }
    }
    return std::nullopt;
}

void RowPlayButtons::relayout() {
    QWidget* host = view->viewport();
    const int count = view->model() ? view->model()->rowCount() : 0;
    QHash<QUrl, QPointer<AudioPlayButton>> kept;
    visibleRows.clear();
    // A view that is not on screen has no rows in sight, and before its first layout it cannot
    // say which rows are at its top and bottom: every row of a large folder would get its
    // content read and a button made. The viewport's Show event lays the buttons out.
    if (count > 0 && host->height() > 0 && host->isVisible()) {
        const QModelIndex top = view->indexAt(QPoint(1, 0));
        const QModelIndex bottom = view->indexAt(QPoint(1, host->height() - 1));
        const int first = top.isValid() ? top.row() : 0;
        const int last = bottom.isValid() ? bottom.row() : count - 1;
        for (int row = first; row <= last && row < count; ++row) {
            if (!hasButton(row)) continue;
            const QUrl url = *rows.file(row);
            if (kept.contains(url)) continue;  // one button per file, at its first row in view
            QPointer<AudioPlayButton> button = buttons.take(url);
            if (!button) {
                QPointer<RowPlayButtons> self(this);
                button = makeInlinePlayButton(url, host, [self] { return self ? self->rows.playlist() : QList<QUrl>(); },
                                              [self, url]() -> std::optional<QRect> {
                                                  if (!self) return std::nullopt;
                                                  const std::optional<int> at = self->rowOf(url);
                                                  if (!at) return std::nullopt;
                                                  return self->rows.iconRect(*at);
                                              });
                if (rows.prepare) rows.prepare(button);
            }
            button->setGeometry(rows.buttonRect(row));
            button->show();
            kept.insert(url, button);
            visibleRows.insert(row, url);
        }
    }
    for (const QPointer<AudioPlayButton>& gone : std::as_const(buttons))
        if (gone) gone->deleteLater();
    buttons = kept;

    // The video over a row's icon moves with its row, and ends when the row is gone.
    VideoPreview& video = VideoPreview::shared();
    const InlineVideoSurface* surface = video.currentSurface();
    if (!video.url() || !surface || surface->parentWidget() != host) return;
    if (const std::optional<int> row = rowOf(*video.url())) video.layout(*video.url(), host, rows.iconRect(*row));
    else video.stop();
}
