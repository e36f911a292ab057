/*
 * Implements the slider. The geometry helpers (trackRect, fillRect, thumbRect, stopDots) all
 * derive from the widget's size and the scale's fraction of the value, and both the paint code and
 * the shadow companion read them. A press or drag maps an x position across the track to a value,
 * and the arrow keys add the scale's arrow step. Both paths end in userChanged, which calls
 * onChange and then emits moved. setValue only clamps, snaps and repaints. The shadow companion is
 * created on the first show that has a parent, and it is deleted in the destructor.
 */
#include "Zeduv/Interface/VLSlider.h"

#include "Zeduv/Interface/ControlAccessibility.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/VLColor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace zeduv {

namespace {

constexpr double trackHeight = 6;
// The thumb's diameter is also the track's total inset: the track runs from thumbSize/2 to width -
// thumbSize/2, so the thumb at either end stays inside the widget.
constexpr double thumbSize = 18;
constexpr double dotSize = 4;

// The shadow is black at alpha 102 of 255, shifted by QPointF(0, 2).
ShadowStyle thumbShadow() { return ShadowStyle{QColor(0, 0, 0, 102), thumbSize / 2, 3, QPointF(0, 2)}; }

}  // namespace

// The thumb's soft shadow reaches below the slider: a companion behind it paints it there.
class VLSlider::ThumbShadow : public ShadowCompanion {
public:
    explicit ThumbShadow(VLSlider* slider) : ShadowCompanion(slider), slider_(slider) { setStyle(thumbShadow()); }

protected:
    // Once the slider is destroyed the QPointer is null, so the companion draws an empty shape at
    // full opacity instead of reading a dead widget.
    QRectF shadowShape() const override { return slider_ ? QRectF(slider_->thumbRect()) : QRectF(); }
    qreal shadowOpacity() const override { return slider_ ? slider_->drawOpacity() : 1.0; }

private:
    QPointer<VLSlider> slider_;
};

VLSlider::VLSlider(double value, double minValue, double maxValue, std::optional<int> stops, QWidget* parent)
    : QWidget(parent), scale_{minValue, maxValue, stops} {
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(160, 18);
    // scale_ is initialised in the member list, so the initial value can be clamped and snapped
    // against it here.
    value_ = scale_.clampAndSnap(value);
}

// The QPointer is null if no companion was ever made or it is already gone, and deleting null does
// nothing.
VLSlider::~VLSlider() { delete shadow_.data(); }

void VLSlider::setValue(double value) {
    value_ = scale_.clampAndSnap(value);
    update();
    // The companion repaints as well, because its shape follows thumbRect.
    if (shadow_) shadow_->update();
}

void VLSlider::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made lazily, and only when there is a parent; a slider shown without one gets no shadow
    // until a later show finds a parent.
    if (!shadow_ && parentWidget()) shadow_ = new ThumbShadow(this);
}

QRectF VLSlider::trackRect() const {
    // Example: at 160×18 the track is x 9, y 6, width 142, height 6.
    return {thumbSize / 2, (height() - trackHeight) / 2, width() - thumbSize, trackHeight};
}

QRectF VLSlider::fillRect() const {
    const QRectF track = trackRect();
    // max(0, …) keeps the fill from going negative when the widget is narrower than the thumb. For
    // example, width 10 gives a track width of -8 and a fill of 0.
    return {track.x(), track.y(), std::max(0.0, track.width()) * scale_.fraction(value_), trackHeight};
}

QRectF VLSlider::thumbRect() const {
    const QRectF track = trackRect();
    // Example: fraction 0.5 on the 160-wide slider gives centre 9 + 71 = 80, so the thumb's x is
    // 71.
    const double centre = track.x() + track.width() * scale_.fraction(value_);
    return {centre - thumbSize / 2, (height() - thumbSize) / 2, thumbSize, thumbSize};
}

std::vector<kit::StopDot> VLSlider::stopDots() const {
    const QRectF track = trackRect();
    return kit::stopDots(scale_, value_, track.x(), track.width());
}

void VLSlider::paintEvent(QPaintEvent*) {
    ControlPaint::paintDimmed(this, drawOpacity(), [this](QPainter& painter) { paintContents(painter); });
}

void VLSlider::paintContents(QPainter& painter) {
    const QRectF track = trackRect();
    painter.fillPath(ControlPaint::roundedRect(track, 3), VLColor::surfaceRaised().resolve(this));
    const QRectF fill = fillRect();
    // At the minimum the fill has no width and is skipped.
    if (fill.width() > 0) painter.fillPath(ControlPaint::roundedRect(fill, 3), VLColor::accent().resolve(this));

    // The thumb (its shadow lies behind the slider).
    const QRectF thumb = thumbRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb);

    // Stop dots lie above the thumb.
    const double midY = track.center().y();
    for (const auto& dot : stopDots()) {
        // Dots over the filled part take the background colour so they contrast with the accent.
        painter.setBrush((dot.onFill ? VLColor::bgBase() : VLColor::textTertiary()).resolve(this));
        painter.drawEllipse(QRectF(dot.centerX - dotSize / 2, midY - dotSize / 2, dotSize, dotSize));
    }
}

void VLSlider::updateValue(double x) {
    const QRectF track = trackRect();
    const double next = scale_.valueAt(kit::trackFraction(x, track.x(), track.width()));
    // A drag that stays on the same snapped value only repaints and reports nothing.
    if (next == value_) {
        update();
        return;
    }
    setValue(next);
    userChanged();
}

void VLSlider::userChanged() {
    const double v = value_;
    // The owner may rebuild its pane (and delete this slider) in the callback.
    QPointer<VLSlider> self(this);
    // onChange is copied first, so the callable survives even if the owner reassigns it or deletes
    // this slider during the call.
    if (auto callback = onChange) callback(v);
    if (self) Q_EMIT moved(v);
}

void VLSlider::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted, including right clicks and presses while disabled, so none of them
    // reaches the parent.
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // The drag flag is set before the first update, so later mouse moves follow the pointer.
    dragging_ = true;
    updateValue(event->position().x());
}

void VLSlider::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (dragging_) updateValue(event->position().x());
}

void VLSlider::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    dragging_ = false;
}

void VLSlider::keyPressEvent(QKeyEvent* event) {
    double direction = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: direction = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Up: direction = 1; break;
    // Keys other than the arrows go to the base class.
    default: return QWidget::keyPressEvent(event);
    }
    // Every arrow reports, also at an end where the value stays.
    setValue(value_ + direction * scale_.arrowStep());
    userChanged();
}

void VLSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        // mouseMoveEvent does not check isEnabled, so clearing the flag stops a drag that is in
        // progress from moving a disabled slider.
        if (!isEnabled()) dragging_ = false;
        update();
        // The companion repaints because its opacity follows drawOpacity.
        if (shadow_) shadow_->update();
    }
}

}  // namespace zeduv
