/*
 * Computes where the tabs of a strip lie, how far the strip scrolls and where a dropped tab goes,
 * as plain arithmetic that keeps no state. tabStripMetrics supplies the viewport, tab width and
 * document width that the edge and scroll functions work with. Every scroll offset returned lies
 * between 0 and the document width less the viewport.
 */
#include "chrome/TabStripLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double titleAreaOthers = 186;
constexpr double scrollButtonsWidth = 52;

double clampedOffset(double offset, double viewport, double documentWidth) {
    // The upper bound is itself at least 0, so a document narrower than its viewport always gives
    // 0.
    return std::min(std::max(0.0, documentWidth - viewport), std::max(0.0, offset));
}

}  // namespace

// With 686 pixels, 4 tabs, no gap and widths from 140 to 220, 500 are available but 560 needed:
// the viewport shrinks to 448 and each tab keeps 140.
TabStripMetrics tabStripMetrics(int contentWidth, int tabCount, double gap, double minimumWidth, double maximumWidth) {
    TabStripMetrics metrics;
    // Counting at least one tab keeps the division below off zero in an empty strip.
    const int n = std::max(1, tabCount);
    const double gaps = std::max(0, n - 1) * gap;
    metrics.available = std::max(120.0, std::floor(double(contentWidth)) - titleAreaOthers);
    metrics.overflows = metrics.available < n * minimumWidth + gaps;
    metrics.viewport = metrics.overflows ? metrics.available - scrollButtonsWidth : metrics.available;
    metrics.tabWidth = std::max(minimumWidth, std::min(maximumWidth, (metrics.viewport - gaps) / n));
    metrics.documentWidth = n * metrics.tabWidth + gaps;
    return metrics;
}

TabEdges tabEdges(int position, double tabWidth, double gap) {
    const double left = position * (tabWidth + gap);
    return {int(std::lround(left)), int(std::lround(left + tabWidth))};
}

double revealOffset(double offset, double viewport, double left, double right, double documentWidth) {
    double target = offset;
    if (offset > left) target = left;
    else if (right > offset + viewport) target = right - viewport;
    return clampedOffset(target, viewport, documentWidth);
}

double pageOffset(double offset, double viewport, double documentWidth, double minimumWidth, double direction) {
    const double page = std::max(minimumWidth, 0.65 * viewport);
    return clampedOffset(offset + direction * page, viewport, documentWidth);
}

int tabInsertionIndex(const QList<std::optional<double>>& middles, double x) {
    for (int index = 0; index < middles.size(); ++index)
        if (!middles[index] || x < *middles[index]) return index;
    return int(middles.size());
}

std::optional<double> tabDropScrollOffset(double x, double viewport, double offset, double documentWidth) {
    constexpr double zone = 24;
    constexpr double step = 12;
    double direction = 0;
    if (x < zone) direction = -1;
    else if (x > viewport - zone) direction = 1;
    else return std::nullopt;
    return std::clamp(offset + direction * step, 0.0, std::max(0.0, documentWidth - viewport));
}

int tabMoveDestination(int from, int index, int count) {
    // Tab 1 dropped at index 1 or 2 stays at 1; dropped at index 4 of 4 it lands at 3.
    const int destination = from < index ? index - 1 : index;
    return std::clamp(destination, 0, std::max(0, count - 1));
}

double tabInsertionMarkerX(const QList<std::pair<double, double>>& edges, int index) {
    if (index >= 0 && index < edges.size()) return edges[index].first;
    return edges.isEmpty() ? 0 : edges.last().second;
}
