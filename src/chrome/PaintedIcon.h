#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QSizeF>

#include <functional>

// An icon whose picture is a drawing routine rather than a stored bitmap: every request
// renders afresh at the size and device pixel ratio asked for, so glyphs stay crisp on
// any screen. The routine draws into a design box of `designSize` logical pixels with
// the origin at the top left.
class PaintedIconEngine : public QIconEngine {
public:
    using Drawing = std::function<void(QPainter&)>;

    PaintedIconEngine(QSizeF designSize, Drawing drawing, QString name = {});

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    void render(QPainter& painter, const QRectF& target, QIcon::Mode mode) const;

    QSizeF designSize;
    Drawing drawing;
    QString name;
};

// Convenience: a QIcon over a PaintedIconEngine.
QIcon paintedIcon(QSizeF designSize, PaintedIconEngine::Drawing drawing, QString name = {});
