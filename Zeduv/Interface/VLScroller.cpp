/*
 * Draws an overlay thumb that fades out, and handles its own presses and drags in place of
 * QScrollBar's. A value change, a hover over a scrollable bar, or a press calls flash, which sets
 * full opacity and arms a one-shot idle timer. When the timer fires while the bar is hovered or
 * the slider is down, it rearms itself; otherwise it animates the opacity to 0 under the "thumb"
 * key. thumbRect serves both painting and hit testing. grab_ holds the press offset into the thumb
 * while a drag lasts and is -1 otherwise.
 */
#include "Zeduv/Interface/VLScroller.h"

#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/TimingCurve.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace zeduv {

namespace {

QColor thumbColor(const QWidget* view, bool hovered) {
    const bool dark = Appearance::of(view).isDark();
    QColor c = dark ? QColor(233, 228, 255) : QColor(24, 20, 48);
    // Hover raises the alpha to 0.5 in both appearances. At rest, light panes use 0.32 and dark
    // panes 0.3.
    c.setAlphaF(static_cast<float>(hovered ? 0.5 : (dark ? 0.3 : 0.32)));
    return c;
}

}  // namespace

VLScroller::VLScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    // No background is painted, so only the thumb shows and the view stays visible through the
    // empty track.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

VLScroller::~VLScroller() {
    // A pending idle timer is cancelled here, because its callback captures this.
    if (idle_) idle_->cancel();
}

void VLScroller::install(QAbstractScrollArea* area) {
    if (!area) return;
    // Bars that are already kit scrollers are kept, so a second install changes nothing.
    if (!qobject_cast<VLScroller*>(area->verticalScrollBar())) area->setVerticalScrollBar(new VLScroller(Qt::Vertical, area));
    if (!qobject_cast<VLScroller*>(area->horizontalScrollBar()))
        area->setHorizontalScrollBar(new VLScroller(Qt::Horizontal, area));
}

QSize VLScroller::sizeHint() const { return orientation() == Qt::Vertical ? QSize(thickness, 40) : QSize(40, thickness); }

void VLScroller::setThumbOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void VLScroller::flash() {
    // Any running fade is removed first, so its next frame cannot pull the opacity back down after
    // the jump to 1.
    animations_.remove(QStringLiteral("thumb"));
    setThumbOpacity(1);
    scheduleFade();
}

void VLScroller::scheduleFade() {
    // Each call restarts the pause, so the fade follows only the last flash within idleMs (900
    // ms).
    if (idle_) idle_->cancel();
    idle_ = KitTimers::current().singleShot(std::chrono::milliseconds(idleMs), this, [this] {
        // While the bar is hovered or dragged, the pause starts over instead of fading, so the
        // thumb stays up.
        if (hovered_ || isSliderDown()) return scheduleFade();
        // The fade starts from the current opacity and lasts fadeMs (250 ms).
        animations_.animate(QStringLiteral("thumb"), opacity_, 0.0, fadeMs, TimingCurve::easeOut(),
                            [this](const QVariant& v) { setThumbOpacity(v.toDouble()); });
    });
}

void VLScroller::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    // A bar with nothing to scroll stays hidden on hover.
    if (maximum() > minimum()) flash();
    QScrollBar::enterEvent(event);
}

void VLScroller::leaveEvent(QEvent* event) {
    hovered_ = false;
    // The repaint narrows the thumb and restores its rest colour. Fading is left to the timer that
    // is already armed.
    update();
    QScrollBar::leaveEvent(event);
}

void VLScroller::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    // Only value moves flash, including those caused by scrolling the view; range or step changes
    // do not.
    if (change == SliderValueChange && maximum() > minimum()) flash();
}

QRectF VLScroller::thumbRect() const {
    if (maximum() <= minimum()) return {};
    const bool vertical = orientation() == Qt::Vertical;
    const double track = vertical ? height() : width();
    const double inset = 2;
    const double range = maximum() - minimum();
    const double usable = std::max(0.0, track - 2 * inset);
    // The thumb length is the visible share of the track, at least 24 unless the usable track is
    // shorter. For example, track 200 gives usable 196; with range 300 and pageStep 100 the length
    // is 196*100/400 = 49.
    const double length = std::clamp(usable * pageStep() / (range + pageStep()), std::min(24.0, usable), usable);
    // The leftover track maps linearly to the value. Halfway through the range, the offset is 2 +
    // 147/2 = 75.5.
    const double offset = inset + (usable - length) * (value() - minimum()) / range;
    const double across = vertical ? width() : height();
    const double w = hovered_ || grab_ >= 0 ? thumbWidth + 1 : thumbWidth;
    // The thumb sits 2 points from the far edge and widens inward from 6 to 7 when hovered or
    // dragged.
    const double side = across - w - 2;
    return vertical ? QRectF(side, offset, w, length) : QRectF(offset, side, length, w);
}

double VLScroller::along(const QPointF& point) const { return orientation() == Qt::Vertical ? point.y() : point.x(); }

void VLScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) return QScrollBar::mousePressEvent(event);
    const QRectF thumb = thumbRect();
    const double at = along(event->position());
    const double start = orientation() == Qt::Vertical ? thumb.top() : thumb.left();
    const double length = orientation() == Qt::Vertical ? thumb.height() : thumb.width();
    // A press on the thumb starts a drag that keeps the grab point under the pointer. A press
    // beside the thumb pages once toward the pointer.
    if (at >= start && at <= start + length) {
        grab_ = at - start;
        setSliderDown(true);
    } else {
        triggerAction(at < start ? SliderPageStepSub : SliderPageStepAdd);
    }
    flash();
    event->accept();
}

void VLScroller::mouseMoveEvent(QMouseEvent* event) {
    if (grab_ < 0) return QScrollBar::mouseMoveEvent(event);
    const QRectF thumb = thumbRect();
    const double length = orientation() == Qt::Vertical ? thumb.height() : thumb.width();
    // The travel is the track minus both 2-point insets and the thumb, which is thumbRect's offset
    // formula run in reverse.
    const double track = (orientation() == Qt::Vertical ? height() : width()) - 4 - length;
    // The thumb fills the whole track, so there is nothing to drag, and the division below is
    // avoided.
    if (track <= 0) return;
    // For example, with travel 147, the pointer at 80 and grab 5, the fraction is (80 - 5 - 2) /
    // 147 ≈ 0.497.
    const double fraction = std::clamp((along(event->position()) - grab_ - 2) / track, 0.0, 1.0);
    setSliderPosition(minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum()))));
    event->accept();
}

void VLScroller::mouseReleaseEvent(QMouseEvent* event) {
    if (grab_ < 0) return QScrollBar::mouseReleaseEvent(event);
    grab_ = -1;
    setSliderDown(false);
    // The fade resumes here, because scheduleFade kept postponing it while the slider was down.
    scheduleFade();
    update();
    event->accept();
}

void VLScroller::paintEvent(QPaintEvent*) {
    // Nothing paints once the thumb has faded out or when there is nothing to scroll.
    if (opacity_ <= 0 || maximum() <= minimum()) return;
    const QRectF thumb = thumbRect();
    // Half the shorter side makes both ends fully round.
    const double radius = std::min(thumb.width(), thumb.height()) / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    QPainterPath path;
    path.addRoundedRect(thumb, radius, radius);
    p.fillPath(path, thumbColor(this, hovered_ || grab_ >= 0));
}

}  // namespace zeduv
