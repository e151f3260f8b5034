#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// The arithmetic of the icon canvas: how many tiles fit, where a tile lies, which tile lies under
// a point and which tiles meet a rectangle. Nothing here keeps a frame per tile: a layout is a
// handful of numbers, and every tile's place is worked out from its index on demand, so a folder
// of a hundred thousand items lays out as fast as one of ten.

// How many columns of at least the preferred width (90 % of it when the icons may shrink) fit the
// available width, and the width each gets so that together they fill it exactly.
struct GridColumns {
    int count = 1;
    double width = 1;
};
GridColumns explorerGridColumns(double available, double preferredWidth, double gap, bool flexibleIcons);

// The mode the canvas draws for a requested view mode: 1 to 5, 7 and 8 as they are, anything
// else (the details mode 6 included) as Medium icons.
int iconCanvasMode(int mode);

struct IconLayout {
    static constexpr double inset = 10;  // margin around the tiles
    static constexpr double gap = 4;     // space between neighbouring tiles

    int mode = 3;
    double extraLargeSize = 160;
    QSizeF cellSize{100, 100};
    // Grid modes: tiles per row and number of rows. List mode: number of columns and tiles per
    // column. Never below 1, so no index arithmetic divides by zero.
    int columns = 1;
    int rowsPerColumn = 1;
    QSizeF documentSize{1, 1};

    // The layout of `count` tiles in a visible area of `viewport` (List mode runs column by
    // column and scrolls sideways; every other mode is a grid that scrolls down).
    static IconLayout compute(int mode, double extraLargeSize, QSizeF viewport, int count);

    QRectF itemFrame(int index) const;
    // The tile under a point, or none for the margins, the gaps and the empty slots after the
    // last of `count` tiles.
    std::optional<int> itemAt(QPointF point, int count) const;
    // The tiles whose frames meet `rect` (a positive overlap), in index order.
    std::vector<int> itemsMeeting(const QRectF& rect, int count) const;

    // The edge of the square the icon is drawn in, and where the square lies in a tile.
    double iconSide() const;
    QRectF iconRect(const QRectF& frame) const;
    // Where the inline rename editor (24 high) goes over a tile's name.
    QRectF renameRect(const QRectF& frame) const;

    bool listMode() const { return mode == 5; }
};

// The origin of a visible area of `visible` moved as little as possible so that it shows
// `target` (a rectangle larger than the area shows its leading edges), kept inside a document of
// `document` size.
QPointF originRevealing(const QRectF& visible, const QRectF& target, QSizeF document);
