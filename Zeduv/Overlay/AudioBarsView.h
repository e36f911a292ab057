#pragma once
// Three vertical bars that rise and fall with an input level, each with a slight wobble of
// its own, stepped every 16 ms (a fixed 1/60 s of animation time per tick) while the view is
// shown in a window. The owner writes targetLevel.
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>

namespace zeduv {

class AudioBarsView : public QWidget {
    Q_OBJECT
public:
    struct BarConfig {
        double audioMult;
        double smoothing;
        double phase;
        double heightScale;
        QColor color;
    };

    static constexpr int barCount = 3;
    static constexpr double barWidth = 4;
    static constexpr double barSpacing = 7;
    static constexpr double minBarHeight = 5;
    static constexpr double maxBarHeight = 24;

    explicit AudioBarsView(QWidget* parent = nullptr);

    float targetLevel = 0;
    float currentLevel() const { return currentLevel_; }
    double animationTime() const { return animationTime_; }
    const std::array<double, barCount>& barHeights() const { return barHeights_; }
    static const std::array<BarConfig, barCount>& barConfigs();
    // The bar's rectangle in the view (centred on its slot and the view's middle).
    QRectF barRect(int index) const;

    // One step of animation time (what the timer runs).
    void tick();
    bool isTicking() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    float currentLevel_ = 0;
    double animationTime_ = 0;
    std::array<double, barCount> barHeights_{4, 4, 4};
    bool ticked_ = false;
};

}  // namespace zeduv
