#pragma once
// A thin rounded bar for download progress: a fill from the left (the comet gradient, or a
// solid colour) that grows to the fraction, or, indeterminate, a segment sweeping across
// without end ("vl-indet"); a short green flash when progress reaches the end ("flash").
// Under Reduce Motion the fill jumps, the segment rests at the left and nothing flashes.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace zeduv {

class VLProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit VLProgressBar(QWidget* parent = nullptr);

    // Limits the value to 0...1 (a value that is not finite is ignored), leaves the
    // indeterminate mode, lays the fill out (over 0.25 s when animated) and flashes when
    // this reaches the end.
    void setProgress(double value, bool animated);
    double progress() const { return progress_; }

    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool indeterminate);

    const std::optional<QColor>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<QColor> color);

    // What the paint code draws.
    double fillWidth() const;       // the determinate fill as drawn now
    QRectF segmentRect() const;     // the indeterminate segment as drawn now
    double flashOpacity() const;
    const KeyedAnimations& animations() const { return animations_; }

    static constexpr const char* fillKey = "fill";
    static constexpr const char* sweepKey = "vl-indet";
    static constexpr const char* flashKey = "flash";

    QSize sizeHint() const override { return {200, 6}; }
    QSize minimumSizeHint() const override { return {0, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutFill(bool animated);
    void layoutIndeterminate();
    void flashComplete();

    double progress_ = 0;
    bool indeterminate_ = false;
    std::optional<QColor> fillColor_;
    double fillWidth_ = 0;
    double lastIndeterminateWidth_ = -1;
    double segmentCenter_ = 0;
    double flash_ = 0;
    KeyedAnimations animations_;
};

}  // namespace zeduv
