/*
 * Reduces a view mode, a viewport size and a tile count to a few grid numbers, then answers
 * questions of place from those numbers alone. compute comes first; itemFrame turns an index into
 * a rectangle, while itemAt and itemsMeeting go the other way, dividing by the tile pitch to get
 * candidates and checking them against itemFrame. The three therefore have to agree on inset, gap
 * and fill order, which is by columns in mode 5 and by rows otherwise. The icon and rename
 * rectangles are derived from a tile frame, and originRevealing works out a scroll position.
 */
#include "views/IconLayout.h"

#include <algorithm>
#include <cmath>

namespace {

bool flexibleMode(int mode) { return mode >= 1 && mode <= 3; }

// The preferred tile of a mode, before the columns stretch or shrink it.
QSizeF preferredTile(int mode, double extraLargeSize, double available) {
    switch (mode) {
    // Capped at the available width, so a large icon size in a narrow window still yields one
    // column that fits.
    case 1: return {std::min(available, extraLargeSize + 24), extraLargeSize + 56};
    case 2: return {120, 118};
    case 3: return {102, 102};
    case 4: return {218, 44};
    case 5: return {238, 28};
    case 7: return {278, 82};
    default: return {available, 76};
    }
}

// One axis of a minimal reveal: the new start of a visible span of `length` at `start`.
double revealSpan(double start, double length, double targetStart, double targetLength, double documentLength) {
    const double end = start + length;
    const double targetEnd = targetStart + targetLength;
    // With 200 visible from 100, a target from 280 to 360 ends past 300, so the last branch moves
    // the start to 160.
    if (targetLength >= length) {
        // Too long to show whole: leave a view that lies within it, else show its start.
        if (!(start >= targetStart && end <= targetEnd)) start = targetStart;
    } else if (targetStart < start) {
        start = targetStart;
    } else if (targetEnd > end) {
        start = targetEnd - length;
    }
    // The inner max keeps the bounds of the clamp in order when the document is shorter than the
    // view; the start is then 0.
    return std::clamp(start, 0.0, std::max(0.0, documentLength - length));
}

}  // namespace

GridColumns explorerGridColumns(double available, double preferredWidth, double gap, bool flexibleIcons) {
    const double minimum = preferredWidth * (flexibleIcons ? 0.9 : 1.0);
    GridColumns result;
    // n columns need n widths but only n - 1 gaps, so one gap is added to the space before
    // dividing. For 460 available and 120 preferred, flexible icons need 108: 464 / 112 gives 4
    // columns of 112, where a fixed width would give 3.
    const double fitting = (available + gap) / (minimum + gap);
    // A column count beyond int's range would only come from a nonsensical width.
    result.count = std::max(1, fitting >= 1e9 ? 1000000000 : int(fitting));
    result.width = std::max(1.0, (available - (result.count - 1) * gap) / result.count);
    return result;
}

// compute does not apply this mapping itself: given 6, it would lay out full-width rows 76 high
// instead of Medium icons.
int iconCanvasMode(int mode) {
    switch (mode) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: return mode;
    default: return 3;
    }
}

IconLayout IconLayout::compute(int mode, double extraLargeSize, QSizeF viewport, int count) {
    IconLayout layout;
    layout.mode = mode;
    layout.extraLargeSize = extraLargeSize;
    count = std::max(0, count);
    const double available = std::max(1.0, viewport.width() - 2 * inset);
    const QSizeF preferred = preferredTile(mode, extraLargeSize, available);

    if (mode == 5) {
        layout.cellSize = preferred;
        // Here the height fixes the rows and the count fixes the columns, and tiles keep their
        // preferred width. A viewport 340 high leaves 320, so 324 / 32 gives 10 rows; 25 tiles
        // then take 3 columns and a document 742 wide.
        const double columnHeight = std::max(1.0, viewport.height() - 2 * inset);
        layout.rowsPerColumn = std::max(1, int((columnHeight + gap) / (preferred.height() + gap)));
        layout.columns = std::max(1, (count + layout.rowsPerColumn - 1) / layout.rowsPerColumn);
        layout.documentSize = {std::max(viewport.width(), 2 * inset + layout.columns * (preferred.width() + gap) - gap),
                               std::max(1.0, viewport.height())};
        return layout;
    }

    const GridColumns fitted = explorerGridColumns(available, preferred.width(), gap, flexibleMode(mode));
    layout.columns = mode == 8 ? 1 : fitted.count;
    const double width = mode == 8 ? available : fitted.width;
    double height = preferred.height();
    // The height follows the fitted width, by the same formula as iconSide, so the 56 beyond the
    // icon stays constant. With a size of 160 and a width of 166, the icon is 150 and the tile 206
    // high.
    if (mode == 1) height = std::min(extraLargeSize, std::max(32.0, width - 16)) + 56;
    layout.cellSize = {width, height};
    // Rounded up so that a partly filled last row counts: 10 tiles in 4 columns make 3 rows.
    layout.rowsPerColumn = std::max(1, (count + layout.columns - 1) / layout.columns);
    layout.documentSize = {std::max(1.0, viewport.width()),
                           std::max(viewport.height(), 2 * inset + layout.rowsPerColumn * (height + gap) - gap)};
    return layout;
}

// The index is not checked here. With 3 per run, index 7 is column 1, row 2 in a grid, but column
// 2, row 1 in List mode.
QRectF IconLayout::itemFrame(int index) const {
    const int column = listMode() ? index / rowsPerColumn : index % columns;
    const int row = listMode() ? index % rowsPerColumn : index / columns;
    return {inset + column * (cellSize.width() + gap), inset + row * (cellSize.height() + gap), cellSize.width(),
            cellSize.height()};
}

std::optional<int> IconLayout::itemAt(QPointF point, int count) const {
    if (point.x() < inset || point.y() < inset) return std::nullopt;
    const double column = std::floor((point.x() - inset) / (cellSize.width() + gap));
    const double row = std::floor((point.y() - inset) / (cellSize.height() + gap));
    // A column past the last would otherwise be numbered as a tile of the next row: with 3
    // columns, column 3 of row 0 gives index 3.
    if (column >= columns || (listMode() && row >= rowsPerColumn)) return std::nullopt;
    // Far below the last row the row number may leave int's range; no tile lies there.
    if (row >= double(count)) return std::nullopt;
    const qint64 index = listMode() ? qint64(column) * rowsPerColumn + qint64(row) : qint64(row) * columns + qint64(column);
    if (index < 0 || index >= count) return std::nullopt;
    // The division counts the gap as part of the slot before it, so the frame itself decides.
    if (!itemFrame(int(index)).contains(point)) return std::nullopt;
    return int(index);
}

std::vector<int> IconLayout::itemsMeeting(const QRectF& rect, int count) const {
    std::vector<int> found;
    // A negative width or height also counts as empty, so a band dragged backwards must be
    // normalised first.
    if (count <= 0 || rect.isEmpty()) return found;
    const int lastRow = listMode() ? rowsPerColumn - 1 : std::max(0, (count - 1) / columns);
    const int lastColumn = listMode() ? std::max(0, (count - 1) / rowsPerColumn) : columns - 1;
    const auto span = [](double from, double to, double step, int last) {
        const double first = std::floor((from - inset) / step);
        const double final = std::floor((to - inset) / step);
        // Clamped before the conversion, so far-off edges stay within int. A rectangle wholly
        // outside still yields candidates at the border, which the intersection test below drops.
        return std::pair<int, int>(int(std::clamp(first, 0.0, double(last))), int(std::clamp(final, 0.0, double(last))));
    };
    const auto [firstColumn, endColumn] = span(rect.left(), rect.right(), cellSize.width() + gap, lastColumn);
    const auto [firstRow, endRow] = span(rect.top(), rect.bottom(), cellSize.height() + gap, lastRow);
    const auto consider = [&](int index) {
        if (index < count && itemFrame(index).intersects(rect)) found.push_back(index);
    };
    // The outer loop runs over the axis where the index jumps by a whole run; swapping the loops
    // would lose the ascending order.
    if (listMode()) {
        for (int column = firstColumn; column <= endColumn; ++column)
            for (int row = firstRow; row <= endRow; ++row) consider(column * rowsPerColumn + row);
    } else {
        for (int row = firstRow; row <= endRow; ++row)
            for (int column = firstColumn; column <= endColumn; ++column) consider(row * columns + column);
    }
    return found;
}

double IconLayout::iconSide() const {
    switch (mode) {
    case 1: return std::min(extraLargeSize, std::max(32.0, cellSize.width() - 16));
    case 2: return 64;
    case 4: return 32;
    case 5: return 20;
    case 8: return 40;
    default: return 48;
    }
}

QRectF IconLayout::iconRect(const QRectF& frame) const {
    const double side = iconSide();
    if (mode <= 3) return {frame.center().x() - side / 2, frame.top() + 8, side, side};
    return {frame.left() + 8, frame.center().y() - side / 2, side, side};
}

QRectF IconLayout::renameRect(const QRectF& frame) const {
    const double side = iconSide();
    if (mode <= 3) return {frame.left() + 4, frame.top() + 8 + side + 6, frame.width() - 8, 24};
    const double x = frame.left() + 8 + side + 9;
    // The minimum of 30 keeps the editor usable in a very narrow tile, even if it then reaches
    // past the right edge. A List tile 238 wide gives 195.
    const double width = std::max(30.0, frame.right() - x - 6);
    if (mode == 7 || mode == 8) return {x, frame.top() + 8, width, 24};
    return {x, frame.center().y() - 12, width, 24};
}

QPointF originRevealing(const QRectF& visible, const QRectF& target, QSizeF document) {
    return {revealSpan(visible.left(), visible.width(), target.left(), target.width(), document.width()),
            revealSpan(visible.top(), visible.height(), target.top(), target.height(), document.height())};
}
