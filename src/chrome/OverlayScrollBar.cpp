/*
 * Draws a knob over a scroll area's edge and drives the area's own scroll bar, which stays the
 * holder of range and position. Drags and presses change that bar, and its valueChanged signal
 * comes back to reveal(), which shows the overlay at full strength and asks for the linger timer.
 * When that runs out, fadeOut() takes the overlay to hidden or to its resting strength. The near,
 * hovering and grab states are shared by the event handlers: while one is set no fade starts, so a
 * handler that clears one calls fadeSoon().
 */
#include "chrome/OverlayScrollBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/ReduceMotion.h"

namespace {

constexpr int edgeInset = 2;       // between the knob and the area's edge, and at the track's ends
constexpr int thinKnob = 5;        // while the bar only shows where one is
constexpr int wideKnob = 8;        // while the pointer is on the bar or holds its knob
constexpr int shortestKnob = 28;
constexpr int lingerMs = 900;      // how long the bar stays after the last scroll
constexpr int fadeMs = 250;
constexpr qreal restingKnob = 0.45;  // of the full knob's strength, where it is shown at rest

}  // namespace

// The scroll bar and viewport are looked up once, here, so an area that gets its own viewport or
// scroll bars must have them before the overlay is made.
OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation)
    : QWidget(area), area(area),
      bar(orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar()),
      direction(orientation), fadeTimer(new QTimer(this)), fade(new QVariantAnimation(this)) {
    setObjectName(orientation == Qt::Vertical ? QStringLiteral("verticalOverlayScrollBar")
                                              : QStringLiteral("horizontalOverlayScrollBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setCursor(Qt::ArrowCursor);
    hide();

    fadeTimer->setSingleShot(true);
    fadeTimer->setInterval(lingerMs);
    connect(fadeTimer, &QTimer::timeout, this, &OverlayScrollBar::fadeOut);
    fade->setDuration(fadeMs);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        strength = value.toReal();
        update();
    });
    // Runs only when a fade reaches its end, not when reveal() stops one. A bar that ends at
    // resting strength stays visible but must let clicks through, as settle() also arranges.
    connect(fade, &QVariantAnimation::finished, this, [this] {
        if (strength <= 0) hide();
        else setAttribute(Qt::WA_TransparentForMouseEvents, true);
    });

    connect(bar, &QScrollBar::valueChanged, this, [this] { reveal(); });
    // Content that shrinks to fit takes the bar away at once; content that begins to overflow
    // brings up the resting knob without waiting for a scroll.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (!scrollable()) hide();
        else if (atRest && !isVisible()) settle();
        place();
        update();
    });
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // The pointer's approach to the edge is seen in the visible part and in what it shows.
    area->viewport()->setMouseTracking(true);
    // Children present now are watched here; those added later are picked up through ChildAdded.
    for (QObject* child : area->viewport()->children())
        if (child->isWidgetType()) child->installEventFilter(this);
}

bool OverlayScrollBar::scrollable() const { return bar && area && bar->maximum() > bar->minimum(); }

int OverlayScrollBar::along(QPointF point) const {
    return int(direction == Qt::Vertical ? point.y() : point.x());
}

int OverlayScrollBar::trackLength() const {
    return std::max(0, (direction == Qt::Vertical ? height() : width()) - 2 * edgeInset);
}

std::optional<QRectF> OverlayScrollBar::knobRect() const {
    if (!scrollable()) return std::nullopt;
    const qreal length = trackLength();
    const qreal range = bar->maximum() - bar->minimum();
    const qreal page = std::max(1, bar->pageStep());
    // The knob takes the page's share of the whole content. A track of 300 with range 900 and page
    // 100 gives 300 * 100 / 1000 = 30; range 2900 would give 10, so the knob is held at 28. A
    // track shorter than that is filled completely.
    const qreal knobLength = std::min(length, std::max<qreal>(shortestKnob, length * page / (range + page)));
    // The range is not zero here, since scrollable() has passed. With the 30-pixel knob above,
    // value 450 of 900 puts the start at 2 + 0.5 * 270 = 137.
    const qreal start = edgeInset + (bar->value() - bar->minimum()) / range * (length - knobLength);
    const int thickness = (hovering || grabOffset) ? wideKnob : thinKnob;
    if (direction == Qt::Vertical) return QRectF(width() - edgeInset - thickness, start, thickness, knobLength);
    return QRectF(start, height() - edgeInset - thickness, knobLength, thickness);
}

bool OverlayScrollBar::isNear(QPoint areaPoint) const {
    if (!area) return false;
    // The viewport's geometry is in the area's coordinates, the same as the point's. With right()
    // at 199, x = 184 is 15 away and near, while 183 is 16 away and is not.
    const QRect visible = area->viewport()->geometry();
    if (!visible.contains(areaPoint)) return false;
    if (direction == Qt::Vertical) return visible.right() - areaPoint.x() < nearDistance;
    return visible.bottom() - areaPoint.y() < nearDistance;
}

void OverlayScrollBar::place() {
    if (!area) return;
    const QRect visible = area->viewport()->geometry();
    // The corner where both bars would meet stays with neither.
    QScrollBar* other = direction == Qt::Vertical ? area->horizontalScrollBar() : area->verticalScrollBar();
    const int corner = other->maximum() > other->minimum() ? stripThickness : 0;
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: a viewport of width
    // 200 at x = 0 has right() 199, and the strip starts at 188.
    if (direction == Qt::Vertical)
        setGeometry(visible.right() + 1 - stripThickness, visible.top(), stripThickness, visible.height() - corner);
    else
        setGeometry(visible.left(), visible.bottom() + 1 - stripThickness, visible.width() - corner, stripThickness);
}

void OverlayScrollBar::reveal() {
    if (!scrollable()) {
        hide();
        return;
    }
    // A fade still running would overwrite the strength set next.
    fade->stop();
    strength = 1;
    // Undoes the click-through state left by settle() or a finished fade, so that the knob can be
    // grabbed.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    place();
    show();
    raise();
    update();
    fadeSoon();
}

void OverlayScrollBar::setShownAtRest(bool shown) {
    atRest = shown;
    if (atRest && scrollable() && !isVisible()) settle();
}

// Both settle() and fadeOut() aim for this value, so a result of 0 means the bar ends up hidden.
qreal OverlayScrollBar::restingStrength() const { return atRest && scrollable() ? restingKnob : 0.0; }

void OverlayScrollBar::settle() {
    fade->stop();
    strength = restingStrength();
    if (strength <= 0) {
        hide();
        return;
    }
    // At rest the knob only shows that the area scrolls: clicks go to the rows beneath, until the
    // pointer nearing the edge calls the bar itself.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    place();
    show();
    raise();
    update();
}

void OverlayScrollBar::fadeSoon() {
    // Starting a running timer begins its interval anew, so the linger time counts from the latest
    // scroll.
    if (pointerNear || hovering || grabOffset) fadeTimer->stop();
    else if (isVisible()) fadeTimer->start();
}

void OverlayScrollBar::fadeOut() {
    if (pointerNear || hovering || grabOffset) return;
    // With reduced motion the bar jumps straight to the state the fade would have ended in.
    if (reduceMotion()) {
        settle();
        return;
    }
    fade->setStartValue(strength);
    fade->setEndValue(restingStrength());
    fade->start();
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    // Asked without a cast: while the area takes down its children it is no scroll area any more.
    if (area.isNull()) return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // A hidden bar needs no placing, because reveal() and settle() place it before showing it.
        if (isVisible()) place();
        break;
    case QEvent::ChildAdded:
        // What a scroll area shows (the icon canvas) sees the pointer before the area does.
        if (watched == area->viewport())
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        break;
    case QEvent::MouseMove: {
        auto* moved = static_cast<QWidget*>(watched);
        const QPoint point = moved->mapTo(area, static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool near = isNear(point);
        // Only crossing the boundary acts. Moves within the near zone change nothing, as the set
        // flag already keeps the bar from fading.
        if (near != pointerNear) {
            pointerNear = near;
            if (near) reveal();
            else fadeSoon();
        }
        break;
    }
    case QEvent::Leave:
        // Moving from the viewport onto the bar also lands here; hovering then takes over from
        // pointerNear in keeping the bar shown.
        if (watched == area->viewport() && pointerNear) {
            pointerNear = false;
            fadeSoon();
        }
        break;
    default:
        break;
    }
    // The filter only observes: the watched widgets still receive their events.
    return false;
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    const std::optional<QRectF> knob = knobRect();
    if (!knob || strength <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovering || grabOffset) {
        const QRectF track = direction == Qt::Vertical
                                 ? QRectF(knob->left(), edgeInset, knob->width(), trackLength())
                                 : QRectF(edgeInset, knob->top(), trackLength(), knob->height());
        QPainterPath trackShape;
        trackShape.addRoundedRect(track, wideKnob / 2.0, wideKnob / 2.0);
        painter.fillPath(trackShape, QColor::fromRgbF(1, 1, 1, float(0.07 * strength)));
    }
    const qreal radius = std::min(knob->width(), knob->height()) / 2;
    QPainterPath shape;
    shape.addRoundedRect(*knob, radius, radius);
    // The strength scales the opacity: 0.4 when fully shown, 0.45 * 0.4 = 0.18 at rest, and 0.55
    // under the pointer or while held.
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, float((hovering || grabOffset ? 0.55 : 0.4) * strength)));
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event) {
    const std::optional<QRectF> knob = knobRect();
    if (event->button() != Qt::LeftButton || !knob) {
        event->ignore();
        return;
    }
    const int at = along(event->position());
    const qreal start = direction == Qt::Vertical ? knob->top() : knob->left();
    const qreal end = direction == Qt::Vertical ? knob->bottom() : knob->right();
    // Remembering where the knob was taken keeps that point under the pointer, so the knob does
    // not jump when a drag begins.
    if (at >= start && at <= end) grabOffset = at - start;
    else bar->triggerAction(at < start ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    // Needed besides the valueChanged connection: a grab, or paging when already at the end,
    // changes no value and sends no signal.
    reveal();
    event->accept();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<QRectF> knob = knobRect();
    if (!grabOffset || !knob) return;
    const qreal knobLength = direction == Qt::Vertical ? knob->height() : knob->width();
    const qreal travel = trackLength() - knobLength;
    // A knob that fills its track has nowhere to go, and the division below would be by zero.
    if (travel <= 0) return;
    // The reverse of the start computed in knobRect(). Track 300, knob 30, taken 10 pixels in,
    // pointer at 147: (147 - 10 - 2) / 270 = 0.5, so a range of 0 to 900 gives value 450. Clamping
    // holds the value in range when the pointer runs past the ends.
    const qreal fraction = std::clamp((along(event->position()) - *grabOffset - edgeInset) / travel, 0.0, 1.0);
    bar->setValue(bar->minimum() + int(std::lround(fraction * (bar->maximum() - bar->minimum()))));
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent*) {
    grabOffset.reset();
    update();
    fadeSoon();
}

void OverlayScrollBar::wheelEvent(QWheelEvent* event) {
    if (!area) return;
    // The wheel scrolls the area, as it does a pixel beside the bar.
    QWidget* visible = area->viewport();
    QWheelEvent passed(visible->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                       event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
    QCoreApplication::sendEvent(visible, &passed);
    // The viewport's answer becomes the bar's own, so Qt can offer a wheel turn it did not use to
    // the parent.
    event->setAccepted(passed.isAccepted());
}

void OverlayScrollBar::enterEvent(QEnterEvent*) {
    hovering = true;
    reveal();
}

void OverlayScrollBar::leaveEvent(QEvent*) {
    hovering = false;
    update();
    fadeSoon();
}

// Each bar is a child of the area, which deletes it; the object name set in the constructor is the
// way to find one later.
void addOverlayScrollBars(QAbstractScrollArea* area) {
    new OverlayScrollBar(area, Qt::Vertical);
    new OverlayScrollBar(area, Qt::Horizontal);
}
