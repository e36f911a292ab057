/*
 * Draws the orb's face and turns pointer input into hover changes and drag callbacks. Nothing is
 * drawn until the first show builds the icon image; from then on, applyAppearance moves the icon
 * and rim opacities toward their active or idle values and starts or stops the recording ring.
 * Three sets of keyed animations write into the shared Presentation, and each step calls update,
 * so paintEvent multiplies what they hold by the layer opacity and the painted alpha. Audio levels
 * move the ring only while it is visible. A left press inside the hover square starts a drag that
 * lasts until the left button is released.
 */
#include "Zeduv/Overlay/QuickAccessCircleView.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Overlay/OverlayMotion.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "kit/QuickAccessFanLayout.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zeduv {
namespace {
constexpr int appearanceMs = 160;
constexpr int levelMs = 120;
constexpr double circleRingDiameter = 46;
constexpr double artworkSide = kit::QuickAccessFanLayout::orbDiameter * kit::QuickAccessFanLayout::iconArtworkScale;
}  // namespace

QuickAccessCircleView::QuickAccessCircleView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    resize(76, 76);
}

QRectF QuickAccessCircleView::hoverSquare() const {
    const QPointF c = QRectF(rect()).center();
    return {c.x() - circleRingDiameter / 2, c.y() - circleRingDiameter / 2, circleRingDiameter, circleRingDiameter};
}

bool QuickAccessCircleView::hitTest(const QPointF& point) const {
    const QRectF s = hoverSquare();
    return point.x() >= s.left() && point.x() < s.right() && point.y() >= s.top() && point.y() < s.bottom();
}

// Tries the bundled PNG first and then the application's window icon at 256 pixels; with neither,
// it still returns a transparent square of the asked size.
QImage QuickAccessCircleView::appIconImage(double side) {
    QImage source;
    if (const auto& bundle = ResourceBundle::zeduvResources()) {
        if (auto png = bundle->url("AppIcon", "png", "Icons")) source.load(QString::fromStdString(png->string()));
    }
    if (source.isNull() && qApp) {
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) source = icon.pixmap(256, 256).toImage();
    }
    // A side of 30 points gives a 60×60 image whose pixel ratio of 2 draws it as 30 points; a side
    // under 0.5 rounds to 0 and gives a null image.
    const int n = static_cast<int>(side * 2);
    if (n <= 0) return {};
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        p.drawImage(QRectF(0, 0, side, side), source);
    }
    image.setDevicePixelRatio(2);
    return image;
}

void QuickAccessCircleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    buildLayersIfNeeded();
}

void QuickAccessCircleView::buildLayersIfNeeded() {
    if (layersBuilt_) return;
    // Set before applyAppearance, which returns at once while the flag is false.
    layersBuilt_ = true;
    icon_ = appIconImage(artworkSide);
    applyAppearance(false);
}

// `field` picks which Presentation opacity is driven. An unanimated change also drops any running
// animation under `key`, so an older fade cannot overwrite the new value later.
void QuickAccessCircleView::animateOpacity(const QString& key, double Presentation::*field, double to, bool animated) {
    if (!animated) {
        appearanceAnimations_.remove(key);
        shown_.*field = to;
        return;
    }
    appearanceAnimations_.animate(key, shown_.*field, to, appearanceMs, TimingCurve::easeOut(), [this, field](const QVariant& v) {
        shown_.*field = v.toDouble();
        update();
    });
}

void QuickAccessCircleView::applyAppearance(bool animated) {
    if (!layersBuilt_) return;
    // Hover counts as active, so hovering brightens the icon and rim even while idle: icon 0.85 to
    // 1, rim 0.45 to 1.
    const bool active = isActive();
    animateOpacity("iconOpacity", &Presentation::iconOpacity, active ? 1.0 : 0.85, animated);
    setRecordingRing(isRecording);
    animateOpacity("rimOpacity", &Presentation::rimOpacity, active ? 1.0 : 0.45, animated);
    update();
}

void QuickAccessCircleView::setRecordingRing(bool visible) {
    // Returning on no change keeps a repeated call from restarting the breathing or zeroing the
    // smoothed level.
    if (shown_.ringVisible == visible) return;
    shown_.ringVisible = visible;
    if (!visible) {
        // Hiding stops every ring animation, including the level's scale, and puts the values back
        // at rest, so the next recording starts from 1.
        ringAnimations_.removeAll();
        shown_.ringOpacity = 1;
        shown_.ringBreathScale = 1;
        shown_.ringLevelScale = 1;
        update();
        return;
    }
    ringLevel_ = 0;
    ringAnimations_.remove("transform");
    shown_.ringLevelScale = 1;
    startBreathing();
    update();
}

void QuickAccessCircleView::startBreathing() {
    const QEasingCurve curve = TimingCurve::easeInEaseOut();
    // Opacity runs 1, 0.35, 1 over 1600 ms. With reduced motion, only the scale keyframes are
    // dropped, so the ring still fades in and out but keeps its size.
    OverlayMotion::keyframes(ringAnimations_, "breathe", {1.0, 0.35, 1.0}, {0, 0.5, 1}, 1600, curve, -1,
                             [this](const QVariant& v) {
                                 shown_.ringOpacity = v.toDouble();
                                 update();
                             });
    if (MotionPreference::reduceMotion()) {
        ringAnimations_.remove("breathe.scale");
        shown_.ringBreathScale = 1;
    } else {
        OverlayMotion::keyframes(ringAnimations_, "breathe.scale", {1.0, 0.94, 1.0}, {0, 0.5, 1}, 1600, curve, -1,
                                 [this](const QVariant& v) {
                                     shown_.ringBreathScale = v.toDouble();
                                     update();
                                 });
    }
}

void QuickAccessCircleView::setAudioLevel(float level) {
    if (!shown_.ringVisible || !std::isfinite(level)) return;
    const float target = std::clamp(level, 0.0f, 1.0f);
    // The level rises fast and falls slowly. From 0, a report of 1 gives 0.35 and a scale of
    // 1.077; a following report of 0 gives 0.35 − 0.12 × 0.35 = 0.308, a scale of about 1.068. The
    // ring never grows by more than 22%.
    const float k = target > ringLevel_ ? 0.35f : 0.12f;
    ringLevel_ += k * (target - ringLevel_);
    const double s = 1 + 0.22 * std::clamp(static_cast<double>(ringLevel_), 0.0, 1.0);
    ringAnimations_.animate("transform", shown_.ringLevelScale, s, levelMs, TimingCurve::easeOut(), [this](const QVariant& v) {
        shown_.ringLevelScale = v.toDouble();
        update();
    });
}

void QuickAccessCircleView::setLayerOpacity(double opacity) {
    shown_.layerOpacity = opacity;
    update();
}

void QuickAccessCircleView::removeLayerAnimation(const QString& key) {
    layerAnimations_.remove(key);
    // When the last layer animation is gone, the layer goes back to full opacity rather than
    // freezing at its last animated value.
    if (layerAnimations_.keys().isEmpty()) setLayerOpacity(1);
}

void QuickAccessCircleView::setPaintedAlpha(double alpha) {
    paintedAlpha_ = alpha;
    update();
}

void QuickAccessCircleView::paintEvent(QPaintEvent*) {
    if (!layersBuilt_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = QRectF(rect()).center();
    // Every part below is multiplied by this, so either the loading pulse or the painted fade dims
    // the whole face.
    const double base = shown_.layerOpacity * paintedAlpha_;

    // The icon, its artwork's corners cut away by the disc.
    const double r = diameter_ / 2;
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    p.save();
    p.setClipPath(disc);
    p.setOpacity(base * shown_.iconOpacity);
    if (!icon_.isNull())
        p.drawImage(QRectF(c.x() - artworkSide / 2, c.y() - artworkSide / 2, artworkSide, artworkSide), icon_);
    p.restore();

    // The rim: a 1.5-pt stroke just inside the disc's edge.
    p.setOpacity(base * shown_.rimOpacity);
    p.setPen(QPen(hexColor("#c9a6ff"), 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5-pt pen so the stroke lies wholly inside the disc and is not cut by the
    // widget's edge.
    p.drawEllipse(QRectF(c.x() - r + 0.75, c.y() - r + 0.75, diameter_ - 1.5, diameter_ - 1.5));

    if (shown_.ringVisible) {
        p.save();
        p.translate(c);
        // The two scales multiply. For example, a level scale of 1.077 at the breath's low point
        // of 0.94 draws the ring at about 1.012.
        const double s = shown_.ringLevelScale * shown_.ringBreathScale;
        p.scale(s, s);
        p.setOpacity(base * shown_.ringOpacity);
        QColor ring = hexColor("#ff6b8b");
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 2));
        p.drawEllipse(QRectF(-circleRingDiameter / 2, -circleRingDiameter / 2, circleRingDiameter, circleRingDiameter));
        p.restore();
    }
}

void QuickAccessCircleView::setHovered(bool hovered) {
    if (hovered == isHovered_) return;
    isHovered_ = hovered;
    applyAppearance(true);
    // Only a face whose top-level window is the orb window asks it to refresh its alpha.
    if (auto* orb = qobject_cast<QuickAccessIconWindow*>(window())) orb->updateAlpha(true);
    if (onHoverChange) onHoverChange(hovered);
}

void QuickAccessCircleView::enterEvent(QEnterEvent* event) {
    setHovered(hitTest(event->position()));
    QWidget::enterEvent(event);
}

void QuickAccessCircleView::leaveEvent(QEvent* event) {
    // During a drag the pointer may leave the view; hover is kept and checked again on release.
    if (!dragging_) setHovered(false);
    QWidget::leaveEvent(event);
}

void QuickAccessCircleView::mouseMoveEvent(QMouseEvent* event) {
    // While dragging, moves go only to the drag callback in global coordinates, and hover is not
    // recomputed.
    if (dragging_) {
        if (onMouseDrag) onMouseDrag(DragPhase::move, event->globalPosition());
        return;
    }
    setHovered(hitTest(event->position()));
}

void QuickAccessCircleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitTest(event->position())) {
        // Ignored presses, from other buttons or outside the square, pass on to the parent and do
        // not start a drag.
        event->ignore();
        return;
    }
    dragging_ = true;
    if (onMouseDrag) onMouseDrag(DragPhase::press, event->globalPosition());
}

void QuickAccessCircleView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no drag in progress, or from another button, leaves the drag and hover
    // untouched.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (onMouseDrag) onMouseDrag(DragPhase::release, event->globalPosition());
    setHovered(hitTest(event->position()));
}

}  // namespace zeduv
