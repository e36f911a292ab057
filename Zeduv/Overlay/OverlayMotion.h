#pragma once
// Layer-style animations of the overlay on KeyedAnimations: key-frame values at key times,
// each segment with its own timing curve, repeating or autoreversing like a layer animation.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QEasingCurve>
#include <QString>

#include <vector>

namespace zeduv::OverlayMotion {

// Runs `values` at `times` (0 … 1) over `durationMs`, `loops` times (-1: without end), each
// segment eased by `curve`, under `key`; every value goes to `apply`.
QVariantAnimation* keyframes(KeyedAnimations& animations, const QString& key, std::vector<double> values,
                             std::vector<double> times, int durationMs, const QEasingCurve& curve, int loops,
                             KeyedAnimations::Apply apply);

// The value of such an animation at progress t (0 … 1): tests and the animation itself.
double valueAt(const std::vector<double>& values, const std::vector<double>& times, const QEasingCurve& curve, double t);

}  // namespace zeduv::OverlayMotion
