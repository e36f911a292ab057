/*
 * Shows a horizontal capsule of an application-icon disc, a divider and a row of icon buttons, and
 * morphs it between a small circle around the disc and a full pill. Child widgets draw the disc,
 * divider and border. The capsule itself paints the button flashes, its gradient clipped to the
 * mask_ outline, and a tooltip when that tooltip is drawn in the view. Morphs animate the mask_,
 * border_ and shadow_ outlines and several alphas through keyed animations, and each step calls
 * outlineChanged. A hovered button's tooltip appears after a delay, either in its own
 * CapsuleTooltipWindow when the capsule sits in a visible window or painted into the capsule
 * otherwise. Presses on the disc become drags of the enclosing QuickAccessFanWindow.
 */
#include "Zeduv/Overlay/CapsuleView.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Overlay/OverlayScreens.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace zeduv {
namespace Fan = kit::QuickAccessFanLayout;
namespace {

constexpr int openMs = 220;
constexpr int closeMs = 160;
constexpr int dividerInMs = 160;
constexpr int buttonInMs = 140;
constexpr int fadeOutMs = 80;
constexpr int slideMs = 200;
constexpr int tooltipInMs = 120;
constexpr int tooltipOutMs = 100;
// The artwork is drawn this far beyond the disc on every side, about 5.18, and the circle clip
// crops it.
constexpr double diskImageGrowth = 57.0 / 11.0;

QEasingCurve openCurve() { return TimingCurve::bezier(0.2, 0.9, 0.3, 1.0); }

QRect toQRect(const kit::ScreenRect& r) {
    return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)), static_cast<int>(std::lround(r.width)),
                 static_cast<int>(std::lround(r.height)));
}

// Linear blend: t = 0 gives a and t = 1 gives b. For example, lerp(10, 30, 0.25) = 15.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Rect and radius are blended component by component, so a circle outline grows smoothly into the
// pill.
CapsuleView::Outline lerp(const CapsuleView::Outline& a, const CapsuleView::Outline& b, double t) {
    return {QRectF(lerp(a.rect.x(), b.rect.x(), t), lerp(a.rect.y(), b.rect.y(), t), lerp(a.rect.width(), b.rect.width(), t),
                   lerp(a.rect.height(), b.rect.height(), t)),
            lerp(a.radius, b.radius, t)};
}

QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t)};
}

QPainterPath pathOf(const CapsuleView::Outline& o) {
    QPainterPath path;
    path.addRoundedRect(o.rect, o.radius, o.radius);
    return path;
}

const QImage& diskArtwork() {
    // Rendered once, on first use, at the disc diameter plus the growth on both sides, and shared
    // by every DiskView.
    static const QImage image = QuickAccessCircleView::appIconImage(Fan::capsuleDiskDiameter + 2 * diskImageGrowth);
    return image;
}

}  // namespace

// The disc: the application icon cut to a circle (its artwork reaches 57/11 beyond it).
class CapsuleView::DiskView : public QWidget {
public:
    explicit DiskView(CapsuleView* capsule) : QWidget(capsule), capsule_(capsule) {
        setAttribute(Qt::WA_TransparentForMouseEvents);  // the capsule takes the press: it drags the orb
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The disc fades together with the whole capsule.
        p.setOpacity(capsule_->viewAlpha());
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        const QImage& art = diskArtwork();
        // The image fills the widget rect grown by diskImageGrowth, and the clip path keeps only
        // the circle. A null image leaves the disc empty.
        if (!art.isNull()) p.drawImage(QRectF(rect()).adjusted(-diskImageGrowth, -diskImageGrowth, diskImageGrowth, diskImageGrowth), art);
    }

private:
    CapsuleView* capsule_;
};

class CapsuleView::DividerView : public QWidget {
public:
    explicit DividerView(CapsuleView* capsule) : QWidget(capsule), capsule_(capsule) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The two alphas multiply: viewAlpha 0.5 and dividerAlpha 0.4 paint at 0.2.
        p.setOpacity(capsule_->viewAlpha() * capsule_->dividerAlpha());
        p.fillRect(rect(), CapsuleView::dividerColor());
    }

private:
    CapsuleView* capsule_;
};

// The border lies above everything else in the capsule (the collapsed circle's border rings the disc).
class CapsuleView::BorderView : public QWidget {
public:
    explicit BorderView(CapsuleView* capsule) : QWidget(capsule), capsule_(capsule) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(capsule_->viewAlpha());
        p.setPen(QPen(CapsuleView::borderColor(), 2));
        p.setBrush(Qt::NoBrush);
        // The border follows border_, which morphs. The 2-wide pen is centred on an outline inset
        // by 1, so the open pill's stroke reaches the widget edge.
        p.drawPath(pathOf(capsule_->borderShape()));
    }

private:
    CapsuleView* capsule_;
};

QColor CapsuleView::borderColor() {
    QColor c = hexColor("#a76cff");
    c.setAlphaF(0.9);
    return c;
}
QColor CapsuleView::glowColor() { return hexColor("#a76cff"); }
QColor CapsuleView::dividerColor() {
    QColor c = hexColor("#e9e4ff");
    c.setAlphaF(0.15);
    return c;
}

CapsuleView::CapsuleView(std::vector<Item> items, QWidget* parent)
    : QWidget(parent), itemCount_(static_cast<int>(items.size())), tooltipWindow_(std::make_unique<CapsuleTooltipWindow>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    for (auto& item : items) {
        // Each item's action and secondaryAction are moved into its button, which consumes the
        // vector.
        auto* b = new CapsuleIconButton(item.id, item.glyph, item.tooltip, std::move(item.action));
        if (item.content) b->setContent(*item.content);
        b->setTooltipDetail(item.detail);
        b->secondaryAction = std::move(item.secondaryAction);
        buttons_.push_back(b);
    }
    // The size comes from the fan layout for the item count and is set before the children, which
    // take their geometry from it.
    resize(static_cast<int>(Fan::capsuleWidth(itemCount_)), static_cast<int>(Fan::capsuleHeight));
    // Creation order sets the stacking of the siblings: the disc at the bottom, then the divider
    // and the buttons (reparented here), and the border last, on top.
    diskView_ = new DiskView(this);
    dividerView_ = new DividerView(this);
    for (auto* b : buttons_) b->setParent(this);
    borderView_ = new BorderView(this);
    borderView_->setGeometry(rect());
    diskView_->show();
    dividerView_->show();
    for (auto* b : buttons_) b->show();
    borderView_->show();
    refreshGradientIfNeeded();
    // Outlines start in the open pill shape; enterCollapsedState is what switches them to the
    // circle.
    mask_ = pillOutline();
    border_ = borderOutline();
    shadow_ = pillOutline();
    layoutElements(Orientation::diskLeft);
    // The QPointer makes a hover callback that arrives after the capsule is destroyed do nothing.
    QPointer<CapsuleView> self(this);
    for (auto* b : buttons_)
        b->onHoverChange = [self](CapsuleIconButton* button, bool hovering) {
            if (self) self->handleButtonHover(button, hovering);
        };
}

CapsuleView::~CapsuleView() {
    // Pending fade timers and the tooltip delay are stopped, so none fires into a half-destroyed
    // capsule. The tooltip window is hidden before the member owning it is released.
    cancelButtonFades();
    tearDownTooltip();
}

CapsuleIconButton* CapsuleView::button(QuickAccessFanAction id) const {
    // Linear search: the first button with the id wins, and an unknown id gives nullptr.
    for (auto* b : buttons_)
        if (b->id() == id) return b;
    return nullptr;
}

// ---- Outlines ----

CapsuleView::Outline CapsuleView::pillOutline() const {
    const QRectF b = rect();
    // A radius of half the height turns both ends into semicircles.
    return {b, b.height() / 2};
}

CapsuleView::Outline CapsuleView::borderOutline() const {
    // Inset by 1 with the radius cut by 1, so the border stays concentric with the pill.
    const QRectF b = QRectF(rect()).adjusted(1, 1, -1, -1);
    return {b, height() / 2.0 - 1};
}

CapsuleView::Outline CapsuleView::collapsedCircle(double inset) const {
    const double d = Fan::capsuleDiskDiameter;
    // The disc-left circle starts 5 from the left edge. Otherwise its left edge is width − 24 −
    // d/2; for example, a width of 200 and d = 30 give 161.
    const double left = orientation_ == Orientation::diskLeft ? 5 : Fan::capsuleWidth(itemCount_) - 24 - d / 2;
    // The square is centred vertically and shrunk by inset on every side; inset 1 gives the
    // border's ring inside the mask.
    const QRectF square = QRectF(left, height() / 2.0 - d / 2, d, d).adjusted(inset, inset, -inset, -inset);
    return {square, square.height() / 2};
}

QRect CapsuleView::diskFrame() const { return diskView_->geometry(); }
QRect CapsuleView::dividerFrame() const { return dividerView_->geometry(); }

QImage CapsuleView::makeGradientImage(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // Written with ! so that NaN sizes also return a null image, along with zero and negative
    // ones.
    if (!(w > 0) || !(h > 0)) return {};
    // Rendered at twice the size with a device pixel ratio of 2, so the painter below still works
    // in logical units.
    QImage image(static_cast<int>(std::ceil(2 * w)), static_cast<int>(std::ceil(2 * h)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    // The gradient centre sits at 10% of the width, half height. The radius is the distance to the
    // farthest corner, so the end colour lands exactly there. For w = 200 and h = 40, the centre
    // is (20, 20) and r = hypot(180, 20) ≈ 181.1.
    const QPointF c(0.1 * w, 0.5 * h);
    double r = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)})
        r = std::max(r, std::hypot(corner.x() - c.x(), corner.y() - c.y()));
    QRadialGradient gradient(c, r);
    gradient.setColorAt(0, hexColor("#3a3564"));
    gradient.setColorAt(1, hexColor("#211d45"));
    gradient.setSpread(QGradient::PadSpread);
    p.fillRect(QRectF(0, 0, w, h), gradient);
    return image;
}

void CapsuleView::refreshGradientIfNeeded() {
    // The image is rebuilt only when the size differs from the one it was made for.
    if (gradientSize_ == size()) return;
    gradientSize_ = size();
    gradient_ = makeGradientImage(QSizeF(size()));
}

void CapsuleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // dx is the change in width. For example, widening from 180 to 220 moves every child 40 to the
    // right when the disc is on the right.
    const int dx = event->size().width() - event->oldSize().width();
    // With the disc on the right, everything keeps its distance to the right edge.
    if (orientation_ == Orientation::diskRight && event->oldSize().isValid() && dx != 0) {
        diskView_->move(diskView_->pos() + QPoint(dx, 0));
        dividerView_->move(dividerView_->pos() + QPoint(dx, 0));
        for (auto* b : buttons_) b->move(b->pos() + QPoint(dx, 0));
    }
    // Only a new size rewrites the outlines, so a running morph is left alone otherwise.
    if (borderView_) borderView_->setGeometry(rect());
    if (gradientSize_ == size()) return;
    refreshGradientIfNeeded();
    // A morph running on these members keeps writing over them on its next step, because it blends
    // between the outlines it captured at its start.
    mask_ = pillOutline();
    border_ = borderOutline();
    shadow_ = pillOutline();
    outlineChanged();
}

// ---- Layout ----

void CapsuleView::applyFrames(const Fan::CapsuleFrames& frames, bool buttonsToo) {
    diskView_->setGeometry(toQRect(frames.disk));
    // The disc is always placed. Without buttonsToo, the divider and buttons stay where they are
    // so a slide can move them.
    if (!buttonsToo) return;
    dividerView_->setGeometry(toQRect(frames.divider));
    // Only as many buttons as both lists hold are placed.
    for (std::size_t i = 0; i < buttons_.size() && i < frames.buttons.size(); ++i) buttons_[i]->setGeometry(toQRect(frames.buttons[i]));
}

void CapsuleView::layoutElements(Orientation orientation) {
    orientation_ = orientation;
    // A running slide would otherwise overwrite the new frames on its next step.
    animations_.remove("slide");
    applyFrames(Fan::capsuleElementFrames(orientation, itemCount_), true);
}

void CapsuleView::setOrientation(Orientation orientation, bool animated) {
    if (orientation == orientation_) return;
    // orientation_ is set before any animation, so resizeEvent already shifts children for the new
    // side.
    orientation_ = orientation;
    const auto frames = Fan::capsuleElementFrames(orientation, itemCount_);
    if (!animated || MotionPreference::reduceMotion()) {
        layoutElements(orientation);
        return;
    }
    applyFrames(frames, false);  // the disc moves at once
    // The views are QPointers, so a child deleted during the slide is skipped.
    std::vector<QPointer<QWidget>> views;
    std::vector<QRectF> from;
    std::vector<QRectF> to;
    views.push_back(dividerView_);
    from.push_back(dividerView_->geometry());
    to.push_back(toQRect(frames.divider));
    for (std::size_t i = 0; i < buttons_.size() && i < frames.buttons.size(); ++i) {
        views.push_back(buttons_[i]);
        from.push_back(buttons_[i]->geometry());
        to.push_back(toQRect(frames.buttons[i]));
    }
    // Each step blends every view from its old to its new frame, rounded to whole units. At t =
    // 0.5, a button going from x 40 to x 80 sits at 60.
    animations_.animate("slide", 0.0, 1.0, slideMs, TimingCurve::easeInEaseOut(), [views, from, to](const QVariant& v) {
        const double t = v.toDouble();
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i]) views[i]->setGeometry(lerp(from[i], to[i], t).toRect());
    });
}

// ---- Morphs ----

void CapsuleView::outlineChanged() {
    update();
    if (borderView_) borderView_->update();
    if (QWidget* host = parentWidget()) host->update();  // the glow
}

void CapsuleView::morph(const QString& key, Outline CapsuleView::*shown, const Outline& to, int ms, const QEasingCurve& curve) {
    // Starting from the outline on screen lets a morph that interrupts another continue from where
    // that one was.
    const Outline from = this->*shown;  // what is on screen now
    QPointer<CapsuleView> self(this);
    animations_.animate(key, 0.0, 1.0, ms, curve, [self, shown, from, to](const QVariant& v) {
        CapsuleView* view = self.data();
        if (!view) return;
        view->*shown = lerp(from, to, v.toDouble());
        view->outlineChanged();
    });
}

QVariantAnimation* CapsuleView::animateValue(const QString& key, double CapsuleView::*shown, double to, int ms,
                                             const QEasingCurve& curve) {
    QPointer<CapsuleView> self(this);
    // The animation starts at the member's current value, and its pointer is returned for callers
    // that wait for the end. Each step repaints every child, since this value can change how they
    // draw.
    return animations_.animate(key, this->*shown, to, ms, curve, [self, shown](const QVariant& v) {
        CapsuleView* view = self.data();
        if (!view) return;
        view->*shown = v.toDouble();
        view->outlineChanged();
        for (auto* b : view->buttons_) b->update();
        view->diskView_->update();
        view->dividerView_->update();
    });
}

void CapsuleView::setDividerAlpha(double alpha) {
    dividerAlpha_ = alpha;
    dividerView_->update();
}

void CapsuleView::setViewAlpha(double alpha) {
    viewAlpha_ = alpha;
    outlineChanged();
    for (auto* b : buttons_) b->update();
    diskView_->update();
    dividerView_->update();
}

void CapsuleView::fadeButton(CapsuleIconButton* button, double to, int ms, const QEasingCurve& curve, const QString& key) {
    QPointer<CapsuleIconButton> b(button);
    // Starts at the button's current alpha, so a fade that reverses mid-way does not jump.
    animations_.animate(key, button->alpha(), to, ms, curve, [b](const QVariant& v) {
        if (b) b->setAlpha(v.toDouble());
    });
}

void CapsuleView::cancelButtonFades() {
    // Only delayed starts not yet fired are cancelled here. Fades already running belong to
    // animations_.
    for (auto& t : buttonFades_)
        if (t) t->cancel();
    buttonFades_.clear();
}

void CapsuleView::enterCollapsedState() {
    // Snaps to the collapsed state: all animations except the slide are stopped, buttons and
    // divider go invisible, all three outlines become the disc circle, and the glow goes off.
    cancelButtonFades();
    for (const QString& key : animations_.keys())
        if (key != "slide") animations_.remove(key);
    for (auto* b : buttons_) b->setAlpha(0);
    setDividerAlpha(0);
    refreshGradientIfNeeded();
    mask_ = collapsedCircle(0);
    border_ = collapsedCircle(1);
    shadow_ = collapsedCircle(0);
    shadowOpacity_ = 0;
    outlineChanged();
}

void CapsuleView::animateMorphOpen() {
    cancelButtonFades();
    // With reduced motion, the open state is applied at once and nothing animates.
    if (MotionPreference::reduceMotion()) {
        for (const QString& key : animations_.keys())
            if (key != "slide") animations_.remove(key);
        for (auto* b : buttons_) b->setAlpha(1);
        setDividerAlpha(1);
        mask_ = pillOutline();
        border_ = borderOutline();
        shadow_ = pillOutline();
        shadowOpacity_ = openShadowOpacity;
        outlineChanged();
        return;
    }
    const QEasingCurve curve = openCurve();
    morph("path", &CapsuleView::mask_, pillOutline(), openMs, curve);
    morph("border.path", &CapsuleView::border_, borderOutline(), openMs, curve);
    morph("shadowPath", &CapsuleView::shadow_, pillOutline(), openMs, curve);
    animateValue("shadowOpacity", &CapsuleView::shadowOpacity_, openShadowOpacity, openMs, curve);
    QPointer<CapsuleView> self(this);
    animations_.animate("divider.opacity", dividerAlpha_, 1.0, dividerInMs, TimingCurve::easeOut(), [self](const QVariant& v) {
        if (self) self->setDividerAlpha(v.toDouble());
    });
    // Buttons fade in one after another: button i starts 100 + 40·i ms later. The third (i = 2)
    // starts at 180 ms and is fully shown at 320 ms.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPointer<CapsuleIconButton> b(buttons_[i]);
        const QString key = QStringLiteral("button.opacity.%1").arg(i);
        const auto delay = std::chrono::milliseconds(100 + 40 * static_cast<int>(i));
        // The timers are kept so that a dismiss or collapse can stop fades that have not begun.
        buttonFades_.push_back(KitTimers::current().singleShot(delay, this, [self, b, key] {
            if (self && b) self->fadeButton(b, 1.0, buttonInMs, TimingCurve::easeOut(), key);
        }));
    }
}

void CapsuleView::animateMorphDismiss(double targetAlpha, std::function<void()> completion) {
    cancelButtonFades();
    // With reduced motion, completion runs at once and the outlines and alphas stay as they are.
    if (MotionPreference::reduceMotion()) {
        if (completion) completion();
        return;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        fadeButton(buttons_[i], 0.0, fadeOutMs, TimingCurve::easeIn(), QStringLiteral("button.opacity.%1").arg(i));
    QPointer<CapsuleView> self(this);
    animations_.animate("divider.opacity", dividerAlpha_, 0.0, fadeOutMs, TimingCurve::easeIn(), [self](const QVariant& v) {
        if (self) self->setDividerAlpha(v.toDouble());
    });
    // The whole view fades to targetAlpha over 160 ms, while buttons and divider are gone after 80
    // ms.
    animations_.animate("opacity", viewAlpha_, targetAlpha, closeMs, TimingCurve::easeIn(), [self](const QVariant& v) {
        if (self) self->setViewAlpha(v.toDouble());
    });
    const QEasingCurve curve = TimingCurve::easeIn();
    morph("path", &CapsuleView::mask_, collapsedCircle(0), closeMs, curve);
    morph("border.path", &CapsuleView::border_, collapsedCircle(1), closeMs, curve);
    morph("shadowPath", &CapsuleView::shadow_, collapsedCircle(0), closeMs, curve);
    // Completion follows the shadowOpacity animation, which runs as long as the outline morphs. If
    // no animation is returned, completion runs at once.
    QVariantAnimation* last = animateValue("shadowOpacity", &CapsuleView::shadowOpacity_, 0.0, closeMs, curve);
    if (!last) {
        if (completion) completion();
        return;
    }
    // The completion is moved into the slot and runs when the animation finishes.
    connect(last, &QAbstractAnimation::finished, this, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

// ---- Painting ----

void CapsuleView::paintGlow(QPainter& painter, QPointF origin) const {
    // The glow strength is the product of two alphas: 0.6 × 0.5 gives 0.3, clamped to 0–1 for the
    // colour.
    const double alpha = shadowOpacity_ * viewAlpha_;
    if (alpha <= 0) return;
    QColor color = glowColor();
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    // The glow follows the morphing shadow_ outline, offset by origin so stillImage can draw it
    // into its own image coordinates.
    ShadowPainter::paint(painter, shadow_.rect.translated(origin), ShadowStyle{color, shadow_.radius, shadowRadius, QPointF(0, 0)});
}

void CapsuleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(viewAlpha_);
    // Flashes of new language codes lie behind their buttons.
    for (auto* b : buttons_) {
        // Only buttons with a flash opacity above zero get a flash.
        if (!b->flashOpacity() || *b->flashOpacity() <= 0) continue;
        QColor flash = hexColor("#a76cff");
        flash.setAlphaF(0.28);
        // The flash is a pill 4 larger than the button on each side, faded by view, button and
        // flash alphas together.
        const QRectF f = QRectF(b->geometry()).adjusted(-4, -4, 4, 4);
        p.save();
        p.setOpacity(viewAlpha_ * b->alpha() * *b->flashOpacity());
        p.setPen(Qt::NoPen);
        p.setBrush(flash);
        p.drawRoundedRect(f, f.height() / 2, f.height() / 2);
        p.restore();
    }
    if (!gradient_.isNull()) {
        p.save();
        // Clipping to mask_ fills only the circle or pill that the current morph shows.
        p.setClipPath(pathOf(mask_));
        p.drawImage(QRectF(rect()), gradient_);
        p.restore();
    }
    if (tooltipInView_) {
        // The plate carries its own alpha, so the painter's opacity is reset to 1 and the tooltip
        // does not fade with the view.
        p.setOpacity(1);
        CapsuleTooltipWindow::Plate plate = tooltipPlate_;
        plate.alpha = tooltipAlpha_;
        CapsuleTooltipWindow::paintPlate(p, plate, false);
    }
}

QRectF CapsuleView::pictureRect() const {
    // The glow's reach, shadowRadius + 2, is added on every side. A visible in-view tooltip and
    // its shadow margin are joined in, and toAlignedRect rounds outward.
    QRectF r = QRectF(rect()).adjusted(-shadowRadius - 2, -shadowRadius - 2, shadowRadius + 2, shadowRadius + 2);
    if (tooltipInView_ && tooltipAlpha_ > 0)
        r = r.united(tooltipPlate_.frame.adjusted(-CapsuleTooltipWindow::shadowMargin, -CapsuleTooltipWindow::shadowMargin,
                                                  CapsuleTooltipWindow::shadowMargin, CapsuleTooltipWindow::shadowMargin));
    return r.toAlignedRect();
}

QImage CapsuleView::stillImage() const {
    const QRectF area = pictureRect();
    // Double resolution, matching the device pixel ratio of 2 set next.
    QImage image((area.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // origin shifts the capsule's (0, 0) into the image, past the glow margin.
    const QPointF origin = -area.topLeft();
    paintGlow(p, origin);
    // The widget and its children (disc, divider, buttons, border) are drawn over the glow, and
    // the tooltip plate with its shadows goes on top.
    const_cast<CapsuleView*>(this)->render(&p, origin.toPoint(), QRegion(rect()), QWidget::DrawChildren);
    if (tooltipInView_) {
        CapsuleTooltipWindow::Plate plate = tooltipPlate_;
        plate.alpha = tooltipAlpha_;
        plate.frame.translate(origin);
        CapsuleTooltipWindow::paintPlate(p, plate, true);
    }
    return image;
}

// ---- Dragging by the disc ----

void CapsuleView::mousePressEvent(QMouseEvent* event) {
    auto* fan = qobject_cast<QuickAccessFanWindow*>(window());
    // A drag starts only with the left button, on the disc, inside a fan window. Accepting the
    // press sends the following moves and the release here.
    if (event->button() == Qt::LeftButton && fan && diskFrame().contains(event->position().toPoint())) {
        draggingDisk_ = true;
        fan->beginDiskDrag(OverlayScreens::current().fromQt(event->globalPosition()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CapsuleView::mouseMoveEvent(QMouseEvent* event) {
    // During a drag, moves go to the fan window in screen coordinates and never reach the base
    // class.
    if (draggingDisk_) {
        if (auto* fan = qobject_cast<QuickAccessFanWindow*>(window()))
            fan->continueDiskDrag(OverlayScreens::current().fromQt(event->globalPosition()));
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CapsuleView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button's release ends the drag; other releases go to the base class.
    if (draggingDisk_ && event->button() == Qt::LeftButton) {
        draggingDisk_ = false;
        if (auto* fan = qobject_cast<QuickAccessFanWindow*>(window())) fan->endDiskDrag();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool CapsuleView::event(QEvent* event) {
    // Taken out of its window: the tooltip goes with it.
    if (event->type() == QEvent::ParentChange && !parentWidget()) tearDownTooltip();
    return QWidget::event(event);
}

// ---- Tooltips ----

bool CapsuleView::tooltipPending() const { return tooltipDelay_ && tooltipDelay_->isActive(); }

void CapsuleView::cancelPendingTooltip() {
    if (tooltipDelay_) tooltipDelay_->cancel();
    tooltipDelay_.reset();
}

// A capsule with no parent is its own window, so this is false and the tooltip is painted in the
// view.
bool CapsuleView::isInWindow() const { return window() != this && window()->isVisible(); }

void CapsuleView::handleButtonHover(CapsuleIconButton* button, bool hovering) {
    // Every hover change restarts the delay, so the tooltip appears only after the pointer rests
    // on one button.
    cancelPendingTooltip();
    if (hovering) {
        // When a tooltip is already up, moving to another button moves it at once, without a
        // delay.
        if (tooltipVisible_) {
            positionTooltip(button);
            return;
        }
        QPointer<CapsuleView> self(this);
        QPointer<CapsuleIconButton> b(button);
        tooltipDelay_ = KitTimers::current().singleShot(std::chrono::milliseconds(tooltipDelayMs), this, [self, b] {
            if (self && b) self->presentTooltip(b);
        });
        return;
    }
    // Leaving one button while another is still hovered keeps the tooltip up.
    for (auto* b : buttons_)
        if (b->isHovered()) return;
    hideTooltip();
}

void CapsuleView::setTooltipAlpha(double alpha) {
    tooltipAlpha_ = alpha;
    // The alpha goes to whichever surface currently shows the tooltip.
    if (tooltipInView_) update();
    else tooltipWindow_->setAlpha(alpha);
}

void CapsuleView::presentTooltip(CapsuleIconButton* button) {
    if (!button) return;
    // Positioning first decides tooltipInView_, so the window is shown only when it will be used.
    positionTooltip(button);
    tooltipVisible_ = true;
    if (!tooltipInView_) {
        tooltipWindow_->show();
        tooltipWindow_->raise();
    }
    if (MotionPreference::reduceMotion()) {
        tooltipAnimations_.remove("alpha");
        setTooltipAlpha(1);
        return;
    }
    QPointer<CapsuleView> self(this);
    // The fade starts at the current alpha, so a tooltip shown again mid-fade-out brightens from
    // where it was.
    tooltipAnimations_.animate("alpha", tooltipAlpha_, 1.0, tooltipInMs, TimingCurve::standard(), [self](const QVariant& v) {
        if (self) self->setTooltipAlpha(v.toDouble());
    });
}

void CapsuleView::hideTooltip() {
    tooltipVisible_ = false;
    QPointer<CapsuleView> self(this);
    auto orderOut = [self] {
        // The check on tooltipVisible_ keeps a fade that finishes after the tooltip was shown
        // again from hiding it.
        if (self && !self->tooltipVisible_) self->tooltipWindow_->hide();
    };
    if (MotionPreference::reduceMotion() || tooltipAlpha_ <= 0) {
        tooltipAnimations_.remove("alpha");
        setTooltipAlpha(0);
        orderOut();
        return;
    }
    QVariantAnimation* fade = tooltipAnimations_.animate("alpha", tooltipAlpha_, 0.0, tooltipOutMs, TimingCurve::standard(),
                                                         [self](const QVariant& v) {
                                                             if (self) self->setTooltipAlpha(v.toDouble());
                                                         });
    if (fade) connect(fade, &QAbstractAnimation::finished, this, orderOut);
}

void CapsuleView::positionTooltip(CapsuleIconButton* button) {
    if (!button) return;
    // A missing detail becomes an empty string, which layOut treats as a single-line plate.
    CapsuleTooltipWindow::Plate plate = CapsuleTooltipWindow::layOut(
        QString::fromStdString(button->tooltip()), QString::fromStdString(button->tooltipDetail().value_or(std::string())));
    const double w = plate.frame.width();
    const double h = plate.frame.height();
    // Above the capsule, 8 from it; below it when the screen's visible area ends first.
    double y = -8 - h;
    const bool inWindow = isInWindow();
    if (inWindow) {
        const OverlayScreens& screens = OverlayScreens::current();
        // The plate's top edge is converted to screen coordinates and tested against the visible
        // frame of the screen holding it, or of the main screen.
        const kit::ScreenPoint top = screens.fromQt(QPointF(mapToGlobal(QPointF(0, y))));
        if (auto screen = screens.containingOrMain(top); screen && top.y > screen->visibleFrame.maxY()) y = height() + 8.0;
    }
    // Centred over the button. A button at x 60, 32 wide, with a plate 140 wide gives x = 60 + 16
    // − 70 = 6.
    const double x = button->geometry().x() + button->width() / 2.0 - w / 2;
    plate.frame = QRectF(x, y, w, h);
    // A positive y means the plate sits below the capsule, so the tail points up.
    plate.tailUp = y > 0;
    plate.alpha = tooltipAlpha_;
    tooltipPlate_ = plate;
    tooltipInView_ = !inWindow;
    if (inWindow) {
        const double m = CapsuleTooltipWindow::shadowMargin;
        // The window starts shadowMargin above and to the left of the plate, matching where
        // setPlate puts the frame inside it, and is 2·m larger in each dimension.
        const QPointF global = mapToGlobal(QPointF(x - m, y - m));
        tooltipWindow_->setGeometry(QRect(QPoint(static_cast<int>(std::lround(global.x())), static_cast<int>(std::lround(global.y()))),
                                          QSize(static_cast<int>(std::ceil(w + 2 * m)), static_cast<int>(std::ceil(h + 2 * m)))));
        tooltipWindow_->setPlate(plate);
    }
    update();
}

void CapsuleView::tearDownTooltip() {
    // Unlike hideTooltip, this takes effect at once: nothing pending, no fade, alpha 0 everywhere
    // and the window hidden.
    cancelPendingTooltip();
    tooltipVisible_ = false;
    tooltipAnimations_.removeAll();
    tooltipAlpha_ = 0;
    if (tooltipWindow_) {
        tooltipWindow_->setAlpha(0);
        tooltipWindow_->hide();
    }
}

}  // namespace zeduv
