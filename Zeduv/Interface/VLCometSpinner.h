#pragma once
// A ring in the comet colours (a conic gradient, its bright head leading) around a coloured
// hole, turning ("spin"), or pulsing in opacity ("pulse") under Reduce Motion.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QColor>
#include <QWidget>

namespace zeduv {

class VLCometSpinner : public QWidget {
    Q_OBJECT
public:
    explicit VLCometSpinner(QWidget* parent = nullptr);

    double holeRatio() const { return holeRatio_; }
    void setHoleRatio(double ratio);
    const QColor& holeColor() const { return holeColor_; }
    void setHoleColor(const QColor& color);

    // Installs the turn, or the pulse under Reduce Motion (read at each start); starting while
    // one is installed does nothing.
    void start();
    void stop();

    double angle() const { return angle_; }        // degrees, counter-clockwise
    double ringOpacity() const { return opacity_; }
    const KeyedAnimations& animations() const { return animations_; }

    static constexpr const char* spinKey = "spin";
    static constexpr const char* pulseKey = "pulse";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double holeRatio_ = 0.68;
    QColor holeColor_ = QColor(33, 29, 69);
    double angle_ = 0;
    double opacity_ = 1;
    KeyedAnimations animations_;
};

}  // namespace zeduv
