#include "chrome/WindowResizeBand.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>

namespace {

std::function<bool(QWindow*, Qt::Edges)>& windowResizer() {
    static std::function<bool(QWindow*, Qt::Edges)> resizer;
    return resizer;
}

}  // namespace

bool startWindowResize(QWindow* window, Qt::Edges edges) {
    if (const auto& resizer = windowResizer()) return resizer(window, edges);
    return window->startSystemResize(edges);
}

void setWindowResizeForTesting(std::function<bool(QWindow*, Qt::Edges)> resizer) {
    windowResizer() = std::move(resizer);
}

Qt::Edges resizeEdgesAt(QPoint position, QSize size, bool widthChanges, bool heightChanges) {
    if (!QRect(QPoint(), size).contains(position)) return {};
    const int x = position.x(), y = position.y(), width = size.width(), height = size.height();
    Qt::Edges edges;
    if (widthChanges) {
        if (x < windowResizeBandWidth) edges |= Qt::LeftEdge;
        else if (x >= width - windowResizeBandWidth) edges |= Qt::RightEdge;
    }
    if (heightChanges) {
        if (y < windowResizeBandWidth) edges |= Qt::TopEdge;
        else if (y >= height - windowResizeBandWidth) edges |= Qt::BottomEdge;
    }
    if (!edges || !widthChanges || !heightChanges) return edges;
    // The corners are rounded: a press on the curve, or just beside it on either edge, takes both
    // edges, as a 6-pixel square in the corner would be hard to hit.
    if (!(edges & (Qt::TopEdge | Qt::BottomEdge))) {
        if (y < windowResizeCornerReach) edges |= Qt::TopEdge;
        else if (y >= height - windowResizeCornerReach) edges |= Qt::BottomEdge;
    } else if (!(edges & (Qt::LeftEdge | Qt::RightEdge))) {
        if (x < windowResizeCornerReach) edges |= Qt::LeftEdge;
        else if (x >= width - windowResizeCornerReach) edges |= Qt::RightEdge;
    }
    return edges;
}

Qt::CursorShape resizeCursorShape(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top left and bottom right lie on the falling diagonal.
        const bool falling = edges.testFlag(Qt::LeftEdge) == edges.testFlag(Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal) return Qt::SizeHorCursor;
    if (vertical) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

WindowResizeBand* WindowResizeBand::install(QWidget* window) {
    if (auto* present = window->findChild<WindowResizeBand*>(QString(), Qt::FindDirectChildrenOnly)) return present;
    return new WindowResizeBand(window);
}

WindowResizeBand::WindowResizeBand(QWidget* window) : QObject(window), window(window) {
    // The platform window comes and goes with showing; the band follows whichever is current.
    window->installEventFilter(this);
    watchWindowHandle();
}

void WindowResizeBand::watchWindowHandle() {
    QWindow* handle = window->windowHandle();
    if (handle == watchedHandle) return;
    if (watchedHandle) watchedHandle->removeEventFilter(this);
    watchedHandle = handle;
    cursorEdges = {};
    if (handle) handle->installEventFilter(this);
}

Qt::Edges WindowResizeBand::edgesAt(QPoint position) const {
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return {};
    return resizeEdgesAt(position, window->size(), window->minimumWidth() < window->maximumWidth(),
                         window->minimumHeight() < window->maximumHeight());
}

void WindowResizeBand::showCursorFor(Qt::Edges edges) {
    if (!watchedHandle || (!edges && !cursorEdges)) return;
    cursorEdges = edges;
    if (edges) {
        watchedHandle->setCursor(resizeCursorShape(edges));
        return;
    }
    // Back to what the widget under the pointer shows.
    const QPoint pointer = watchedHandle->mapFromGlobal(QCursor::pos());
    QWidget* under = window->childAt(pointer);
    if (!under) under = window;
    watchedHandle->setCursor(under->isEnabled() ? under->cursor() : QCursor(Qt::ArrowCursor));
}

bool WindowResizeBand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) watchWindowHandle();
        return false;
    }
    if (watched != watchedHandle) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // A drag that began inside the window keeps its own cursor to its end.
        if (move->buttons() != Qt::NoButton) return false;
        const Qt::Edges edges = edgesAt(move->position().toPoint());
        if (!edges && !cursorEdges) return false;
        // The widgets get the move first: entering one sets its cursor, which the band's then
        // covers.
        static_cast<QObject*>(watchedHandle.data())->event(event);
        showCursorFor(edges);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        const Qt::Edges edges = edgesAt(press->position().toPoint());
        // The window manager may keep the release of a press it took over for itself: every
        // press decides afresh whose release comes next.
        pressTaken = edges && startWindowResize(watchedHandle, edges);
        return pressTaken;
    }
    case QEvent::MouseButtonDblClick:
        return pressTaken && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        // The widget under the pointer never saw the press; it must not see a click end.
        const bool taken = pressTaken;
        pressTaken = false;
        return taken;
    }
    case QEvent::Leave:
        showCursorFor({});
        return false;
    default:
        return false;
    }
}
