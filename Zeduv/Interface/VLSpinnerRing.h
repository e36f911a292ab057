#pragma once
// A thin ring with a quarter arc that turns ("vl-spin"), or stands still with Reduce Motion.
// While spinning the turn is armed again on every resize and whenever the ring is shown, so
// a ring started before it was on screen turns once it is.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QWidget>

namespace zeduv {

class VLSpinnerRing : public QWidget {
    Q_OBJECT
public:
    explicit VLSpinnerRing(QWidget* parent = nullptr);
    VLSpinnerRing(DynamicColor color, double trackAlpha, double durationSeconds, QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }
    void setColor(const DynamicColor& color);
    double trackAlpha() const { return trackAlpha_; }
    void setTrackAlpha(double alpha);
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }

    void startSpinning();
    void stopSpinning();
    bool isSpinning() const { return spinning_; }

    // The arc's turn in degrees, clockwise, as drawn now.
    double angle() const { return angle_; }
    const KeyedAnimations& animations() const { return animations_; }

    static constexpr const char* spinKey = "vl-spin";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void armSpin();

    DynamicColor color_;
    double trackAlpha_ = 0.4;
    double duration_ = 1.0;
    bool spinning_ = false;
    double angle_ = 0;
    KeyedAnimations animations_;
};

}  // namespace zeduv
