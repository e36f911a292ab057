/*
 * Implements the toggle. on_ is the model, and the drawn knob x is the KeyedAnimations
 * presentation value for knobKey, which falls back to modelKnobX when nothing runs. setOn animates
 * from wherever the knob is drawn now. toggle, reached by a left release inside the widget or by
 * Space, calls setOn, then onChange, then toggled. A resize snaps the knob to its new resting
 * place without animating.
 */
#include "Zeduv/Interface/VLToggle.h"

#include "Zeduv/Interface/ControlAccessibility.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLColor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace zeduv {

VLToggle::VLToggle(bool isOn, QWidget* parent) : QWidget(parent), on_(isOn) {
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 42×25, the same as sizeHint.
    resize(42, 25);
}

void VLToggle::setOn(bool on) {
    // Setting the same state starts no animation and repaints nothing.
    if (on == on_) return;
    on_ = on;
    updateKnobPosition(true);
    update();
}

// Example: at width 42 the knob rests at 42 - 20 - 2.5 = 19.5 when on and at 2.5 when off.
double VLToggle::modelKnobX() const { return on_ ? width() - knobSize - knobInset : knobInset; }

double VLToggle::knobX() const { return animations_.presentation(knobKey, modelKnobX()).toDouble(); }

void VLToggle::updateKnobPosition(bool animated) {
    // From where the knob is drawn now (the other end when it was at rest).
    const double from = animations_.isAnimating(knobKey) ? knobX() : (on_ ? knobInset : width() - knobSize - knobInset);
    // When not animated, or under Reduce Motion, the entry is removed, so knobX returns the model
    // position and the knob jumps.
    if (animated && !MotionPreference::reduceMotion()) {
        // 160 ms with ease-out, repainting on every step.
        animations_.animate(knobKey, from, modelKnobX(), 160, TimingCurve::easeOut(), [this](const QVariant&) { update(); });
    } else {
        animations_.remove(knobKey);
    }
    update();
}

void VLToggle::toggle() {
    setOn(!on_);
    // The state is read after setOn, so the new state is what gets reported.
    const bool state = on_;
    // The owner may rebuild its pane (and delete this toggle) in the callback.
    QPointer<VLToggle> self(this);
    // onChange is copied first, so the call works even if the owner destroys this toggle.
    if (auto callback = onChange) callback(state);
    if (self) Q_EMIT toggled(state);
}

void VLToggle::paintEvent(QPaintEvent*) {
    ControlPaint::paintDimmed(this, drawOpacity(), [this](QPainter& painter) { paintContents(painter); });
}

void VLToggle::paintContents(QPainter& painter) {
    const QRectF bounds = rect();
    const QColor track = on_ ? VLColor::accent().resolve(this) : VLColor::surfaceRaised().resolve(this);
    painter.fillPath(ControlPaint::roundedRect(bounds, bounds.height() / 2), track);
    const QRectF knob(knobX(), (bounds.height() - knobSize) * 0.5, knobSize, knobSize);
    // A soft shadow one point below the knob.
    painter.setPen(Qt::NoPen);
    // Two rings are drawn one point lower than the knob: the outer one grows 1 point per side at
    // alpha 22, the inner one grows 0.5 per side at alpha 44.
    for (int ring = 2; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 22 * (3 - ring)));
        painter.drawEllipse(knob.translated(0, 1).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5));
    }
    painter.setBrush(on_ ? QColor(Qt::white) : VLColor::textTertiary().resolve(this));
    painter.drawEllipse(knob);
}

void VLToggle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // On resize the knob jumps to the new resting x, since modelKnobX depends on the width.
    updateKnobPosition(false);
}

// The press is only accepted; the action waits for the release.
void VLToggle::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VLToggle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // Releasing outside the widget cancels the click.
    if (rect().contains(event->position().toPoint())) toggle();
}

void VLToggle::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && isEnabled()) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VLToggle::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Takes the keyboard focus only while enabled.
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        update();
    }
}

}  // namespace zeduv
