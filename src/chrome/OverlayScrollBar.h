#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QScrollBar;
class QTimer;
class QVariantAnimation;

// A thin scroll bar laid over one edge of a scroll area's visible part, for areas whose own
// scroll bars are hidden. It follows the area's scroll bar of its orientation (which keeps the
// range and position) and shows only while there is something to scroll and either the area
// scrolls, the pointer comes near that edge, or the bar is being dragged; then it fades out.
// While shown it is usable by mouse: its knob drags, a press beside the knob pages, and a wheel
// over it scrolls the area. While hidden it takes no clicks from the area beneath.
class OverlayScrollBar : public QWidget {
    Q_OBJECT
public:
    OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation);

    Qt::Orientation orientation() const { return direction; }
    // The knob's rectangle in the bar's coordinates, none while there is nothing to scroll.
    std::optional<QRectF> knobRect() const;
    // Whether the pointer's distance to the bar's edge (in the area's coordinates) counts as near.
    bool isNear(QPoint areaPoint) const;

    // Keeps a faint knob shown while there is something to scroll, with no scrolling or pointer
    // to call it: for an area whose last rows can end at its edge, where nothing else tells the
    // user that more lies beyond.
    void setShownAtRest(bool shown);
    // How strongly the knob is drawn now, 0 (not at all) to 1, and what it fades to: nothing, or
    // the resting knob.
    qreal shownStrength() const { return isVisible() ? strength : 0; }
    qreal restingStrength() const;

    // How wide the bar's strip is (thin knob, wider while the pointer is on it), and how near the
    // pointer must come to the edge to call it.
    static constexpr int stripThickness = 12;
    static constexpr int nearDistance = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool scrollable() const;
    // Shows the bar at full strength; it fades once nothing keeps it (scrolling, pointer, drag).
    void reveal();
    void fadeSoon();
    void fadeOut();
    void settle();
    void place();
    int along(QPointF point) const;
    int trackLength() const;

    QPointer<QAbstractScrollArea> area;
    QPointer<QScrollBar> bar;
    Qt::Orientation direction;
    QTimer* fadeTimer;
    QVariantAnimation* fade;
    qreal strength = 0;
    bool atRest = false;
    bool pointerNear = false;
    bool hovering = false;
    // While the knob is held: where along the knob it was taken.
    std::optional<qreal> grabOffset;
};

// Lays an overlay scroll bar over the right and the bottom edge of `area`.
void addOverlayScrollBars(QAbstractScrollArea* area);
