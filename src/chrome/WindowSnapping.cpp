// Snap layouts of a main window: halves, quarters, maximize and restore on the screen the window
// is on, from the Window menu, Control+Alt with the arrows and a double-click on the title strip.
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "chrome/WindowFrames.h"
#include "explorer/Explorer.h"
#include "platform/ReduceMotion.h"

namespace {

constexpr int snapMilliseconds = 200;
// How long after a snap the window's moves count as the desktop placing it.
constexpr int settleMilliseconds = 500;

// The desktop has the last word on where a window goes (a window cannot shrink below its minimum
// size, a window manager may keep it off a panel): the frame it really takes is what a later snap
// compares with, so for a short while after a snap every move of the window is recorded.
class SnapSettle : public QObject {
public:
    explicit SnapSettle(Explorer* window) : QObject(window), window(window) {
        window->installEventFilter(this);
        QTimer::singleShot(settleMilliseconds, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window->lastSnapFrame)
            window->lastSnapFrame = windowFrame(window);
        return false;
    }

private:
    Explorer* window;
};

void stopSnapMotion(Explorer& window) {
    if (window.snapAnimation) window.snapAnimation->stop();
    delete window.snapSettle.data();
}

// Gives the window a frame, gliding there when asked; a snap records where the window ended up.
void moveFrame(Explorer& window, const QRect& frame, bool animated, bool recordSnap) {
    stopSnapMotion(window);
    QPointer<Explorer> weak(&window);
    const auto finished = [weak, recordSnap] {
        if (!weak || !recordSnap) return;
        weak->lastSnapFrame = windowFrame(weak);
        weak->snapSettle = new SnapSettle(weak);
    };
    const QRect client = clientRectForFrame(&window, frame);
    if (!animated || window.geometry() == client) {
        window.setGeometry(client);
        finished();
        return;
    }
    auto* glide = new QPropertyAnimation(&window, "geometry", &window);
    glide->setDuration(snapMilliseconds);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setEndValue(client);
    // Stopped by a later snap, the glide never counts as finished.
    QObject::connect(glide, &QPropertyAnimation::finished, &window, finished);
    window.snapAnimation = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

void Explorer::snapWindow(int position, bool animated) {
    if (isFullScreen()) return;
    QScreen* screen = screenHolding(windowFrame(this));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const bool animate = animated && isVisible() && !reduceMotion();
    // A maximized window would keep its state over any frame it is given.
    if (windowState() & Qt::WindowMaximized) setWindowState(windowState() & ~Qt::WindowMaximized);
    if (position == 3) {
        if (!snapRestoreFrame) return;
        const QRect saved = *snapRestoreFrame;
        snapRestoreFrame.reset();
        lastSnapFrame.reset();
        moveFrame(*this, saved, animate, false);
        return;
    }
    // A chain of snaps keeps the frame from before the first; a window moved or resized since
    // the last snap remembers where it is now. A glide still under way counts as snapped.
    const bool gliding = snapAnimation && snapAnimation->state() == QAbstractAnimation::Running;
    if (!gliding && !(lastSnapFrame && *lastSnapFrame == windowFrame(this))) snapRestoreFrame = windowFrame(this);
    moveFrame(*this, tarnSnapFrame(position, screen->availableGeometry()), animate, true);
}

void Explorer::toggleTitleBarMaximize() {
    if (isFullScreen()) return;
    QScreen* screen = screenHolding(windowFrame(this));
    if (!screen) return;
    if (!fillsVisibleFrame(windowFrame(this), screen->availableGeometry())) {
        snapWindow(2);
        return;
    }
    if (snapRestoreFrame) snapWindow(3);
    else zoomWindow();
}
