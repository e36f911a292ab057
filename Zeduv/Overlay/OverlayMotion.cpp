/*
 * Computes key-frame animations. One linear QVariantAnimation runs from 0 to 1 and drives the
 * progress. valueAt maps that progress onto the segment between two key times and eases it with
 * the given curve.
 */
#include "Zeduv/Overlay/OverlayMotion.h"

#include "Zeduv/Interface/TimingCurve.h"

#include <algorithm>

namespace zeduv::OverlayMotion {

// Empty values give 0. A single value, or key times that don't match the values in count, give the
// first value.
double valueAt(const std::vector<double>& values, const std::vector<double>& times, const QEasingCurve& curve, double t) {
    if (values.empty()) return 0;
    if (values.size() == 1 || times.size() != values.size()) return values.front();
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < times.size(); ++i) {
        // The first key time at or past t picks the segment. The last segment also takes t past
        // the final time, clamped to its end. For values {1, 1.15, 1}, times {0, 0.3, 1} and a
        // linear curve, t = 0.15 gives local 0.5 and so 1.075.
        if (t <= times[i] || i + 1 == times.size()) {
            const double span = times[i] - times[i - 1];
            // A segment of zero length jumps straight to its end value.
            const double local = span > 0 ? std::clamp((t - times[i - 1]) / span, 0.0, 1.0) : 1.0;
            const double eased = curve.valueForProgress(local);
            return values[i - 1] + (values[i] - values[i - 1]) * eased;
        }
    }
    return values.back();
}

QVariantAnimation* keyframes(KeyedAnimations& animations, const QString& key, std::vector<double> values,
                             std::vector<double> times, int durationMs, const QEasingCurve& curve, int loops,
                             KeyedAnimations::Apply apply) {
    auto* a = new QVariantAnimation();
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    // The duration is at least 1 ms, so a zero or negative duration still runs and delivers its
    // values.
    a->setDuration(std::max(1, durationMs));
    // The driver stays linear; the curve is applied per segment in valueAt, not across the whole
    // run.
    a->setEasingCurve(TimingCurve::linear());
    a->setLoopCount(loops);
    // With the animation itself as the context, the connection ends with it, and the lambda holds
    // its own copies of the key frames.
    QObject::connect(a, &QVariantAnimation::valueChanged, a,
                     [values = std::move(values), times = std::move(times), curve, apply](const QVariant& v) {
                         if (apply) apply(valueAt(values, times, curve, v.toDouble()));
                     });
    return animations.start(key, a);
}

}  // namespace zeduv::OverlayMotion
