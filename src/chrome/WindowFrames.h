#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <optional>

class QScreen;
class QWidget;

// Where main windows go on their screen: the snap layouts, a tab torn off under the pointer, a
// detached tab's window beside its source. The arithmetic is plain; every rectangle is a window's
// outer frame in the desktop's coordinates (y grows downwards), within the screen's visible
// frame, the screen without panels and docks.

// The frame of snap position `position` within the visible frame `visible`: 0 left half, 1 right
// half, 2 the whole visible frame, 4 to 7 the quarters top left, top right, bottom left, bottom
// right; 3 (restore, which is no layout) and any other number answer the visible frame. Halves
// round down: the left and bottom parts get the smaller half of an odd size.
QRect tarnSnapFrame(int position, const QRect& visible);

// Whether a frame fills the visible frame, each edge within less than 2 pixels.
bool fillsVisibleFrame(const QRect& frame, const QRect& visible);

// A window of `size` for a tab torn off at `release`: its top edge 20 pixels above the release
// point and centred on it, shrunk to the visible frame and pushed fully inside it.
QRect tornOffWindowFrame(QPoint release, QSize size, const QRect& visible);

// The window of a detached tab: the source's frame 28 pixels right and down, moved back inside
// the visible frame when there is one. A window larger than the visible frame keeps its size and
// sits at the frame's bottom-left corner.
QRect detachedWindowFrame(const QRect& source, const std::optional<QRect>& visible);

// The window's outer frame, and setting it: the client area is placed so that the frame lands
// where asked, whatever decorations the desktop adds.
QRect windowFrame(const QWidget* window);
QRect clientRectForFrame(const QWidget* window, const QRect& frame);
void applyWindowFrame(QWidget* window, const QRect& frame);

// The screen that holds most of a window's frame, none when the frame lies on no screen.
QScreen* screenHolding(const QRect& frame);

// The snap position that Control+Alt with an arrow key asks for (Shift and Meta not held): Left
// the left half, Right the right half, Up maximize, Down restore.
std::optional<int> snapPositionForKey(int key, Qt::KeyboardModifiers modifiers);
