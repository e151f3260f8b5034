/*
 * Computes where windows go and applies the result. The placement functions work on plain
 * rectangles and touch no window, so a caller passes in the visible frame and gets an outer frame
 * back. applyWindowFrame turns such a frame into a client rectangle through clientRectForFrame
 * before setting it. No state is kept between calls.
 */
#include "chrome/WindowFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

QRect tarnSnapFrame(int position, const QRect& visible) {
    // The right and bottom parts take the remainder, so the parts tile without gap or overlap: a
    // width of 1001 gives 500 on the left and 501 on the right.
    const int x = visible.x();
    const int y = visible.y();
    const int w = visible.width();
    const int h = visible.height();
    const int hw = w / 2;  // the left part: the smaller half of an odd width
    const int hh = h / 2;  // the bottom part: the smaller half of an odd height
    switch (position) {
    case 0: return {x, y, hw, h};
    case 1: return {x + hw, y, w - hw, h};
    case 4: return {x, y, hw, h - hh};
    case 5: return {x + hw, y, w - hw, h - hh};
    case 6: return {x, y + h - hh, hw, hh};
    case 7: return {x + hw, y + h - hh, w - hw, hh};
    default: return visible;
    }
}

bool fillsVisibleFrame(const QRect& frame, const QRect& visible) {
    return std::abs(frame.x() - visible.x()) < 2 && std::abs(frame.y() - visible.y()) < 2 &&
           std::abs(frame.width() - visible.width()) < 2 && std::abs(frame.height() - visible.height()) < 2;
}

QRect tornOffWindowFrame(QPoint release, QSize size, const QRect& visible) {
    const int width = std::min(size.width(), visible.width());
    const int height = std::min(size.height(), visible.height());
    const int left = int(std::lround(release.x() - width / 2.0));
    // Capping the size first keeps the upper limit from falling below the lower one. With visible
    // x from 0 to 1000, width 400 and a release at 900, left is 700 and x becomes 600.
    const int x = std::min(std::max(left, visible.x()), visible.x() + visible.width() - width);
    const int y = std::min(std::max(release.y() - 20, visible.y()), visible.y() + visible.height() - height);
    return {x, y, width, height};
}

QRect detachedWindowFrame(const QRect& source, const std::optional<QRect>& visible) {
    const QRect moved = source.translated(28, 28);
    if (!visible) return moved;
    const int w = moved.width();
    const int h = moved.height();
    const int visibleRight = visible->x() + visible->width();
    const int visibleBottom = visible->y() + visible->height();
    const int x = std::min(std::max(moved.x(), visible->x()), std::max(visible->x(), visibleRight - w));
    // The bottom edge stays inside first; the top edge only where the window fits.
    const int bottom =
        std::max(std::min(moved.y() + h, visibleBottom), std::min(visibleBottom, visible->y() + h));
    // For a window 800 high in a visible frame at y 0 and 600 high, bottom is 600 and the top
    // lands at -200.
    return {x, bottom - h, w, h};
}

QRect windowFrame(const QWidget* window) { return window->frameGeometry(); }

QRect clientRectForFrame(const QWidget* window, const QRect& frame) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Each edge moves by its own decoration thickness, so a 30 pixel title bar lowers the top by
    // 30.
    return frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(), inner.right() - outer.right(),
                          inner.bottom() - outer.bottom());
}

void applyWindowFrame(QWidget* window, const QRect& frame) { window->setGeometry(clientRectForFrame(window, frame)); }

QScreen* screenHolding(const QRect& frame) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry().intersected(frame);
        const qint64 area = qint64(shared.width()) * shared.height();
        // A strict comparison leaves out screens with no overlap and lets the first listed screen
        // win a tie.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

std::optional<int> snapPositionForKey(int key, Qt::KeyboardModifiers modifiers) {
    // Masking drops other flags such as KeypadModifier, which Qt may set on arrow keys and which
    // would defeat the exact comparison.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != (Qt::ControlModifier | Qt::AltModifier)) return std::nullopt;
    switch (key) {
    case Qt::Key_Left: return 0;
    case Qt::Key_Right: return 1;
    case Qt::Key_Up: return 2;
    case Qt::Key_Down: return 3;
    default: return std::nullopt;
    }
}
