#pragma once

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
