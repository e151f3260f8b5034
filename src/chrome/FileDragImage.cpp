/*
 * Draws the picture that follows the pointer while files are dragged, and assembles the drag that
 * carries it. fileRowsDrag() turns rows into one model index each, takes the data, icons and first
 * name from the model, and hands these to fileDragImage(). That function measures everything in
 * logical pixels first, then paints plate, icons, name and count badge in that order, so later
 * parts lie on top.
 */
#include "chrome/FileDragImage.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"
#include "explorer/CountText.h"

namespace {

constexpr int iconSide = 32;
constexpr int stackStep = 4;  // each icon behind the front one lies this much up and to the right
constexpr int stackedAtMost = 3;
constexpr int padding = 6;
constexpr int nameGap = 8;
constexpr int widestName = 220;

}  // namespace

FileDragImage fileDragImage(const QList<QIcon>& icons, const QString& name, int count, qreal devicePixelRatio) {
    // At least one place is kept even without icons, so the measures below hold. Three icons span
    // 32 + 4 * 2 = 40 pixels.
    const int stacked = std::clamp(int(icons.size()), 1, stackedAtMost);
    const int stackExtent = iconSide + stackStep * (stacked - 1);
    const QFont nameFont = systemFont(12);
    const QFontMetrics nameMetrics(nameFont);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideMiddle, widestName);
    // Zero marks a missing name and drops the gap before it as well.
    const int nameWidth = shownName.isEmpty() ? 0 : nameMetrics.horizontalAdvance(shownName);

    QFont badgeFont = systemFont(11, QFont::DemiBold);
    const QString badgeText = countNumber(count);
    // The minimum equals the badge height of 18, so a short number gets a circle and a longer one
    // a pill.
    const int badgeSide = std::max(18, QFontMetrics(badgeFont).horizontalAdvance(badgeText) + 10);
    // The badge sits on the top-right corner of the stack and may stand out of it by half.
    const int badgeOverhang = count > 1 ? badgeSide / 2 : 0;

    // With three icons, a badge of 18 and a name of 100, the width is 6 + 40 + 9 + 8 + 100 + 6 =
    // 169 and the height 6 + 4 + 40 + 6 = 56.
    const int width = padding + stackExtent + badgeOverhang + (nameWidth ? nameGap + nameWidth : 0) + padding;
    const int height = padding + badgeOverhang / 2 + stackExtent + padding;
    // Rounded up so that a fractional scale cuts nothing off: 169 at 1.5 needs 254 device pixels.
    // Once the ratio is set, painting uses logical coordinates.
    QPixmap pixmap(QSize(int(std::ceil(width * devicePixelRatio)), int(std::ceil(height * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The half pixel inset keeps the one pixel outline wholly inside the pixmap.
    plate.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), ExplorerCorners::item, ExplorerCorners::item);
    painter.fillPath(plate, QColor::fromRgbF(0.11f, 0.11f, 0.14f, 0.88f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    painter.drawPath(plate);

    // Back to front, so the first item's icon covers the others.
    const int stackTop = padding + badgeOverhang / 2;
    for (int k = stacked - 1; k >= 0; --k) {
        // The front icon, k = 0, is lowest and furthest left. With three icons it is 8 below the
        // top of the stack, and the rearmost is 8 to its right at the top.
        const QRect frame(padding + stackStep * k, stackTop + stackStep * (stacked - 1 - k), iconSide, iconSide);
        const QIcon& icon = icons.isEmpty() ? QIcon() : icons[std::min<qsizetype>(k, icons.size() - 1)];
        if (!icon.isNull()) icon.paint(&painter, frame);
    }

    if (nameWidth) {
        painter.setFont(nameFont);
        painter.setPen(ink);
        const QRect nameArea(padding + stackExtent + badgeOverhang + nameGap, stackTop, nameWidth, stackExtent);
        painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName);
    }

    if (count > 1) {
        // Centred on the right edge of the stack: a badge of 18 beside three icons runs from x =
        // 37 to 55, around the edge at 46.
        const QRectF badge(padding + stackExtent - badgeSide / 2.0, stackTop - badgeOverhang / 2.0, badgeSide, 18);
        QPainterPath pill;
        pill.addRoundedRect(badge, 9, 9);
        painter.fillPath(pill, accent);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, badgeText);
    }
    painter.end();

    // The pointer holds the front icon near its top-left corner, as it held the row.
    const QPoint hotSpot(padding + 10, stackTop + stackStep * (stacked - 1) + 10);
    return {pixmap, hotSpot};
}

// Returns null when there are no rows or the model offers no data; otherwise the drag is ready but
// not started, and the caller has to run it. The first row supplies the name and the front icon.
QDrag* fileRowsDrag(QWidget* source, QAbstractItemModel* model, const QList<int>& rows, int nameColumn) {
    if (rows.isEmpty()) return nullptr;
    QModelIndexList names;
    for (const int row : rows) names.append(model->index(row, nameColumn));
    QMimeData* data = model->mimeData(names);
    // Checked before the drag is created, so giving up here leaves nothing behind.
    if (!data) return nullptr;
    QList<QIcon> icons;
    // Three is as many as the picture stacks; the badge still counts all rows.
    for (const QModelIndex& name : names.mid(0, 3)) icons.append(name.data(Qt::DecorationRole).value<QIcon>());
    const FileDragImage image =
        fileDragImage(icons, names.first().data(Qt::DisplayRole).toString(), int(names.size()), source->devicePixelRatioF());
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    drag->setPixmap(image.pixmap);
    drag->setHotSpot(image.hotSpot);
    return drag;
}
