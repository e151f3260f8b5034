#pragma once

#include <QPointF>
#include <QPointer>
#include <QScrollArea>

#include <chrono>
#include <optional>

#include <QTimer>

class QWheelEvent;

// One tick of a glide: from where the view stands towards where it should end.
struct GlideStep {
    QPointF next;
    bool finished = false;
};
// 12 % of the remaining distance per tick, so the motion slows down geometrically; once both
// components are within 0.4 pixels of the destination the view lands on it exactly.
GlideStep glideStep(QPointF current, QPointF destination);

// The wheel lines of a notched wheel's event on both axes: the desktop's setting says how many
// lines one notch is (QApplication::wheelScrollLines(), 3 unless the user chose otherwise).
QPointF wheelLines(const QWheelEvent* event);

// A scroll area whose notched mouse wheel glides: each notch moves the destination 18 pixels
// per wheel line and a timer eases the visible area towards it. Wheels with pixel deltas
// (trackpads) and the reduce-motion setting scroll the ordinary way, and a click stops a glide
// where it stands.
//
// The glide keeps its position as a fraction of a pixel: scroll bars hold whole pixels, and 12 %
// of the last few pixels would round to nothing and never arrive.
class SmoothExplorerScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit SmoothExplorerScrollView(QWidget* parent = nullptr);
    ~SmoothExplorerScrollView() override;

    // Adds (dx, dy) to the pending destination (positive: right and down in the document) and
    // starts the glide when none runs. The destination is kept inside the document.
    void smoothScroll(qreal dx, qreal dy);
    // Ends a glide where it stands.
    void stopSmoothing();

    bool isGliding() const { return scrollTimer != nullptr; }
    std::optional<QPointF> glideDestination() const { return destination; }
    // Where the visible area starts in the document; fractional while a glide runs.
    QPointF contentOffset() const;
    // Moves the visible area at once, within the document.
    void scrollContentTo(QPointF origin);

    // One step of the running glide; the timer calls it. Tests call it themselves after
    // setting a tick interval long enough that the timer never fires.
    void glideTick();
    void setTickInterval(std::chrono::milliseconds interval) { tickInterval = interval; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointF constrained(QPointF origin) const;

    QPointer<QTimer> scrollTimer;
    // Watches the application's presses while a glide runs.
    QPointer<QObject> pressWatcher;
    std::optional<QPointF> destination;
    // The glide's own position and the whole pixels it last put on the scroll bars; when the
    // bars show something else, someone else moved them and the glide goes on from there.
    QPointF glidePosition;
    QPoint glideShown;
    std::chrono::milliseconds tickInterval{8};
};

// The tab strip's scroll view: wheels and trackpads scroll it sideways only, and it never
// passes a wheel event on.
class TabScrollView : public SmoothExplorerScrollView {
    Q_OBJECT
public:
    explicit TabScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// Strips a scroll area of its scroll bars and frame.
void hideScrollIndicators(QAbstractScrollArea* view);
