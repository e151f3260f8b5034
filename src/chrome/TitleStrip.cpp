#include "chrome/TitleStrip.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

#include "chrome/Palette.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TabDragging.h"
#include "chrome/TabStripLayout.h"
#include "chrome/TabView.h"
#include "explorer/Explorer.h"

namespace {

std::function<void(QWindow*)>& windowMover() {
    static std::function<void(QWindow*)> mover;
    return mover;
}

// How far the pointer travels with the button held before the window follows it.
constexpr double moveThreshold = 4;

}  // namespace

void startWindowMove(QWindow* window) {
    if (const auto& mover = windowMover()) mover(window);
    else window->startSystemMove();
}

void setWindowMoveForTesting(std::function<void(QWindow*)> mover) { windowMover() = std::move(mover); }

TitleStrip::TitleStrip(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

// Dragging moves the window; a double-click maximizes or restores it. The window manager takes
// the pointer for itself once a move starts, so a move begun at the press would swallow the
// second click of every double-click: the move waits until the pointer has travelled.
void TitleStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressPoint = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPoint || !(event->buttons() & Qt::LeftButton)) {
        pressPoint.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF travelled = event->globalPosition() - *pressPoint;
    if (std::hypot(travelled.x(), travelled.y()) < moveThreshold) return;
    pressPoint.reset();
    if (QWindow* handle = window()->windowHandle()) startWindowMove(handle);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event) {
    pressPoint.reset();
    QWidget::mouseReleaseEvent(event);
}

void TitleStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressPoint.reset();
        if (owner) owner->toggleTitleBarMaximize();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool TitleStrip::updateDrop(QPointF point, const QObject* dragSource, const QMimeData* data) {
    const TarnTabDrag* drag = TarnTabDrag::active();
    TabScrollView* scroll = owner ? owner->tabScroll : nullptr;
    // Only the strip that holds the tabs takes them: positions are worked out through its own
    // children, which lie in no other strip.
    if (!owner || !scroll || !isAncestorOf(scroll) || owner->busy() || owner->showsSheet() || !drag ||
        !drag->source || drag->source->busy() || !TarnTabDrag::matchesActive(dragSource, data)) {
        clearDrop();
        return false;
    }
    const double scrollX = scroll->mapFrom(this, point.toPoint()).x();
    const double offset = scroll->contentOffset().x();
    const double viewport = scroll->viewport()->width();
    if (const std::optional<double> next = tabDropScrollOffset(scrollX, viewport, offset, owner->tabDocumentWidth)) {
        scroll->stopSmoothing();
        scroll->horizontalScrollBar()->setValue(int(std::lround(*next)));
        owner->updateTabScrollButtons();
    }
    QList<std::optional<double>> middles;
    for (const TabState& tab : owner->tabs) {
        const ExplorerTabView* view = owner->tabViews.value(tab.id);
        middles.append(view ? std::optional<double>(view->geometry().left() + view->geometry().width() / 2.0)
                            : std::nullopt);
    }
    const double x = owner->tabBar ? owner->tabBar->mapFrom(this, point.toPoint()).x() : point.x();
    insertionIndex = tabInsertionIndex(middles, x);
    update();
    return true;
}

void TitleStrip::clearDrop() {
    insertionIndex.reset();
    update();
}

bool TitleStrip::performDrop() {
    TarnTabDrag* drag = TarnTabDrag::active();
    const std::optional<int> index = insertionIndex;
    clearDrop();
    if (!owner || !drag || !drag->source || !index) return false;
    drag->accepted = drag->source->moveTab(drag->id, owner, *index);
    return drag->accepted;
}

void TitleStrip::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!insertionIndex || !owner || !owner->tabBar) return;
    QList<std::pair<double, double>> edges;
    for (const ExplorerTabView* view : owner->orderedTabViews())
        edges.append({view->geometry().left(), view->geometry().left() + view->geometry().width()});
    double x = tabInsertionMarkerX(edges, *insertionIndex);
    x = owner->tabBar->mapTo(this, QPointF(x, 0)).x();
    // A marker for a tab scrolled out of sight sticks to the edge of the visible tabs.
    if (const QWidget* scroll = owner->tabScroll) {
        const QRect shown = scroll->geometry();
        x = std::clamp(x, double(shown.left()), double(shown.left() + shown.width()));
    }
    QPainter painter(this);
    painter.fillRect(QRectF(x - 1, 5, 3, height() - 10), accent);
}

void TitleStrip::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

// Qt repeats the move while the pointer rests over the strip, which keeps the edge scrolling.
void TitleStrip::dragMoveEvent(QDragMoveEvent* event) {
    if (updateDrop(event->position(), event->source(), event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TitleStrip::dragLeaveEvent(QDragLeaveEvent* event) {
    clearDrop();
    QWidget::dragLeaveEvent(event);
}

void TitleStrip::dropEvent(QDropEvent* event) {
    if (updateDrop(event->position(), event->source(), event->mimeData()) && performDrop()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        clearDrop();
        event->ignore();
    }
}
