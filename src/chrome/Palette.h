#pragma once

#include <QColor>
#include <QIcon>

// The process-wide palette. Every window and view draws with these few colours, so the
// whole program reads as one dark surface; they never change while the program runs.
extern const QColor ink;     // primary text and symbol tint
extern const QColor muted;   // secondary text, headings, outlines
extern const QColor accent;  // the program's highlight hue
extern const QColor canvas;  // background
extern const QColor chrome;  // warm dark tone of the window chrome

// The default folder glyph, 20 by 18 logical pixels. It is drawn by code each time it is
// rendered, so it stays sharp at every device pixel ratio. The icon is made on first use
// (a QApplication must exist) and shared afterwards.
const QIcon& folderIcon();

// The folder glyph drawn in three given colours: the back and its tab, the front, and the
// light strip along the top of the front. `folderIcon()` is this glyph in the default
// yellows; coloured folders use other shades of their own colour.
QIcon folderGlyph(const QColor& back, const QColor& front, const QColor& strip);
