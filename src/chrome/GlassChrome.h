#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QWidget>

// Corner radii shared by the whole program, in logical pixels.
namespace ExplorerCorners {
inline constexpr qreal window = 16;   // the glass shell and its rim
inline constexpr qreal surface = 10;  // tabs, navigation-pane rows, the properties window
inline constexpr qreal item = 6;      // flat buttons, table rows, focus outlines, tiles
}  // namespace ExplorerCorners

// The desktop's "reduce transparency" accessibility setting. Off unless someone reports
// otherwise; whoever reads the desktop's setting calls setReduceTransparency() whenever it
// changes, and every glass view follows at once.
bool reduceTransparency();
void setReduceTransparency(bool on);

class ReduceTransparencyNotifier : public QObject {
    Q_OBJECT
public:
    static ReduceTransparencyNotifier* instance();
Q_SIGNALS:
    void changed(bool on);
};

// The dark look every window wears whatever the desktop's theme: a palette of the
// program's colours on dark surfaces.
QPalette darkPalette();

// The backdrop of every window: the dark tinted glass with rounded corners (16), its
// ambient light as the bottom-most child, and content as further children above it. There
// is no system blur on this platform, so the glass is its tinted colour alone. With reduced
// transparency the backdrop is an opaque dark grey.
class AmbientGlassLight;
class ExplorerGlassShell : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerGlassShell(QWidget* parent = nullptr);

    AmbientGlassLight* light() const { return ambientLight; }
    // The colour the backdrop is filled with under the current setting.
    QColor backdropColor() const { return backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateContrast();

    AmbientGlassLight* ambientLight = nullptr;
    QColor backdrop;
};

// The soft light of the shell: a dark fill, a faint blue-grey glow from the top edge a
// third of the way across, and a hairline rim. Clicks pass through it.
class AmbientGlassLight : public QWidget {
    Q_OBJECT
public:
    explicit AmbientGlassLight(QWidget* parent = nullptr);
    // The radius of the glow for a light of the given width.
    static qreal glowRadius(qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLight(QPainter& painter, bool reduced) const;

    // The light as last drawn, for its size, scale and contrast. Every change of the rows
    // repaints the light beneath them, and the raster engine spreads a gradient's fill over
    // the shared thread pool and waits for it: on a busy machine, that wait stalled the window.
    QImage drawn;
    bool drawnReduced = false;
};

// A faint sheen over a glass field, strongest at the top. Clicks pass through it.
class GlassSheen : public QWidget {
    Q_OBJECT
public:
    explicit GlassSheen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Adds a GlassSheen covering the whole of `view`, behind its other children, following its
// size. Returns the sheen.
GlassSheen* addGlassSheen(QWidget* view);

// Styles `view` (a text field, or a box holding one) as a glass field: rounded 10-pixel
// corners, a faint light fill, a hairline border and a sheen.
void styleGlassField(QWidget* view);

// The darker glass behind the file list: a fixed tint whatever the transparency setting.
class FileGlassSurface : public QWidget {
    Q_OBJECT
public:
    explicit FileGlassSurface(QWidget* parent = nullptr);
    static QColor tintColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Height of the band along the top of a styled window where its title bar would be.
inline constexpr int auxiliaryTitleBandHeight = 28;

// The buttons at the right end of a styled window's title band.
enum class TitleBandButtons {
    close,
    minimizeAndClose,  // for windows that may be minimized
};

// Gives a top-level window the program's glass: no system frame, a translucent
// background, the dark palette, and an ExplorerGlassShell as the window's whole content
// with the window's previous content (its layout's widgets, or its central widget for a
// QMainWindow) 28 pixels below the top. The band above the content shows the window title,
// moves the window when dragged and holds a close button (and a minimize button before it when
// asked). Call it once, after the content is in place and before the window is shown. A window
// without content gets only the frame, background and palette.
void styleExplorerAuxiliaryWindow(QWidget* window, TitleBandButtons buttons = TitleBandButtons::close);

// A window without a system frame has no edges to drag: this grip in its bottom-right corner,
// over the content and following the window's size, resizes it. Returns the grip.
QWidget* addCornerSizeGrip(QWidget* window);

// The frame, background and palette part of the above, for windows that build their own
// shell (the main window), with the band along the edges that resizes a window without a frame
// (fixed-size windows keep their size).
void makeGlassWindow(QWidget* window);

// Centres a window that is on screen on the screen of `reference`, else on the main screen,
// inside the screen's available area: on a screen smaller than the window its size and its
// minimum size shrink to that area, so its title band and close button stay in reach. Done
// after its first showing: a frameless window placed before it is shown may be drawn elsewhere
// on a desktop without a compositor.
void centreOnScreen(QWidget* window, const QWidget* reference);
