// Drawing the icon canvas: tile backgrounds, the focus ring and drop highlight, each tile's icon
// and texts, and finding the icon of an entry.
#include <QFontMetricsF>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <functional>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"
#include "explorer/ByteCount.h"
#include "explorer/FileIcons.h"
#include "explorer/FileTable.h"
#include "media/MediaThumbnails.h"
#include "views/ExplorerIconView.h"
#include "views/ViewModes.h"
#include "settings/FolderColors.h"

namespace {

const QColor nameColour = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
const QColor detailColour = QColor::fromRgbF(0.67f, 0.67f, 0.67f);
constexpr qsizetype iconCacheLimit = 1024;

// The system font at a size in logical pixels, fractions included.
QFont tileFont(double pixels, const QPaintDevice* device) {
    QFont font = systemFont(int(pixels));
    if (pixels != std::floor(pixels)) font.setPointSizeF(pixels * 72.0 / device->logicalDpiY());
    return font;
}

QPainterPath roundedTile(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, ExplorerCorners::item, ExplorerCorners::item);
    return path;
}

// One text block from the top left of `rect`. A single line is shortened in its middle; a
// wrapped text breaks between words (anywhere in a long word) and its last visible line ends in
// an ellipsis when more text follows.
void drawText(QPainter& painter, QString text, const QRectF& rect, const QFont& font, const QColor& colour,
              bool centered, bool wrap) {
    // A name may hold line breaks; a tile shows them as spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font, painter.device());
    const Qt::Alignment alignment = (centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    const double lineHeight = metrics.lineSpacing();
    if (!wrap) {
        painter.drawText(QRectF(rect.topLeft(), QSizeF(rect.width(), std::max(rect.height(), lineHeight))),
                         alignment | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideMiddle, rect.width()));
        return;
    }
    QTextLayout lines(text, font, painter.device());
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.setTextOption(option);
    lines.beginLayout();
    double y = 0;
    while (y + lineHeight <= rect.height() + 0.5) {
        QTextLine line = lines.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        const int end = line.textStart() + line.textLength();
        const bool lastRoom = y + 2 * lineHeight > rect.height() + 0.5;
        QString shown = text.mid(line.textStart(), line.textLength());
        if (lastRoom && end < text.size())
            shown = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        painter.drawText(QRectF(rect.left(), rect.top() + y, rect.width(), lineHeight), alignment | Qt::TextSingleLine,
                         shown);
        y += lineHeight;
    }
    lines.endLayout();
}

// The picture keeps its proportions and fills the square (a small glyph is scaled up).
void drawFitted(QPainter& painter, const QIcon& icon, const QRectF& square) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int side = int(std::ceil(square.width()));
    const QPixmap picture = icon.pixmap(QSize(side, side), ratio);
    if (picture.isNull()) return;
    const QSizeF natural = picture.deviceIndependentSize();
    const double scale = std::min(square.width() / std::max(1.0, natural.width()),
                                  square.height() / std::max(1.0, natural.height()));
    const QSizeF drawn = natural * scale;
    const QRectF target(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

// The icon under `key`, made by `make` on a miss; the cache is emptied once it holds more than
// 1024. A kept icon also keeps the sizes the toolkit scales from it, so a repaint scales nothing.
QIcon rememberedIcon(QHash<QString, QIcon>& cache, const QString& key, const std::function<QIcon()>& make) {
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    if (cache.size() > iconCacheLimit) cache.clear();
    const QIcon made = make();
    cache.insert(key, made);
    return made;
}

// The picture is drawn at most at the largest icon size: kept at that size, a repaint never
// converts or scales the full picture again, and the largest icons are never drawn from a
// smaller copy.
QIcon thumbnailAtLargestSize(const QImage& picture, qreal ratio) {
    const int side = int(std::ceil(largestExtraLargeSize * ratio));
    QPixmap pixmap = QPixmap::fromImage(picture.width() > side || picture.height() > side
                                            ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                            : picture);
    pixmap.setDevicePixelRatio(ratio);
    return QIcon(pixmap);
}

}  // namespace

QString ExplorerIconCanvas::sizeText(const Entry& entry) {
    return entry.directory || entry.factsUnknown ? QString() : formatByteCount(entry.size);
}

QString ExplorerIconCanvas::dateText(const Entry& entry) const {
    if (!entry.modified) return {};
    // Without a configured language (the C locale) the short style would spell out seconds and
    // month names; the tiles then use the English short style.
    static const QLocale locale = QLocale::system().language() == QLocale::C
                                      ? QLocale(QLocale::English, QLocale::UnitedStates)
                                      : QLocale::system();
    return locale.toString(entry.modified->toLocalTime(), QLocale::ShortFormat);
}

QString ExplorerIconCanvas::contentDetails(const QString& size, const QString& date) {
    QStringList parts;
    if (!size.isEmpty()) parts.append(size);
    if (!date.isEmpty()) parts.append(QStringLiteral("Modified ") + date);
    return parts.join(QStringLiteral("  \u00B7  "));
}

std::optional<QIcon> ExplorerIconCanvas::thumbnailIcon(const Entry& entry) {
    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    if (!thumbnails.supports(entry)) return std::nullopt;
    const QString key = MediaThumbnails::key(entry);
    std::optional<QImage> picture;
    if (const auto kept = visibleThumbnails.constFind(key); kept != visibleThumbnails.constEnd()) {
        picture = *kept;
    } else if ((picture = thumbnails.cached(entry))) {
        visibleThumbnails.insert(key, *picture);
    } else if (!requestedThumbnails.contains(key)) {
        // Asked once per key while the list stays the same; the answer redraws the canvas.
        requestedThumbnails.insert(key);
        QPointer<ExplorerIconCanvas> weak(this);
        thumbnails.request(entry, [weak, key](const std::optional<QImage>& image) {
            if (!weak) return;
            if (image) {
                weak->visibleThumbnails.insert(key, *image);
                weak->requestedThumbnails.remove(key);
            }
            weak->update();
        });
    }
    if (!picture) return std::nullopt;
    return rememberedIcon(iconCache, QStringLiteral("thumbnail|") + key,
                          [&] { return thumbnailAtLargestSize(*picture, devicePixelRatioF()); });
}

QIcon ExplorerIconCanvas::icon(const Entry& entry) {
    const bool folder = entry.directory && !entry.package;
    if (!entry.url.isLocalFile()) {
        if (owner && owner->remoteThumbnail)
            if (const std::optional<QImage> thumbnail = owner->remoteThumbnail(entry); thumbnail && !thumbnail->isNull()) {
                // A coloured folder's picture is made afresh at every call: nothing to keep.
                if (entry.directory) return QIcon(QPixmap::fromImage(*thumbnail));
                // The browser hands out the same picture until it has a new one: kept by the
                // picture's own identity, it is converted and scaled once, not at every paint.
                return rememberedIcon(phoneThumbnailIcons, QString::number(thumbnail->cacheKey()),
                                      [&] { return thumbnailAtLargestSize(*thumbnail, devicePixelRatioF()); });
            }
        return folder ? FolderColors::shared().icon(entry.url) : iconForEntry(entry);
    }
    if (folder) return linkMarked(entry, FolderColors::shared().icon(entry.url));
    if (std::optional<QIcon> picture = thumbnailIcon(entry)) return linkMarked(entry, *picture);
    return rememberedIcon(iconCache, QString::fromLatin1(entry.url.toEncoded()), [&] { return iconForEntry(entry); });
}

void ExplorerIconCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool focused = window()->focusWidget() == this;
    const QRectF dirty = event->rect();
    for (const int index : layout.itemsMeeting(dirty, int(entries.size()))) {
        const QRectF frame = itemFrame(index);
        if (selection.count(index)) painter.fillPath(roundedTile(frame), QColor::fromRgbF(1, 1, 1, 0.23f));
        else if (hoveredIndex == index) painter.fillPath(roundedTile(frame), QColor(255, 255, 255, 15));
        if (focused && controlFocusMode && focusIndex == index) {
            QPen ring(QColor::fromRgbF(1, 1, 1, 0.5f), 1);
            ring.setDashPattern({2, 2});
            ring.setDashOffset(0);
            painter.strokePath(roundedTile(frame.adjusted(0.5, 0.5, -0.5, -0.5)), ring);
        }
        if (dropTarget == index) {
            const QPainterPath target = roundedTile(frame.adjusted(1, 1, -1, -1));
            QColor fill = accent;
            fill.setAlphaF(0.22f);
            painter.fillPath(target, fill);
            painter.strokePath(target, QPen(accent, 2));
        }
        drawEntry(painter, entries.at(index), frame);
    }
}

void ExplorerIconCanvas::drawEntry(QPainter& painter, const Entry& entry, const QRectF& frame) {
    const QRectF square = layout.iconRect(frame);
    drawFitted(painter, icon(entry), square);

    const QString name = entry.name();
    const QFont nameFont = tileFont(12, this);
    if (mode <= 3) {
        drawText(painter, name, QRectF(frame.left() + 6, square.bottom() + 6, std::max(1.0, frame.width() - 12), 34),
                 nameFont, nameColour, true, true);
        return;
    }
    const double textX = square.right() + 9;
    const double textWidth = std::max(1.0, frame.right() - textX - 8);
    if (mode == 4 || mode == 5) {
        drawText(painter, name, QRectF(textX, frame.center().y() - 8, textWidth, 18), nameFont, nameColour, false, false);
        return;
    }
    const QFont detailFont = tileFont(11, this);
    drawText(painter, name, QRectF(textX, frame.top() + 10, textWidth, 19), tileFont(12.5, this), nameColour, false,
             false);
    drawText(painter, entry.kind, QRectF(textX, frame.top() + 31, textWidth, 17), detailFont, detailColour, false,
             false);
    const QString size = sizeText(entry);
    const QString third = mode == 7 ? (size.isEmpty() ? dateText(entry) : size) : contentDetails(size, dateText(entry));
    drawText(painter, third, QRectF(textX, frame.top() + 50, textWidth, 17), detailFont, detailColour, false, false);
}
