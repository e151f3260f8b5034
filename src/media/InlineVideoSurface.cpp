#include "media/InlineVideoSurface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "chrome/BusyIndicator.h"
#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"
#include "platform/Dispatch.h"

InlineVideoSurface::InlineVideoSurface(const QRect& frameRect, QWidget* host)
    : QWidget(host), spinnerView(new BusyIndicator(BusyIndicator::Look::ring, this)) {
    // Clicks, drags and the wheel belong to the row or tile under the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(frameRect);
    shownIn = window();
    watchAncestors();
}

void InlineVideoSurface::showFrame(const QImage& picture) {
    frame = picture;
    update();
}

void InlineVideoSurface::resizeEvent(QResizeEvent*) {
    spinnerView->setGeometry(width() / 2 - 8, height() / 2 - 8, 16, 16);
}

void InlineVideoSurface::paintEvent(QPaintEvent*) {
    if (frame.isNull()) return;
    const QImage& picture = frame;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), ExplorerCorners::item, ExplorerCorners::item);
    painter.setClipPath(corners);
    // Fitted inside the bounds with the picture's own proportions; nothing fills the rest.
    QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, picture);
}

void InlineVideoSurface::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : watchedAncestors)
        if (ancestor) ancestor->removeEventFilter(this);
    watchedAncestors.clear();
    for (QWidget* ancestor = this; ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        watchedAncestors.append(ancestor);
    }
}

bool InlineVideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        // Judged on a later turn: a host taken out and put straight back keeps its video.
        if (!checkQueued) {
            checkQueued = true;
            Dispatch::onMainFor(this, [this] { checkWindow(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineVideoSurface::checkWindow() {
    checkQueued = false;
    QWidget* top = window();
    if (top == shownIn) return;
    if (top != this && top->isVisible()) {
        // Moved with its host into another window that is on screen: it plays on there.
        shownIn = top;
        return;
    }
    if (onLeftWindow) onLeftWindow();
}
