#pragma once
// A horizontal slider: a thin track, an accent fill up to the value, a white thumb and, with
// a fixed number of stops, dots at the inner stops. Dragged with the mouse (a click jumps the
// thumb) and moved by the arrow keys. A user's change calls onChange, then emits moved().
#include "kit/SliderScale.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zeduv {

class VLSlider : public QWidget {
    Q_OBJECT
public:
    VLSlider(double value, double minValue, double maxValue, std::optional<int> stops = std::nullopt,
             QWidget* parent = nullptr);
    ~VLSlider() override;

    double value() const { return value_; }
    // Clamps and snaps; calls nothing.
    void setValue(double value);
    double minValue() const { return scale_.minValue; }
    double maxValue() const { return scale_.maxValue; }
    std::optional<int> stops() const { return scale_.stops; }
    const kit::SliderScale& scale() const { return scale_; }

    std::function<void(double)> onChange;

    // What the paint code draws.
    QRectF trackRect() const;
    QRectF fillRect() const;
    QRectF thumbRect() const;
    std::vector<kit::StopDot> stopDots() const;
    double drawOpacity() const { return isEnabled() ? 1.0 : 0.5; }

    QSize sizeHint() const override { return {160, 18}; }
    QSize minimumSizeHint() const override { return {36, 18}; }

Q_SIGNALS:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintContents(QPainter& painter);
    void updateValue(double x);
    void userChanged();

    class ThumbShadow;
    QPointer<ThumbShadow> shadow_;
    kit::SliderScale scale_;
    double value_ = 0;
    bool dragging_ = false;
};

}  // namespace zeduv
