#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cmath>

// Renders a widget (and its children) onto an opaque background, as it would appear on it.
inline QImage renderOn(QWidget* widget, const QColor& background = Qt::black) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `top` composited over an opaque `bottom`.
inline QColor over(const QColor& top, const QColor& bottom) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1);
}

// Colours equal within `tolerance` of 255 per channel (antialiasing and rounding).
inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

