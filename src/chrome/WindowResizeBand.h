#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <Qt>

#include <functional>

class QWidget;
class QWindow;

// A window without a system frame has no border for the window manager to offer: these are the
// edges it resizes from instead. Along each edge lies a band 6 pixels wide; near a corner (as far
// as the glass's rounded corner reaches) a press takes both edges.
inline constexpr int windowResizeBandWidth = 6;
inline constexpr int windowResizeCornerReach = 16;

// The edges a point (window coordinates) of a window of `size` resizes: none outside the bands
// and outside the window. An edge whose dimension cannot change is never offered.
Qt::Edges resizeEdgesAt(QPoint position, QSize size, bool widthChanges, bool heightChanges);

// The pointer shape over those edges.
Qt::CursorShape resizeCursorShape(Qt::Edges edges);

// The band of one top-level window: it watches the window's pointer events before any of its
// widgets sees them, shows the resize cursor over the band and hands a left press there to the
// window system's own resize, which every X11 window manager and Wayland compositor serve. The
// press then reaches no widget, so the band costs the widgets along the edges its 6 pixels and no
// more. Maximized, full-screen and fixed-size windows have no band.
class WindowResizeBand : public QObject {
    Q_OBJECT
public:
    // Gives `window` its band, once; the band lives as long as the window.
    static WindowResizeBand* install(QWidget* window);

    // The edges a press at `position` (window coordinates) resizes now.
    Qt::Edges edgesAt(QPoint position) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowResizeBand(QWidget* window);
    void watchWindowHandle();
    void showCursorFor(Qt::Edges edges);

    QWidget* window;
    QPointer<QWindow> watchedHandle;
    // The edges whose cursor shows over the widgets' own, none while theirs shows.
    Qt::Edges cursorEdges;
    // A press the band took: its release and double-click belong to the band too.
    bool pressTaken = false;
};

// Hands the window's resize from `edges` to the window system, which follows the pointer from
// there on; false when the window system cannot. Tests put a stand-in in its place (none: the
// window system again).
bool startWindowResize(QWindow* window, Qt::Edges edges);
void setWindowResizeForTesting(std::function<bool(QWindow*, Qt::Edges)> resizer);
