/*
 * Fits a drawing routine, written for a fixed design box, into the box an icon is asked to fill.
 * Painting directly and making a pixmap both end in render(), which scales, centres and dims; the
 * pixmap path first prepares a transparent image with the right device pixel ratio.
 */
#include "chrome/PaintedIcon.h"

#include <QPainter>
#include <QPixmap>

PaintedIconEngine::PaintedIconEngine(QSizeF designSize, Drawing drawing, QString name)
    : designSize(designSize), drawing(std::move(drawing)), name(std::move(name)) {}

void PaintedIconEngine::render(QPainter& painter, const QRectF& target, QIcon::Mode mode) const {
    if (target.isEmpty() || designSize.isEmpty()) return;
    // Keep the glyph's proportions and centre it in whatever box it is asked to fill.
    const qreal scale = std::min(target.width() / designSize.width(), target.height() / designSize.height());
    // A 20 by 18 design in a 32 by 32 box scales by min(1.6, 1.78) = 1.6 to 32 by 28.8, leaving
    // 1.6 above and below.
    const QSizeF drawn = designSize * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.x() + (target.width() - drawn.width()) / 2,
                      target.y() + (target.height() - drawn.height()) / 2);
    painter.scale(scale, scale);
    // Multiplying keeps an opacity the caller has already set on the painter.
    if (mode == QIcon::Disabled) painter.setOpacity(painter.opacity() * 0.4);
    drawing(painter);
    painter.restore();
}

void PaintedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    render(*painter, rect, mode);
}

QPixmap PaintedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap PaintedIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) {
    // `size` is in device pixels here; the pixmap carries the ratio so it paints at
    // size / scale logical pixels.
    if (size.isEmpty()) return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(scale > 0 ? scale : 1.0);
    QPainter painter(&pixmap);
    // The painter works in logical pixels: 40 by 36 at scale 2 gives a target of 20 by 18.
    render(painter, QRectF(QPointF(0, 0), QSizeF(size) / pixmap.devicePixelRatio()), mode);
    return pixmap;
}

QSize PaintedIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size;
}

QList<QSize> PaintedIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return {designSize.toSize()};
}

QString PaintedIconEngine::iconName() {
    return name;
}

QString PaintedIconEngine::key() const {
    return QStringLiteral("TarnwellPainted");
}

QIconEngine* PaintedIconEngine::clone() const {
    return new PaintedIconEngine(designSize, drawing, name);
}

QIcon paintedIcon(QSizeF designSize, PaintedIconEngine::Drawing drawing, QString name) {
    // The QIcon takes ownership of the engine.
    return QIcon(new PaintedIconEngine(designSize, std::move(drawing), std::move(name)));
}
