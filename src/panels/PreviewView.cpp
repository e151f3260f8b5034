// The preview of one item, shown by the preview pane and the preview panel.
#include "panels/PreviewView.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

#include "chrome/BusyIndicator.h"
#include "chrome/ControlBuilders.h"
#include "chrome/Palette.h"
#include "explorer/ByteCount.h"
#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "explorer/FileIcons.h"
#include "media/AudioPlayButton.h"
#include "media/AudioPreview.h"
#include "media/InlinePlayControls.h"
#include "media/InlineVideoSurface.h"
#include "media/MediaThumbnails.h"
#include "media/VideoPreview.h"
#include "panels/PdfPages.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"
#include "platform/RegularFile.h"
#include "platform/TypeInfo.h"

namespace {

// Text is what decodes as UTF-8 and holds no NUL and few control characters; what is cut off at
// the end of the sample does not count against it.
bool looksLikeText(const QByteArray& sample) {
    // UTF-8 text can hold a NUL, but a real text file hardly does, so one NUL settles it before
    // any decoding.
    if (sample.contains('\0')) return false;
    // Stateless makes the decoder report a character left unfinished at the end instead of holding
    // it back for a next call, so a cut-off tail shows up as replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(sample);
    int controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, line feed, carriage return, form feed and escape are not counted, so terminal
        // output with colour codes can still pass as text.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) ++controls;
    }
    // A four-byte character cut short leaves at most three bytes, so the last three UTF-16 units
    // are not examined. Samples under four bytes are checked to the end. When the text is shorter
    // than the cut, the loop's bound is negative and it does not run.
    const qsizetype cut = sample.size() >= 4 ? 3 : 0;  // a character cut off at the end
    int replaced = 0;
    for (qsizetype i = 0; i < text.size() - cut; ++i)
        if (text[i] == QChar::ReplacementCharacter) ++replaced;
    // Control characters may make up one in a hundred: 4096 units allow 40, and anything under 100
    // units allows none. A single bad sequence before the cut rejects the sample.
    return controls * 100 <= text.size() && replaced == 0;
}

bool imageReadable(const QString& mimeName) {
    // Built on the first call and kept, since asking for the list means going through the image
    // plugins. Initialising a function's static is thread-safe, which matters because the item
    // pool calls this.
    static const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    return types.contains(mimeName.toLatin1());
}

// A picture fitted inside the view, never drawn larger than it is.
class ImageDisplay : public QWidget {
public:
    ImageDisplay(const QImage& image, QWidget* parent) : QWidget(parent), image(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (image.isNull()) return;
        const qreal ratio = devicePixelRatioF();
        // Image pixels become widget units here: a picture 2000 by 1000 on a screen of ratio 2 is
        // naturally 1000 by 500, one image pixel to one screen pixel.
        QSizeF natural = QSizeF(image.size()) / ratio;
        const QSizeF room = QSizeF(size());
        // Scaling happens only when a side does not fit. The 1000 by 500 picture in a room of 500
        // by 500 becomes 500 by 250 and is drawn at (0, 125); a smaller one keeps its size and is
        // centred.
        if (natural.width() > room.width() || natural.height() > room.height())
            natural = natural.scaled(room, Qt::KeepAspectRatio);
        const QRectF target(QPointF((room.width() - natural.width()) / 2, (room.height() - natural.height()) / 2), natural);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }

private:
    QImage image;
};

// A big picture of the medium with the play button under it; the video plays over the picture.
class MediaDisplay : public QWidget {
public:
    MediaDisplay(const QIcon& icon, QWidget* parent) : QWidget(parent), icon(icon) {}
    // A frame of the video to show before it plays.
    void setPoster(const QImage& image) {
        poster = image;
        update();
    }
    // The area the picture (and the playing video) takes.
    QRect pictureRect() const {
        // The 64 units kept below the picture hold the play button: placeMedia() puts it 12 under
        // the picture and showMedia() makes it 44 high. Change these numbers together.
        const int room = std::max(0, height() - 64);
        QSize area(width(), room);
        // The largest 16:9 area that fits: a display of 400 by 300 has a room of 400 by 236, which
        // gives a picture of 400 by 225 at (0, 5).
        const QSize fitted = QSize(16, 9).scaled(area, Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (room - fitted.height()) / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = pictureRect();
        // A display no taller than 64 leaves no room for a picture, so nothing is painted.
        if (area.isEmpty()) return;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(area), 8, 8);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.35));
        if (!poster.isNull()) {
            const QSizeF fitted = QSizeF(poster.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF(area.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The clip keeps the poster's corners inside the rounded shape. A poster that is not
            // 16:9 is fitted whole, with the dark fill showing beside it.
            painter.setClipPath(shape);
            painter.drawImage(target, poster);
            return;
        }
        // The symbol is drawn only while there is no poster. It is 56 at most and never over half
        // the area's width or height, so it shrinks with a small view.
        const int side = std::min({56, area.width() / 2, area.height() / 2});
        icon.paint(&painter, QRect(area.center() - QPoint(side / 2, side / 2), QSize(side, side)));
    }

private:
    QIcon icon;
    QImage poster;
};

// Slim scroll bars in the glass look instead of the platform's wide ones.
QString thinScrollBars() {
    return QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
        "QScrollBar:horizontal { height: 8px; background: transparent; margin: 2px; }"
        "QScrollBar::handle { background: rgba(255, 255, 255, 60); border-radius: 2px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

QLabel* factLine(const QString& text, int size, const QColor& colour) {
    QLabel* line = label(text, size, colour);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    return line;
}

}  // namespace

PreviewKind previewKind(const QUrl& url, const std::optional<FileFacts>& facts) {
    // Without facts, or for anything but a regular file, the answer is `other` before the name is
    // looked at, so a folder called "a.png" is not taken for an image.
    if (!facts || facts->directory || !facts->regular) return PreviewKind::other;
    const QString name = displayText(nativeName(url));
    const QString mime = TypeInfo::mimeTypeName(name);
    // The first match wins. PDF comes before images because Qt can have an image plugin that reads
    // PDF too, and that would give one picture instead of pages.
    if (mime == QLatin1String("application/pdf")) return PreviewKind::pdf;
    // An image type Qt has no reader for falls through to the later tests and can end as `other`.
    if (TypeInfo::isImage(name) && imageReadable(mime)) return PreviewKind::image;
    if (VideoPreview::supports(url)) return PreviewKind::video;
    if (AudioPreview::supports(url)) return PreviewKind::audio;
    if (TypeInfo::isText(name)) return PreviewKind::text;
    return PreviewKind::other;
}

PreviewLoad loadPreview(const QByteArray& path, PreviewKind kind, QSize bound) {
    // The kind starts as `other` and is set only once there is something to show, so each early
    // return below makes the view fall back to the icon and facts.
    PreviewLoad result;
    // Only a regular file is read, so a pipe given a file's name cannot hold the reader.
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file) return result;
    switch (kind) {
    case PreviewKind::image: {
        QFile device;
        // The device borrows the descriptor: DontCloseHandle leaves closing it to `file`, which is
        // declared earlier and so outlives both the device and the reader.
        if (!device.open(file->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return result;
        QImageReader reader(&device);
        reader.setAutoTransform(true);
        // The size comes from the header, before any pixels are decoded. When the format cannot
        // tell it, the size is invalid and the image is decoded unscaled.
        const QSize stored = reader.size();
        // Scaling while decoding saves holding the full picture in memory. A strip of 8000 by 2
        // with a bound of 1024 scales to 1024 by 0, which expandedTo() raises to 1024 by 1.
        if (stored.isValid() && (stored.width() > bound.width() || stored.height() > bound.height()))
            reader.setScaledSize(stored.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        result.image = reader.read();
        if (!result.image.isNull()) result.kind = PreviewKind::image;
        return result;
    }
    case PreviewKind::pdf: {
        // Read whole here, so that drawing its pages never reads the file: the window would
        // wait for the file's volume then.
        if (file->status().st_size > previewPdfLimit) return result;
        // The file may have grown since its size was taken, so one byte over the limit is asked
        // for; getting it means the file is too large.
        const QByteArray contents = file->read(previewPdfLimit + 1);
        if (contents.size() > previewPdfLimit) return result;
        result.pdf = PdfPages::open(contents);
        if (result.pdf) result.kind = PreviewKind::pdf;
        return result;
    }
    case PreviewKind::text:
    case PreviewKind::other: {
        // For a text, the byte beyond the limit only tells whether more follows. For an unknown
        // type 4096 bytes are enough to judge by, so a large binary file costs one small read.
        const QByteArray sample = file->read(kind == PreviewKind::text ? previewTextLimit + 1 : 4096);
        // An empty file of unknown type shows its icon and facts, while an empty file named as
        // text goes on and shows as an empty text.
        if (sample.isEmpty() && kind == PreviewKind::other) return result;
        // A file named as text is shown as text unless it is plainly binary; a file of unknown
        // type only when its beginning reads as text.
        const QByteArray head = sample.left(8192);
        if (kind == PreviewKind::text ? head.contains('\0') : !looksLikeText(head)) return result;
        QByteArray bytes = sample;
        // The sample passed as text, so it is topped up to the same 262145 bytes a text file gets:
        // 4096 are there, and 258049 more are asked for.
        if (kind == PreviewKind::other) bytes += file->read(previewTextLimit + 1 - bytes.size());
        // A file of exactly 262144 bytes is not truncated; with one byte more it is cut back to
        // the limit and marked with an ellipsis.
        result.truncated = bytes.size() > previewTextLimit;
        bytes.truncate(previewTextLimit);
        result.text = QString::fromUtf8(bytes);
        if (result.truncated) result.text += QStringLiteral("\n\u2026");
        result.kind = PreviewKind::text;
        return result;
    }
    case PreviewKind::audio:
    case PreviewKind::video:
        result.kind = kind;
        return result;
    }
    return result;
}

PreviewRead readPreview(const QUrl& url, QSize bound) {
    PreviewRead read;
    read.facts = fm.facts(url);
    read.kind = previewKind(url, read.facts);
    // Nothing is read ahead for audio and video. A regular file of kind `other` does go through
    // loadPreview(), which may find text: `read.kind` then stays `other` while `read.load.kind`
    // becomes `text`.
    if (read.kind == PreviewKind::audio || read.kind == PreviewKind::video) read.load.kind = read.kind;
    else if (read.facts && read.facts->regular) read.load = loadPreview(nativePath(url), read.kind, bound);
    return read;
}

PreviewView::PreviewView(Style style, QWidget* parent) : QWidget(parent), style(style) {
    setAttribute(Qt::WA_StyledBackground, false);
    spinner = new BusyIndicator(BusyIndicator::Look::ring, this);
    spinner->setFixedSize(22, 22);
    spinner->hide();
}

// close() uses the spinner and the content, which are child widgets and still exist here:
// QWidget's destructor deletes them afterwards.
PreviewView::~PreviewView() { close(); }

void PreviewView::setPreviewItem(const std::optional<QUrl>& url) {
    // The old item must go first, because close() compares the playing video with `item` and then
    // resets it.
    close();
    item = url;
    if (!url) return;
    // Even the item's facts wait for its volume, which may not answer: all of it is looked at
    // in the background, and the item shows as loading until then.
    spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
    spinner->show();
    spinner->raise();
    spinner->startAnimation();
    // Each request has its own token. If A is asked for and then B before A's read ends, A's
    // result finds B's token in `request` and is dropped.
    const QUuid token = QUuid::createUuid();
    request = token;
    // Decoded for the largest the view is likely to grow to on this screen, never smaller
    // than a sharp picture of the pane needs.
    const qreal ratio = devicePixelRatioF();
    // In device pixels: a view 300 wide at ratio 2 needs 600 and gets 1024, one 900 wide gets
    // 1800.
    const QSize bound = QSize(std::max(1024, int(width() * ratio)), std::max(1024, int(height() * ratio)));
    QPointer<PreviewView> weak(this);
    // The job carries the weak pointer without using it, as widgets belong to the main thread.
    // Whether the view still exists and still wants this result is asked only there.
    Dispatch::onItemPool([weak, token, url = *url, bound] {
        PreviewRead read = readPreview(url, bound);
        Dispatch::onMain([weak, token, read = std::move(read)]() mutable {
            if (weak && weak->request == token) weak->present(std::move(read));
        });
    });
}

void PreviewView::present(PreviewRead read) {
    // The facts and the chosen kind are stored before the load is shown, because showFacts() and
    // showMedia() read them.
    facts = read.facts;
    chosen = read.kind;
    present(std::move(read.load));
}

void PreviewView::close() {
    // A null token matches no created one, so a read still under way can no longer present
    // anything.
    request = QUuid();
    // The inline video of this view plays on a surface inside it; it ends with the view.
    if (VideoPreview::shared().url() && item && *VideoPreview::shared().url() == *item) {
        // The same file may be playing in another view, so the video is stopped only when its
        // surface lies inside this view's content. That has to be asked before clearContent() lets
        // go of the content.
        const InlineVideoSurface* surface = VideoPreview::shared().currentSurface();
        if (surface && content && content->isAncestorOf(surface)) VideoPreview::shared().stop();
    }
    clearContent();
    item.reset();
    facts.reset();
    shown.reset();
    chosen = PreviewKind::other;
    spinner->stopAnimation();
    spinner->hide();
}

void PreviewView::clearContent() {
    if (content) {
        // Hidden at once but deleted from the event loop, since the call may come from an event
        // handler inside this very content. The pointer is cleared by hand because a QPointer
        // empties itself only on the actual deletion.
        content->hide();
        content->deleteLater();
    }
    content = nullptr;
    picture = QImage();
    pdf.reset();
    player = nullptr;
}

void PreviewView::present(PreviewLoad load) {
    spinner->stopAnimation();
    spinner->hide();
    clearContent();
    // Pictures, texts and PDFs leave the switch for the shared placing at the end. Media and facts
    // return early, because their methods place and show the content themselves.
    switch (load.kind) {
    case PreviewKind::image:
        picture = load.image;
        content = new ImageDisplay(picture, this);
        break;
    case PreviewKind::text: {
        auto* text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(style == Style::compact ? 12 : 13);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral(
            "QPlainTextEdit { color: rgba(240, 240, 240, 235); background: rgba(0, 0, 0, 70); border-radius: 8px;"
            " padding: 6px; selection-background-color: rgba(166, 161, 255, 110); }") + thinScrollBars());
        text->setPlainText(load.text);
        content = text;
        break;
    }
    case PreviewKind::pdf: {
        pdf = load.pdf;
        QAbstractScrollArea* pages = pdf->makeView(this);
        pages->setFrameShape(QFrame::NoFrame);
        pages->setStyleSheet(thinScrollBars());
        QPalette colours = pages->palette();
        // The background roles are made transparent so that the view behind shows around the
        // pages.
        colours.setColor(QPalette::Dark, QColor(0, 0, 0, 0));
        colours.setColor(QPalette::Window, QColor(0, 0, 0, 0));
        colours.setColor(QPalette::Base, QColor(0, 0, 0, 0));
        pages->setPalette(colours);
        pages->viewport()->setAutoFillBackground(false);
        content = pages;
        break;
    }
    case PreviewKind::audio:
    case PreviewKind::video:
        shown = load.kind;
        showMedia();
        // Sent last in every branch, when the accessors already answer for the new content.
        // Nothing is touched afterwards, so a slot may set another item.
        Q_EMIT previewShown();
        return;
    case PreviewKind::other:
        shown = PreviewKind::other;
        showFacts();
        Q_EMIT previewShown();
        return;
    }
    shown = load.kind;
    // The keyboard stays with the file list (or the panel, whose arrows step through items);
    // the wheel still scrolls.
    content->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own with its own focus policy, so it has to be told
    // separately.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(content.data())) area->viewport()->setFocusPolicy(Qt::NoFocus);
    content->setGeometry(rect());
    content->show();
    Q_EMIT previewShown();
}

void PreviewView::showFacts() {
    auto* column = new QWidget(this);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(6);
    // This stretch and the one at the end share the spare height, which centres the rows.
    rows->addStretch(1);
    const Entry entry = item ? Entry(*item, facts, displayText(nativeName(*item))) : Entry();
    const int side = style == Style::compact ? 96 : 128;
    auto* icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    // Given the ratio, the icon is rendered for the screen's own pixels: a side of 96 at ratio 2
    // gives 192 pixels.
    icon->setPixmap(iconForEntry(entry).pixmap(QSize(side, side), devicePixelRatioF()));
    rows->addWidget(icon);
    if (style == Style::normal && item) {
        rows->addSpacing(8);
        QLabel* name = factLine(displayText(nativeName(*item)), 15, ink);
        name->setFont(systemFont(15, QFont::Medium));
        rows->addWidget(name);
        QString kind = entry.kind;
        if (facts && !facts->directory) kind += QStringLiteral(" \u00B7 ") + formatByteCount(facts->size);
        rows->addWidget(factLine(kind, 12, muted));
        if (facts && facts->modified)
            rows->addWidget(factLine(QStringLiteral("Modified ") + Explorer::formatDate(*facts->modified), 12, muted));
    }
    rows->addStretch(1);
    content = column;
    content->setGeometry(rect());
    content->show();
}

void PreviewView::showMedia() {
    const QIcon icon = symbol(chosen == PreviewKind::video ? QStringLiteral("film") : QStringLiteral("music.note"),
                              QColor::fromRgbF(1, 1, 1, 0.67));
    auto* display = new MediaDisplay(icon, this);
    content = display;
    content->setGeometry(rect());
    // Nothing plays until the button is pressed.
    QPointer<MediaDisplay> weakDisplay(display);
    // The item is set here: present() runs only while the request's token is current, and close()
    // clears both together. The copy is for the callbacks, which may run after `item` has changed.
    const QUrl url = *item;
    player = makeInlinePlayButton(
        url, display, [url] { return QList<QUrl>{url}; },
        [weakDisplay]() -> std::optional<QRect> {
            if (!weakDisplay) return std::nullopt;
            return weakDisplay->pictureRect();
        });
    if (chosen == PreviewKind::video) {
        // The thumbnail service's picture stands in for the video until it plays.
        const Entry entry(url, facts, displayText(nativeName(url)));
        // The picture may arrive late. Each medium gets its own display, so a late poster finds
        // its display gone and cannot land on the next item.
        MediaThumbnails::shared().request(entry, [weakDisplay](const std::optional<QImage>& picture) {
            if (weakDisplay && picture) weakDisplay->setPoster(*picture);
        });
    }
    player->setFocusPolicy(Qt::NoFocus);
    player->setSymbolSize(36);
    player->setFixedSize(44, 44);
    // The audio player refreshes its buttons itself; the video's state is posted.
    QPointer<AudioPlayButton> weakPlayer(player.data());
    Notifications::center().observeFrom(VideoPreview::changed, &VideoPreview::shared(), display, [weakPlayer](const QVariantMap&) {
        if (weakPlayer) weakPlayer->update();
    });
    placeMedia();
    content->show();
}

void PreviewView::placeMedia() {
    // The cast is unchecked: call this only while the content is a MediaDisplay, as showMedia()
    // and the test of `shown` in resizeEvent() ensure. Null content stays null and is caught
    // below.
    auto* display = static_cast<MediaDisplay*>(content.data());
    if (!display || !player) return;
    const QRect picture = display->pictureRect();
    // In a display of 400 by 300 the picture's last row is 229, so the button goes to (178, 241)
    // and ends well inside the height.
    player->move((display->width() - player->width()) / 2, picture.bottom() + 12);
    if (item) VideoPreview::shared().layout(*item, display, picture);
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
    if (!content) return;
    content->setGeometry(rect());
    // The picture's area follows the display's size, so the button and a playing video must be
    // placed again after the content is resized.
    if (shown == PreviewKind::audio || shown == PreviewKind::video) placeMedia();
}

QString PreviewView::shownText() const {
    // For a truncated file this includes the line with the ellipsis that loadPreview() added.
    if (auto* text = qobject_cast<QPlainTextEdit*>(content.data())) return text->toPlainText();
    return {};
}

// The size as decoded, which is smaller than the file's own when the bound made loadPreview()
// scale it.
QSize PreviewView::shownImageSize() const { return picture.size(); }

int PreviewView::shownPageCount() const { return pdf ? pdf->pageCount() : 0; }

AudioPlayButton* PreviewView::playButton() const { return player.data(); }
