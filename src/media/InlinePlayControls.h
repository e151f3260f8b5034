#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

#include "media/AudioPlayButton.h"

class QAbstractItemView;

// Which files get a play button: those the audio or the video player accepts, kept per file
// until cleared. Most files tell by their names; a file whose name does not tell is audio or not
// by its first bytes, which wait for its volume (one that may not answer): they are read off the
// window's thread, the file has no button meanwhile, and `answered` runs on the window's thread
// when one turns out to be audio.
class PlayableFiles : public QObject {
    Q_OBJECT
public:
    PlayableFiles(QObject* parent, std::function<void()> answered);
    bool playable(const QUrl& file);
    // Every file is asked again; answers still on their way are dropped.
    void clear();

private:
    std::function<void()> answered;
    QHash<QUrl, bool> known;
    QSet<QUrl> reading;
    QUuid generation;
};

// The play button of one media item drawn in `host` (a table's viewport, the icon canvas). An
// audio click plays with the list `playlist` gives at that moment; a video click plays the
// video over the rectangle `videoRect` gives then, in `host`'s coordinates (none: the item is
// no longer shown, and nothing happens). The button is a child of `host`; the caller places it.
AudioPlayButton* makeInlinePlayButton(const QUrl& url, QWidget* host, std::function<QList<QUrl>()> playlist,
                                      std::function<std::optional<QRect>()> videoRect);

// The play buttons of the rows of an item view: made for the media rows in view as they come
// into view, kept in place as the view scrolls and resizes, and dropped when they leave it.
// The inline video of a row follows the row; it stops when the listing no longer has its row.
class RowPlayButtons : public QObject {
    Q_OBJECT
public:
    struct Rows {
        // The file of a row, none for folders (and packages).
        std::function<std::optional<QUrl>(int row)> file;
        // The URLs handed to the audio player at a click, read at that moment.
        std::function<QList<QUrl>()> playlist;
        // In the viewport's coordinates: where the row's icon is (the video covers it) and
        // where its button goes.
        std::function<QRect(int row)> iconRect;
        std::function<QRect(int row)> buttonRect;
        // Optional: finishes a new button (a phone row's button fetches its file first).
        std::function<void(AudioPlayButton*)> prepare;
    };

    RowPlayButtons(QAbstractItemView* view, Rows rows);

    // Whether the row shows a play button (kept per file until the rows change).
    bool hasButton(int row);
    // The button of a row in view, if it has one.
    AudioPlayButton* buttonForRow(int row) const;

    // The rows were replaced: tests are asked again, and a video whose file left stops.
    void reload();
    // Places the buttons (and the video) for the rows now in view.
    void relayout();
    // While held, rows that come and go in several runs (a folder's changes taken in at once)
    // lay the buttons out once, at the turn of the event loop after the last hold ends: each
    // layout finds the rows in view, which places every row of the list again.
    void holdLayout() { ++holds; }
    void releaseLayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<int> rowOf(const QUrl& url);

    QAbstractItemView* view;
    const QObject* viewport = nullptr;
    Rows rows;
    PlayableFiles* playable;
    QHash<QUrl, QPointer<AudioPlayButton>> buttons;
    QHash<int, QUrl> visibleRows;
    int videoRowHint = -1;
    int holds = 0;
    bool heldReload = false;
    bool relayoutDue = false;
};
