#include "chrome/BusyIndicator.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "chrome/Palette.h"

BusyIndicator::BusyIndicator(Look look, QWidget* parent) : QWidget(parent), look(look), timer(new QTimer(this)) {
    // The ring lies over rows and tiles that must keep their clicks.
    if (look == Look::ring) setAttribute(Qt::WA_TransparentForMouseEvents);
    timer->setInterval(look == Look::ring ? 60 : 80);
    connect(timer, &QTimer::timeout, this, [this] {
        phase = (phase + 1) % 12;
        update();
    });
}

void BusyIndicator::startAnimation() {
    timer->start();
    update();
}

void BusyIndicator::stopAnimation() {
    timer->stop();
    update();
}

bool BusyIndicator::isAnimating() const { return timer->isActive(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look == Look::ring)
        paintRing(painter);
    else
        paintSpokes(painter);
}

void BusyIndicator::paintRing(QPainter& painter) {
    // A dark disc under the light ring: over a light file icon or a picture it would not show.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawEllipse(QRectF(rect()));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(255, 255, 255, 50), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, -phase * 30 * 16, 100 * 16);
}

void BusyIndicator::paintSpokes(QPainter& painter) {
    // A stopped spinner beside a status line leaves no trace.
    if (!isAnimating()) return;
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width(), height()) / 2.0;
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The spoke at the current phase is brightest; the ones behind it fade.
        const int age = (phase - spoke + 12) % 12;
        QColor colour = muted;
        colour.setAlphaF(float(1.0 - age / 13.0));
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(spoke * 30.0);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.95));
        painter.restore();
    }
}
