#pragma once
// A damped spring from 0 to 1 (mass, stiffness, damping, initial velocity in units of the
// whole distance per second), in closed form. Its settling time is an animation's duration.
#include <QVariantAnimation>

namespace zeduv {

class SpringCurve {
public:
    SpringCurve(double mass = 1, double stiffness = 100, double damping = 10, double initialVelocity = 0);

    // The spring's position at `seconds`; exactly 1 from the settling time on.
    double value(double seconds) const;
    // Seconds until the spring stays within 0.001 of its rest.
    double settlingDuration() const { return settling_; }
    int durationMs() const;

    double mass() const { return mass_; }
    double stiffness() const { return stiffness_; }
    double damping() const { return damping_; }
    double initialVelocity() const { return velocity_; }

private:
    double displacement(double seconds) const;  // position minus 1

    double mass_, stiffness_, damping_, velocity_;
    double settling_ = 0;
};

// A value animation whose progress follows a spring (overshoot included); its duration is
// the spring's settling time.
class SpringAnimation : public QVariantAnimation {
public:
    explicit SpringAnimation(SpringCurve spring, QObject* parent = nullptr);
    const SpringCurve& spring() const { return spring_; }

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    SpringCurve spring_;
};

}  // namespace zeduv
