/*
 * Draws the orb's spinner as up to two layers: spinner_, the current one, and fading_, one on its
 * way out. Each layer has its own KeyedAnimations, and their callbacks write opacity, rotation,
 * scale or pulse opacity into the layer and then repaint. addSpinner starts a layer and
 * fadeOutSpinner moves it to fading_, dropping it once its fade ends. pulse gives the current
 * layer a one-shot scale bump. paintEvent strokes each layer's ring with the conic gradient,
 * scaled by the shared paintedAlpha_.
 */
#include "Zeduv/Overlay/OrbSpinnerView.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Overlay/OverlayMotion.h"

#include <QPainter>

namespace zeduv {
namespace {
// The ring is stroked centred on this 46-pt circle, inside the 76 × 76 view, so it stays clear of
// the edges even at the 1.15 pulse scale (46 × 1.15 ≈ 53).
constexpr double ringDiameter = 46;
constexpr double ringWidth = 2;

}  // namespace

// The view only draws, so mouse events go through to the face below; its background stays
// transparent outside the ring.
OrbSpinnerView::OrbSpinnerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(76, 76);
}

QConicalGradient OrbSpinnerView::gradient(const QPointF& center) {
    // The layer's locations run clockwise from 12 o'clock; Qt's run counter-clockwise from its
    // start angle, so the stops are mirrored (1 − location) and start at 90°.
    QConicalGradient g(center, 90);
    // Stops as locations clockwise from 12 o'clock; the loop mirrors them into Qt's
    // counter-clockwise positions, so 0.54 becomes 0.46 and 0.38 becomes 0.62.
    const struct {
        double location;
        QColor color;
    } stops[] = {
        {0, ControlPaint::withAlpha(hexColor("#FFD257"), 0)},    {0.38, ControlPaint::withAlpha(hexColor("#FFD257"), 0)}, {0.54, hexColor("#FFD257")},
        {0.74, hexColor("#FF5EA8")},     {0.94, hexColor("#A76CFF")},     {1.0, ControlPaint::withAlpha(hexColor("#A76CFF"), 0)},
    };
    for (const auto& s : stops) g.setColorAt(1.0 - s.location, s.color);
    return g;
}

// Any current spinner layer is replaced at once, without a fade; callers that want it to fade out
// call fadeOutSpinner first. The callbacks capture the raw layer pointer, which stays valid while
// the layer owns the animations.
OrbSpinnerView::Layer& OrbSpinnerView::addSpinner() {
    spinner_ = std::make_unique<Layer>();
    Layer* layer = spinner_.get();
    layer->opacity = 1;
    // A fade-in of 400 ms sets the model opacity. Under Reduce Motion the pulse opacity takes
    // precedence when painted (see paintLayer).
    layer->animations.animate("fadeIn", 0.0, 1.0, 400, TimingCurve::standard(), [this, layer](const QVariant& v) {
        layer->opacity = v.toDouble();
        update();
    });
    if (MotionPreference::reduceMotion()) {
        // Reduced motion: no turning, but a looping opacity pulse 0.5 → 1 → 0.5 over 1.6 s (loop
        // count −1, without end).
        OverlayMotion::keyframes(layer->animations, "pulse", {0.5, 1.0, 0.5}, {0, 0.5, 1}, 1600, TimingCurve::standard(), -1,
                                 [this, layer](const QVariant& v) {
                                     layer->pulseOpacity = v.toDouble();
                                     update();
                                 });
    } else {
        // One full turn every 1050 ms, linear so the speed is even; setLoopCount(−1) repeats it
        // without end.
        auto* spin = layer->animations.animate("spin", 0.0, 360.0, 1050, TimingCurve::linear(), [this, layer](const QVariant& v) {
            layer->rotationDegrees = v.toDouble();
            update();
        });
        spin->setLoopCount(-1);
    }
    update();
    return *layer;
}

// With no current spinner this does nothing. A layer already fading is replaced by the one moved
// in here.
void OrbSpinnerView::fadeOutSpinner() {
    if (!spinner_) return;
    fading_ = std::move(spinner_);
    Layer* layer = fading_.get();
    // The pulse opacity would override the fade in paintLayer, so it is stopped and cleared before
    // the fade starts.
    layer->animations.remove("pulse");
    layer->pulseOpacity.reset();
    // The fade always runs from 1 to 0 over 400 ms, whatever opacity the layer showed. Each step
    // also removes a fade-in that is still running, so the two don't fight over opacity.
    auto* fade = layer->animations.animate("fadeOut", 1.0, 0.0, 400, TimingCurve::standard(), [this, layer](const QVariant& v) {
        layer->opacity = v.toDouble();
        layer->animations.remove("fadeIn");
        update();
    });
    connect(fade, &QAbstractAnimation::finished, this, [this, layer] {
        // A later fadeOutSpinner may already have replaced this layer in fading_; only the layer
        // that finished is dropped.
        if (fading_.get() != layer) return;
        // Dropped after the animation table has let go of the finished animation.
        QMetaObject::invokeMethod(this, [this, layer] {
            if (fading_.get() == layer) fading_.reset();
            update();
        }, Qt::QueuedConnection);
    });
}

// Bumps the current layer's scale 1 → 1.15 → 1 once in 400 ms, peaking at 30 % of the time. It
// runs under the key "pulse", the same key the reduced-motion opacity pulse uses, and clears
// pulseOpacity so the model opacity shows again.
void OrbSpinnerView::pulse() {
    if (!spinner_) return;
    Layer* layer = spinner_.get();
    layer->pulseOpacity.reset();
    OverlayMotion::keyframes(layer->animations, "pulse", {1.0, 1.15, 1.0}, {0, 0.3, 1}, 400, TimingCurve::easeOut(), 1,
                             [this, layer](const QVariant& v) {
                                 layer->scale = v.toDouble();
                                 update();
                             });
}

// paintedAlpha_ multiplies every layer's opacity, on top of the layers' own fades.
void OrbSpinnerView::setPaintedAlpha(double alpha) {
    paintedAlpha_ = alpha;
    update();
}

void OrbSpinnerView::paintLayer(QPainter& p, const Layer& layer) {
    const QPointF c = QRectF(rect()).center();
    p.save();
    // The reduced-motion pulse opacity, while set, stands in for the layer's opacity. For example,
    // paintedAlpha_ 0.8 with a pulse at 0.5 paints at 0.4.
    p.setOpacity(paintedAlpha_ * layer.pulseOpacity.value_or(layer.opacity));
    p.translate(c);
    p.rotate(layer.rotationDegrees);  // Qt turns clockwise on screen
    p.scale(layer.scale, layer.scale);
    // The painter is already translated to the centre, so the gradient is centred at (0, 0) and
    // turns with the ring.
    QPen pen(QBrush(gradient(QPointF(0, 0))), ringWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(-ringDiameter / 2, -ringDiameter / 2, ringDiameter, ringDiameter));
    p.restore();
}

// Nothing is drawn while no layer exists. The fading layer is painted first, so a new spinner
// shows on top of the one leaving.
void OrbSpinnerView::paintEvent(QPaintEvent*) {
    if (!spinner_ && !fading_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fading_) paintLayer(p, *fading_);
    if (spinner_) paintLayer(p, *spinner_);
}

}  // namespace zeduv
