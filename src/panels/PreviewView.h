#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

#include "platform/FileSystem.h"

class QLabel;
class PdfPages;
class QPlainTextEdit;
class QStackedLayout;
class AudioPlayButton;
class BusyIndicator;

// How a file is previewed. Chosen from its name and its facts alone; a file that is not a
// regular file (a folder, a pipe, a device, something missing) is never read.
enum class PreviewKind { image, text, pdf, audio, video, other };
PreviewKind previewKind(const QUrl& url, const std::optional<FileFacts>& facts);

// What the background read of a file found. `kind` is what can be shown: `other` when the file
// could not be read or decoded, `text` for a file of unknown type whose first bytes are text.
struct PreviewLoad {
    PreviewKind kind = PreviewKind::other;
    QImage image;
    QString text;
    bool truncated = false;  // the text is the beginning of a longer file
    std::shared_ptr<PdfPages> pdf;
};

// The most of a text file a preview reads.
inline constexpr qint64 previewTextLimit = 256 * 1024;
// The largest PDF a preview shows: it is read whole into memory (see PdfPages::open).
inline constexpr qint64 previewPdfLimit = qint64(256) * 1024 * 1024;

// Reads the file for its preview: an image decoded at most `bound` big, the beginning of a
// text, a PDF document opened. Only regular files are opened, never blocking on a pipe.
// Touches no widget, so any thread may call it; a PDF document comes back living in the
// main thread.
PreviewLoad loadPreview(const QByteArray& path, PreviewKind kind, QSize bound);

// What a look at an item for its preview found: its facts, the kind chosen from them, and what
// was read of it for that kind.
struct PreviewRead {
    std::optional<FileFacts> facts;
    PreviewKind kind = PreviewKind::other;
    PreviewLoad load;
};

// Looks at the item and reads it for its preview (see loadPreview); only a regular file is read.
// Every step waits for the item's volume, so the window never calls it: any other thread may.
PreviewRead readPreview(const QUrl& url, QSize bound);

// The preview of one item: a picture, the beginning of a text, the pages of a PDF, a player for
// audio and video that starts only when asked, or else the item's icon and facts. The item is
// looked at, read and decoded in the background, a turning mark showing meanwhile; a newer item or
// close() drops a result still on its way.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    // The compact style (the preview pane) shows only the icon for items without a preview;
    // the normal style (the preview panel) adds the name, kind, size and date.
    enum class Style { normal, compact };
    explicit PreviewView(Style style, QWidget* parent = nullptr);
    ~PreviewView() override;

    void setPreviewItem(const std::optional<QUrl>& url);
    std::optional<QUrl> previewItem() const { return item; }
    // Lets go of the item: loading stops, a video playing here stops, nothing is shown.
    void close();

    // The kind chosen for the item, and the kind shown once its read has ended.
    PreviewKind kind() const { return chosen; }
    // The item's facts, once its read has ended; none before, or when it could not be looked at.
    const std::optional<FileFacts>& itemFacts() const { return facts; }
    std::optional<PreviewKind> shownKind() const { return shown; }
    bool loading() const { return !shown && item.has_value(); }

    // What is shown, for tests: the text, the picture's size in pixels, the PDF's pages.
    QString shownText() const;
    QSize shownImageSize() const;
    int shownPageCount() const;
    AudioPlayButton* playButton() const;

Q_SIGNALS:
    // The read of the current item has ended and its preview (or the icon and facts) shows.
    void previewShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void present(PreviewRead read);
    void present(PreviewLoad load);
    void showFacts();
    void showMedia();
    void placeMedia();
    void clearContent();

    Style style;
    std::optional<QUrl> item;
    std::optional<FileFacts> facts;
    PreviewKind chosen = PreviewKind::other;
    std::optional<PreviewKind> shown;
    QUuid request;
    // The one view that shows the current content, and what it holds.
    QPointer<QWidget> content;
    QImage picture;
    std::shared_ptr<PdfPages> pdf;
    QPointer<AudioPlayButton> player;
    BusyIndicator* spinner = nullptr;
};
