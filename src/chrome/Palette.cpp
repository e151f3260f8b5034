#include "chrome/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include "chrome/PaintedIcon.h"

const QColor ink = QColor::fromRgbF(0.94f, 0.94f, 0.94f);
const QColor muted = QColor::fromRgbF(0.74f, 0.74f, 0.74f);
const QColor accent = QColor::fromRgbF(0.65f, 0.63f, 1.0f);
const QColor canvas = QColor::fromRgbF(0.085f, 0.09f, 0.12f);
const QColor chrome = QColor::fromRgbF(0.15f, 0.105f, 0.13f);

namespace {

void fillRounded(QPainter& painter, const QRectF& rect, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(rect, 1, 1);
    painter.fillPath(path, colour);
}

}  // namespace

QIcon folderGlyph(const QColor& back, const QColor& front, const QColor& strip) {
    // The glyph's design has its origin at the bottom left; these rectangles are the same
    // shapes measured from the top of the 18-pixel-high box.
    return paintedIcon(QSizeF(20, 18), [back, front, strip](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        fillRounded(painter, QRectF(1, 4, 18, 11), back);   // the back
        fillRounded(painter, QRectF(1, 2, 8, 5), back);     // its tab, top left
        fillRounded(painter, QRectF(1, 5, 18, 11), front);  // the front, a pixel lower
        painter.fillRect(QRectF(2, 5, 16, 2), strip);       // light along the front's top
    });
}

const QIcon& folderIcon() {
    static const QIcon icon = folderGlyph(QColor::fromRgbF(0.89f, 0.64f, 0.18f),
                                          QColor::fromRgbF(1.0f, 0.84f, 0.35f),
                                          QColor::fromRgbF(1.0f, 0.9f, 0.54f));
    return icon;
}
