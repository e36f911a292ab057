#pragma once
// The orb's spinner host: a view over the face that draws the transcription spinner, a
// conic gradient from transparent through yellow and pink to violet, seen through a 2-pt
// ring of 46 pt, turning clockwise (or pulsing its opacity when motion is reduced). A
// spinner that is taken away fades out while a new one may already show. Passes every
// mouse event to the face below.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QConicalGradient>
#include <QWidget>

#include <memory>
#include <optional>

namespace zeduv {

class OrbSpinnerView : public QWidget {
    Q_OBJECT
public:
    // One gradient layer: its animations ("fadeIn", "fadeOut", "spin", "pulse") and what they
    // show now.
    struct Layer {
        KeyedAnimations animations;
        double opacity = 1;   // model opacity, and the fades
        std::optional<double> pulseOpacity;  // the reduced-motion pulse, while it runs
        double rotationDegrees = 0;          // clockwise
        double scale = 1;
    };

    explicit OrbSpinnerView(QWidget* parent = nullptr);

    // The gradient the ring shows: the layer's stops, wound clockwise from 12 o'clock.
    static QConicalGradient gradient(const QPointF& center);

    Layer* spinner() const { return spinner_.get(); }
    Layer* fading() const { return fading_.get(); }
    // Builds the spinner layer (fade in, then spin or pulse).
    Layer& addSpinner();
    // Starts the fade-out of the current layer; it is dropped when the fade ends.
    void fadeOutSpinner();
    void pulse();
    void setPaintedAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLayer(QPainter& p, const Layer& layer);
    std::unique_ptr<Layer> spinner_;
    std::unique_ptr<Layer> fading_;
    double paintedAlpha_ = 1;
};

}  // namespace zeduv
