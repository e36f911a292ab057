/*
 * Moves from 0 to 1 with a damped spring in closed form. displacement starts at -1 (position 0)
 * and decays to 0. The constructor clamps its inputs and scans that curve for the settling time.
 * value() turns seconds into a position. SpringAnimation uses the settling time as its duration
 * and maps each linear progress to the spring's value.
 */
#include "Zeduv/Interface/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace zeduv {
namespace {
constexpr double restTolerance = 0.001;
constexpr double longestSettling = 30.0;
}  // namespace

// Mass and stiffness are at least 1e-6 so the square roots and divisions never meet zero; damping
// is never negative.
SpringCurve::SpringCurve(double mass, double stiffness, double damping, double initialVelocity)
    : mass_(std::max(mass, 1e-6)), stiffness_(std::max(stiffness, 1e-6)), damping_(std::max(damping, 0.0)),
      velocity_(initialVelocity) {
    // The last moment the spring is farther than the tolerance from rest, scanned per millisecond.
    double last = 0;
    // This checks 30,001 samples; the result is the last one still 0.001 or more from rest, plus 1
    // ms.
    for (double t = 0; t <= longestSettling; t += 0.001)
        if (std::abs(displacement(t)) >= restTolerance) last = t;
    settling_ = std::min(longestSettling, last + 0.001);
}

double SpringCurve::displacement(double t) const {
    const double x0 = -1.0, v0 = velocity_;
    const double w0 = std::sqrt(stiffness_ / mass_);
    // With the defaults, w0 = 10 and zeta = 10 / (2 * 10) = 0.5. A value below 1 oscillates with
    // overshoot, 1 is critical, and a value above 1 creeps in without overshoot.
    const double zeta = damping_ / (2.0 * std::sqrt(stiffness_ * mass_));
    if (zeta < 1.0) {
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        return std::exp(-zeta * w0 * t) * (x0 * std::cos(wd * t) + (v0 + zeta * w0 * x0) / wd * std::sin(wd * t));
    }
    if (zeta == 1.0) return std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    const double root = std::sqrt(zeta * zeta - 1.0);
    const double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
    // The constants satisfy c1 + c2 = x0 and c1 r1 + c2 r2 = v0 at t = 0.
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringCurve::value(double seconds) const {
    // From the settling time on, the value is exactly 1, not a tiny remainder; negative times read
    // as 0, which gives a value of 0.
    if (seconds >= settling_) return 1.0;
    return 1.0 + displacement(std::max(0.0, seconds));
}

// For example, a settling time of 0.8234 s gives 823 ms; the result is never below 1.
int SpringCurve::durationMs() const { return std::max(1, static_cast<int>(std::lround(settling_ * 1000.0))); }

SpringAnimation::SpringAnimation(SpringCurve spring, QObject* parent) : QVariantAnimation(parent), spring_(spring) {
    setDuration(spring_.durationMs());
    setEasingCurve(QEasingCurve::Linear);
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const {
    // For example, progress 0.5 with a duration of 800 ms gives 0.4 s.
    const double seconds = progress * duration() / 1000.0;
    // The end lands exactly on `to`; spring values above 1 on the way are passed on as progress.
    return QVariantAnimation::interpolated(from, to, progress >= 1.0 ? 1.0 : spring_.value(seconds));
}

}  // namespace zeduv
