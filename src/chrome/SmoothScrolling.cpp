#include "chrome/SmoothScrolling.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/ReduceMotion.h"

namespace {

constexpr qreal pixelsPerWheelLine = 18;
constexpr qreal tabPixelsPerWheelLine = 16;
// Qt reports a notch of an ordinary wheel as 120 eighths of a degree.
constexpr qreal angleUnitsPerNotch = 120;

QPoint rounded(QPointF point) { return QPoint(qRound(point.x()), qRound(point.y())); }

// Ends the glide of its view when a mouse button goes down anywhere inside that view.
class PressWatcher : public QObject {
public:
    explicit PressWatcher(SmoothExplorerScrollView* view) : QObject(view), view(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == view || view->isAncestorOf(widget))) view->stopSmoothing();
        return false;
    }

private:
    SmoothExplorerScrollView* view;
};

}  // namespace

QPointF wheelLines(const QWheelEvent* event) {
    return QPointF(event->angleDelta()) / angleUnitsPerNotch * QApplication::wheelScrollLines();
}

GlideStep glideStep(QPointF current, QPointF destination) {
    const QPointF remaining = destination - current;
    if (std::abs(remaining.x()) < 0.4 && std::abs(remaining.y()) < 0.4) return {destination, true};
    return {current + 0.12 * remaining, false};
}

SmoothExplorerScrollView::SmoothExplorerScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

SmoothExplorerScrollView::~SmoothExplorerScrollView() { stopSmoothing(); }

QPointF SmoothExplorerScrollView::contentOffset() const {
    const QPoint shown(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (scrollTimer && shown == glideShown) return glidePosition;
    return shown;
}

QPointF SmoothExplorerScrollView::constrained(QPointF origin) const {
    return QPointF(std::clamp<qreal>(origin.x(), 0, horizontalScrollBar()->maximum()),
                   std::clamp<qreal>(origin.y(), 0, verticalScrollBar()->maximum()));
}

void SmoothExplorerScrollView::scrollContentTo(QPointF origin) {
    const QPoint target = rounded(constrained(origin));
    horizontalScrollBar()->setValue(target.x());
    verticalScrollBar()->setValue(target.y());
}

void SmoothExplorerScrollView::smoothScroll(qreal dx, qreal dy) {
    // Notches that come quickly add up instead of starting again from where the view stands.
    const QPointF base = destination ? *destination : contentOffset();
    destination = constrained(base + QPointF(dx, dy));
    if (scrollTimer) return;
    glidePosition = contentOffset();
    glideShown = rounded(glidePosition);
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(tickInterval);
    connect(timer, &QTimer::timeout, this, &SmoothExplorerScrollView::glideTick);
    scrollTimer = timer;
    // A press anywhere inside the view ends the glide; watched only while one runs.
    auto* watcher = new PressWatcher(this);
    qApp->installEventFilter(watcher);
    pressWatcher = watcher;
    timer->start();
}

void SmoothExplorerScrollView::stopSmoothing() {
    // Deleted later: the press being filtered or the tick being run may be what ends the glide.
    if (pressWatcher) {
        qApp->removeEventFilter(pressWatcher);
        pressWatcher->deleteLater();
        pressWatcher = nullptr;
    }
    if (scrollTimer) {
        scrollTimer->stop();
        scrollTimer->deleteLater();
        scrollTimer = nullptr;
    }
    destination.reset();
}

void SmoothExplorerScrollView::glideTick() {
    if (!destination) return;
    // The document may have shrunk since the glide began; a destination it no longer reaches
    // would keep the timer running for ever.
    destination = constrained(*destination);
    const GlideStep step = glideStep(contentOffset(), *destination);
    glidePosition = step.next;
    glideShown = rounded(step.next);
    horizontalScrollBar()->setValue(glideShown.x());
    verticalScrollBar()->setValue(glideShown.y());
    if (step.finished) stopSmoothing();
}

void SmoothExplorerScrollView::wheelEvent(QWheelEvent* event) {
    if (event->pixelDelta().isNull() && !reduceMotion()) {
        const QPointF lines = wheelLines(event);
        smoothScroll(-lines.x() * pixelsPerWheelLine, -lines.y() * pixelsPerWheelLine);
        event->accept();
        return;
    }
    stopSmoothing();
    QScrollArea::wheelEvent(event);
}

TabScrollView::TabScrollView(QWidget* parent) : SmoothExplorerScrollView(parent) {
    // The strip sizes its tab bar itself; the bar is as wide as its tabs, not as the view.
    setWidgetResizable(false);
}

void TabScrollView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : wheelLines(event);
    // A mostly vertical wheel scrolls the strip sideways too; a tie counts as vertical.
    const qreal chosen = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    const qreal step = precise ? chosen : chosen * tabPixelsPerWheelLine;
    if (!precise && !reduceMotion()) {
        smoothScroll(-step, 0);
        return;
    }
    stopSmoothing();
    scrollContentTo(QPointF(contentOffset().x() - step, 0));
}

void hideScrollIndicators(QAbstractScrollArea* view) {
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
}
