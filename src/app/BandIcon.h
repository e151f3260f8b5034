#pragma once

#include <QPixmap>

// The program's icon at the head of the menu band, 16 pixels square. Reading its SVG loads Qt's
// SVG library and parses the document, which the first window would wait for on the main
// thread: the start draws it on the pool while the window is being built.
namespace BandIcon {

// Starts drawing the icon for a screen of this pixel ratio on the pool.
void prepare(qreal devicePixelRatio);

// The icon for this pixel ratio: the one drawn on the pool when it was drawn for this ratio
// (waiting for it if it is being drawn), else drawn here, as the application icon draws itself.
QPixmap pixmap(qreal devicePixelRatio);

}  // namespace BandIcon
