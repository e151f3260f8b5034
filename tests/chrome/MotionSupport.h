#pragma once

#include <QPointF>
#include <QWheelEvent>

#include <optional>

#include "platform/ReduceMotion.h"

// Sets the reduce-motion setting for one test, whatever the desktop says, and lets go after.
struct ReducedMotion {
    explicit ReducedMotion(bool on) { setReduceMotion(on); }
    ~ReducedMotion() { setReduceMotion(std::nullopt); }
};

// A wheel event at `where`: `lines` notches of an ordinary wheel (120 per notch, positive
// away from the user), or a trackpad movement of `pixels` when given.
inline QWheelEvent wheel(QPointF where, QPoint lines, std::optional<QPoint> pixels = std::nullopt) {
    return QWheelEvent(where, where, pixels.value_or(QPoint()), pixels ? *pixels : lines * 120, Qt::NoButton,
                       Qt::NoModifier, pixels ? Qt::ScrollUpdate : Qt::NoScrollPhase, false);
}
