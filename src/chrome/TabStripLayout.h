#pragma once

#include <QList>

#include <optional>
#include <utility>

// The geometry of a window's tab strip, without widgets: the tabs share the strip's width
// equally between a minimum and a maximum width, and when even the minimum does not fit the
// strip scrolls behind two scroll buttons.
struct TabStripMetrics {
    double available = 0;      // width for the tabs and, when they overflow, the scroll buttons
    bool overflows = false;    // the scroll buttons show and the tabs scroll
    double viewport = 0;       // the visible width of the strip
    double tabWidth = 0;       // the width of each tab
    double documentWidth = 0;  // all tabs side by side
};

// Everything of the title area but the tabs takes 186 pixels; the scroll buttons 52.
TabStripMetrics tabStripMetrics(int contentWidth, int tabCount, double gap, double minimumWidth, double maximumWidth);

// The left and right edges of the tab at `position`, in whole pixels. Edges are rounded where
// they fall, not widths, so the tabs add up to the document width without gaps or overlaps.
struct TabEdges {
    int left = 0;
    int right = 0;
};
TabEdges tabEdges(int position, double tabWidth, double gap);

// The scroll offset that shows [left, right] in a viewport `viewport` wide now scrolled to
// `offset`: unchanged when the tab is already fully visible, else the nearest offset that
// shows it, never past either end of the document.
double revealOffset(double offset, double viewport, double left, double right, double documentWidth);

// The offset one page further in `direction` (-1 towards the first tab, +1 towards the last).
double pageOffset(double offset, double viewport, double documentWidth, double minimumWidth, double direction);

// ---- Dropping a dragged tab on a strip

// Where a tab dropped at `x` goes: before the first tab whose middle lies right of `x`, else at
// the end. A tab without a view (none) counts as lying infinitely far right.
int tabInsertionIndex(const QList<std::optional<double>>& middles, double x);

// A tab dragged within 24 pixels of either end of a strip `viewport` wide scrolls it 12 pixels
// towards that end (`x` in the viewport's coordinates; beyond an end counts as near it): the new
// offset, kept between the document's ends, or none when `x` is not near an end.
std::optional<double> tabDropScrollOffset(double x, double viewport, double offset, double documentWidth);

// Where a tab moved from `from` to insertion index `index` lands among the `count` tabs once it
// has left its place (an index right of its own place counts the tab itself).
int tabMoveDestination(int from, int index, int count);

// The x of the insertion marker for insertion index `index` among tabs with these left and right
// edges: the left edge of the tab at the index, else the right edge of the last tab, else 0.
double tabInsertionMarkerX(const QList<std::pair<double, double>>& edges, int index);
