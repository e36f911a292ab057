/*
 * A floating popup that draws a rounded card with a pointing tail, places it against an anchor
 * rectangle on a screen, and animates it in and out. cardRect, arrowRect and tailDirection_ drive
 * layout, the input region, the window shape and painting alike. show sizes the panel to the card,
 * places it, shows it, runs the entrance and installs outside-click and Escape monitors. dismiss
 * removes the monitors and tears down after the exit fade, and openToken_ makes a show during that
 * fade win. During the spring-in, a pixmap of the panel is painted in place of the live card.
 */
#include "Zeduv/Interface/VLOrbPopover.h"

#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/OrbPopoverContentView.h"
#include "Zeduv/Interface/DesktopPointer.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/SpringCurve.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLOrbPopoverCascading.h"
#include "Zeduv/Interface/VLOrbSurface.h"
#include "platform/desktop/GlobalHotKey.h"
#include "platform/desktop/RawButtonMonitor.h"
#include "platform/desktop/RawKeyMonitor.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>

#include <X11/keysym.h>

#include <cstdio>

namespace zeduv {

namespace {

// Space kept on each side of the card, so the panel is 40 pixels wider than the card.
constexpr int margin = 20;
constexpr int tailRoom = 29;  // the margin plus the tail's 9
constexpr int arrowWidth = 16;
constexpr int arrowHeight = 10;
constexpr double cardRadius = 12;
constexpr int inMs = 160;
constexpr int outMs = 110;
constexpr int reducedMs = 120;
// Each row after the first starts its fade this long after the previous one: row 3 starts at 36
// ms.
constexpr int cascadeStepMs = 12;
constexpr int cascadeFadeMs = 90;

const SpringCurve& inSpring() {
    static const SpringCurve spring(1, 341.50880280586006, 30.307129128748585, 0);
    return spring;
}

// The pose the card springs in from: 6 lower and at 96 %, about the panel's centre.
QTransform pose(QSizeF size, double dy, double scale) {
    QTransform t;
    // Translating to the centre, scaling, then translating back scales about the centre, and dy
    // shifts everything down. For a 300×200 panel at 0.96 with dy 6, the corner (0,0) lands at
    // (6,10).
    t.translate(size.width() / 2, size.height() / 2 + dy);
    t.scale(scale, scale);
    t.translate(-size.width() / 2, -size.height() / 2);
    return t;
}

QTransform blend(const QTransform& a, const QTransform& b, double p) {
    // Interpolates each affine entry linearly: p 0 gives a, p 1 gives b, and a p beyond 1 carries
    // past b.
    return QTransform(a.m11() + (b.m11() - a.m11()) * p, a.m12() + (b.m12() - a.m12()) * p, a.m21() + (b.m21() - a.m21()) * p,
                      a.m22() + (b.m22() - a.m22()) * p, a.dx() + (b.dx() - a.dx()) * p, a.dy() + (b.dy() - a.dy()) * p);
}

QGraphicsOpacityEffect* opacityOf(QWidget* view) {
    // Reuses the row's opacity effect if it has one; otherwise a new one owned by the row is
    // installed, which replaces any other effect already set on it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

double restingAlpha(QWidget* view) {
    // Rows implementing the cascading interface choose their own final opacity; all other rows end
    // fully opaque.
    if (auto* c = dynamic_cast<VLOrbPopoverCascading*>(view)) return c->cascadeRestingAlpha();
    return 1;
}

}  // namespace

// Filled by installMonitors and emptied by removeMonitors; at most one of escape and escapeKeys is
// set at a time.
struct VLOrbPopover::Monitors {
    std::unique_ptr<platform::desktop::GlobalHotKey> escape;
    std::unique_ptr<platform::desktop::RawKeyMonitor> escapeKeys;
    std::unique_ptr<platform::desktop::RawButtonMonitor> clicks;
};

const QColor& VLOrbPopover::fieldBackground() {
    static const QColor c = hexColor("#332c66");
    return c;
}

const QColor& VLOrbPopover::fieldFocusRing() {
    static const QColor c = [] {
        QColor ring = hexColor("#a76cff");
        ring.setAlphaF(0.6f);
        return ring;
    }();
    return c;
}

VLOrbPopover::VLOrbPopover(double cardWidth, bool holdsTextField, QWidget* parent)
    : FloatingPanel(Options{Kind::popupMenu, holdsTextField, false, 0}, parent), cardWidth_(cardWidth),
      card_(nullptr), content_(new OrbPopoverContentView(this)), monitors_(std::make_unique<Monitors>()) {
    // The popover always uses the dark appearance, whatever the application's appearance is.
    Appearance::setChoice(this, Appearance::Choice::dark);
    card_ = new QWidget(content_);
    // The content view's hit test admits only the card and tail rectangles, not the transparent
    // margin around them.
    content_->hitRegion = [this](const QPoint& p) { return cardRect().contains(p) || arrowRect().contains(p); };
    // A placeholder height until sizeToFitCard measures the card.
    resize(int(cardWidth + 2 * margin), 200);
    // Starts pointing down; place may flip it.
    applyTail(kit::PopoverTailDirection::down);
}

VLOrbPopover::~VLOrbPopover() = default;

bool VLOrbPopover::isReduceMotion() const { return MotionPreference::reduceMotion(); }

QRect VLOrbPopover::cardRect() const {
    // The card gets the panel height less the margin on one side and margin plus tail on the
    // other, clamped at zero for very short panels. With the tail down the card starts at y 20;
    // with the tail up it starts at 29.
    const int h = std::max(0, height() - margin - tailRoom);
    const int y = tailDirection_ == kit::PopoverTailDirection::down ? margin : tailRoom;
    return {margin, y, int(cardWidth_), h};
}

QRect VLOrbPopover::arrowRect() const {
    const QRect c = cardRect();
    // The arrow is centred on the card's middle, shifted by arrowOffset_: card x 20, width 280 and
    // offset 10 give x = 20 + 140 + 10 − 8 = 162.
    const int x = int(std::lround(c.left() + cardWidth_ / 2 + arrowOffset_ - arrowWidth / 2.0));
    // Pointing down, the arrow box starts on the card's last row; pointing up, it ends on the
    // card's first row, so the tail overlaps the card by one pixel.
    const int y = tailDirection_ == kit::PopoverTailDirection::down ? c.bottom() + 1 - 1 : c.top() + 1 - arrowHeight;
    return {x, y, arrowWidth, arrowHeight};
}

void VLOrbPopover::applyTail(kit::PopoverTailDirection direction) {
    tailDirection_ = direction;
    layoutCard();
}

void VLOrbPopover::layoutCard() {
    content_->setGeometry(rect());
    // While the snapshot is painted, the card stays parked off-screen and is not moved back until
    // the spring ends.
    if (!paintingSnapshot_) card_->setGeometry(cardRect());
    // The input region and window shape follow the same rectangles, so both are refreshed on every
    // change of size, offset or direction.
    setInputRegion(QRegion(cardRect()) | QRegion(arrowRect()));
    applyShape();
    update();
}

QRegion VLOrbPopover::shapeRegion() const {
    QPainterPath card;
    card.addRoundedRect(QRectF(cardRect()), cardRadius, cardRadius);
    // The rounded rectangle is flattened to a polygon because a QRegion holds only pixel areas.
    QRegion region(card.toFillPolygon().toPolygon());
    const QRect arrow = arrowRect();
    QPolygon tail;
    // QRect's right and bottom are inclusive, so the +1 steps reach the far pixel edge of the
    // arrow box.
    if (tailDirection_ == kit::PopoverTailDirection::down)
        tail << arrow.topLeft() << arrow.topRight() + QPoint(1, 0) << QPoint(arrow.center().x() + 1, arrow.bottom() + 1);
    else
        tail << arrow.bottomLeft() + QPoint(0, 1) << arrow.bottomRight() + QPoint(1, 1) << QPoint(arrow.center().x() + 1, arrow.top());
    return region | QRegion(tail);
}

void VLOrbPopover::sizeToFitCard() {
    // Without a layout, the card's own size hint is used.
    int fitting = card_->sizeHint().height();
    if (QLayout* layout = card_->layout()) {
        // Activating first makes the hints reflect the current children; a height-for-width layout
        // is measured at the card width so wrapped text counts.
        layout->activate();
        fitting = layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(cardWidth_)) : layout->totalSizeHint().height();
    }
    // A 150-pixel card gives 150 + 10 − 1 + 40 = 199, and cardRect then yields 199 − 20 − 29 = 150
    // again.
    resize(int(cardWidth_ + 2 * margin), fitting + arrowHeight - 1 + 2 * margin);
    layoutCard();
    // A visible popover is placed again against the last anchor, because its height may have
    // changed.
    if (lastAnchor_ && lastScreen_ && isVisible()) place(*lastAnchor_, lastScreen_);
}

void VLOrbPopover::place(const QRectF& anchor, QScreen* screen) {
    lastAnchor_ = anchor;
    lastScreen_ = screen;
    // With no screen nothing moves, and the stored null screen keeps sizeToFitCard from placing
    // again.
    if (!screen) return;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryGeometry = primary ? primary->geometry() : screen->geometry();
    // Placement runs in ScreenPoints coordinates, converted from Qt geometry and back, relative to
    // the primary screen.
    const QRectF visible = ScreenPoints::fromQt(QRectF(screen->availableGeometry()), primaryGeometry);
    const double w = width();
    const double h = height();
    // How far the arrow may shift from the centre while staying clear of the rounded corners: a
    // 320-wide panel gives 160 − 20 − 12 − 8 = 120.
    const double limit = std::max(0.0, w / 2 - margin - cardRadius - arrowWidth / 2.0);
    const kit::PopoverPlacement placement = kit::PopoverTailGeometry::place(
        {anchor.x(), anchor.y(), anchor.width(), anchor.height()}, {w, h},
        {visible.x(), visible.y(), visible.width(), visible.height()}, -10, 8, 20, limit);
    arrowOffset_ = placement.arrowCenterOffset;
    // applyTail lays out as well, so each branch lays out once with the new offset.
    if (placement.direction != tailDirection_) applyTail(placement.direction);
    else layoutCard();
    const QRectF frame = ScreenPoints::toQt(QRectF(placement.origin.x, placement.origin.y, w, h), primaryGeometry);
    move(frame.topLeft().toPoint());
}

void VLOrbPopover::show(const QRectF& anchor, QScreen* screen) {
    // The new token makes any exit still fading from an earlier dismiss skip its teardown.
    ++openToken_;
    isDismissing_ = false;
    popoverWillShow();
    sizeToFitCard();
    place(anchor, screen);
    // Focus is remembered only on a first show, so a repeated show keeps the window that had focus
    // before the popover opened.
    if (!isVisible()) previousFocus_ = QGuiApplication::focusWindow();
    FloatingPanel::show();
    raise();
    if (options().takesFocus) activateWindow();
    popoverDidShow();
    animateIn();
    // Installed after the panel is shown; installMonitors keeps monitors that already exist, so
    // repeated shows add none.
    installMonitors();
}

void VLOrbPopover::dismiss() {
    // A hidden popover, or one already fading out, ignores further calls, such as Escape followed
    // by an outside click.
    if (!isVisible() || isDismissing_) return;
    isDismissing_ = true;
    // Monitors go first, so no second trigger arrives during the fade.
    removeMonitors();
    const int token = openToken_;
    QPointer<VLOrbPopover> self(this);
    animateOut([self, token] {
        // Skips the teardown if the popover was destroyed, or shown again, after the fade began.
        if (!self || self->openToken_ != token) return;
        self->isDismissing_ = false;
        self->hide();
        if (self->options().takesFocus && self->previousFocus_) self->previousFocus_->requestActivate();
        self->previousFocus_.clear();
        self->popoverDidDismiss();
        // The callback is copied before the call, so it still runs even if it replaces
        // onDismissed.
        if (auto callback = self->onDismissed) callback();
    });
}

void VLOrbPopover::setAlpha(double alpha) {
    alpha_ = alpha;
    // The whole window's opacity carries the fade, children included.
    setWindowOpacity(alpha);
}

void VLOrbPopover::setTransform(const QTransform& transform) {
    transform_ = transform;
    update();
}

// True only while the spring-in runs; the reduced-motion entrance uses only the alpha key.
bool VLOrbPopover::isSpringing() const { return animations_.isAnimating(QStringLiteral("in")); }

void VLOrbPopover::animateIn() {
    // Stops any entrance or exit still running and the pending row fades, so a show during a
    // dismissal starts from scratch.
    animations_.removeAll();
    for (auto& t : cascadeTimers_)
        if (t) t->cancel();
    cascadeTimers_.clear();
    // layoutCard puts the card back in place in case an earlier entrance was cut short while the
    // card was parked.
    paintingSnapshot_ = false;
    layoutCard();
    const std::vector<QWidget*> rows = cascadeViews();
    if (isReduceMotion()) {
        setTransform(QTransform());
        setAlpha(0);
        animations_.animate(QStringLiteral("alpha"), 0.0, 1.0, reducedMs, TimingCurve::easeInEaseOut(),
                            [this](const QVariant& v) { setAlpha(v.toDouble()); });
        // Reduced motion skips the cascade, and rows go straight to their resting opacity.
        for (QWidget* row : rows) opacityOf(row)->setOpacity(restingAlpha(row));
        return;
    }
    // The card springs in as a picture: Qt widgets cannot be scaled, so a snapshot of the
    // card is painted under the transform while the card itself waits aside.
    snapshot_ = QPixmap(size() * devicePixelRatioF());
    snapshot_.setDevicePixelRatio(devicePixelRatioF());
    snapshot_.fill(Qt::transparent);
    for (QWidget* row : rows) opacityOf(row)->setOpacity(1);  // the picture shows the rows at rest
    // This widget's own paint runs here with paintingSnapshot_ still false, so the picture holds
    // the card surface, tail and rows.
    render(&snapshot_, QPoint(), QRegion(), QWidget::DrawChildren);
    // The live rows are then cleared so the cascade can fade them in.
    for (QWidget* row : rows) opacityOf(row)->setOpacity(0);
    paintingSnapshot_ = true;
    card_->move(-100000, card_->y());  // keeps focus and layout, out of sight
    const QTransform from = pose(size(), 6, 0.96);
    setTransform(from);
    // The value is elapsed seconds, from 0 to 0.16 linearly, and the spring curve turns it into
    // progress.
    animations_.animate(QStringLiteral("in"), 0.0, inMs / 1000.0, inMs, QEasingCurve::Linear, [this, from](const QVariant& v) {
        const double t = v.toDouble();
        // At the last value progress is forced to exactly 1, so the card ends untransformed
        // whatever the spring returns there.
        const double p = t >= inMs / 1000.0 ? 1.0 : inSpring().value(t);
        setTransform(blend(from, QTransform(), p));
        if (t >= inMs / 1000.0) {
            // Switches back to the live card and lays it out in place.
            paintingSnapshot_ = false;
            setTransform(QTransform());
            layoutCard();
        }
    });
    setAlpha(0);
    animations_.animate(QStringLiteral("alpha"), 0.0, 1.0, inMs, TimingCurve::easeOut(),
                        [this](const QVariant& v) { setAlpha(v.toDouble()); });
    for (size_t i = 0; i < rows.size(); ++i) {
        QPointer<QWidget> row(rows[i]);
        const QString key = QStringLiteral("cascade%1").arg(i);
        // Each row's fade has its own cascade key, so removeAll stops it; the QPointer skips a row
        // deleted before its turn.
        auto fade = [this, row, key] {
            if (!row) return;
            animations_.animate(key, 0.0, restingAlpha(row), cascadeFadeMs, TimingCurve::easeOut(), [row](const QVariant& v) {
                if (row) opacityOf(row)->setOpacity(v.toDouble());
            });
        };
        if (i == 0) fade();
        else cascadeTimers_.push_back(KitTimers::current().singleShot(std::chrono::milliseconds(i * cascadeStepMs), this, fade));
    }
}

void VLOrbPopover::animateOut(std::function<void()> completion) {
    for (auto& t : cascadeTimers_)
        if (t) t->cancel();
    cascadeTimers_.clear();
    QVariantAnimation* fade = nullptr;
    if (isReduceMotion()) {
        animations_.removeAll();
        // Starts from the current alpha, so a dismiss during the entrance continues from wherever
        // the fade had reached.
        fade = animations_.animate(QStringLiteral("alpha"), alpha_, 0.0, reducedMs, TimingCurve::easeInEaseOut(),
                                   [this](const QVariant& v) { setAlpha(v.toDouble()); });
    } else {
        // The start pose is read before removeAll stops the entrance, so the exit continues from
        // the current transform.
        const QTransform from = transform_;
        animations_.removeAll();
        animations_.animate(QStringLiteral("out"), 0.0, 1.0, outMs, TimingCurve::easeIn(), [this, from](const QVariant& v) {
            // Over 110 ms the panel drifts 4 pixels down at full scale while the alpha falls.
            setTransform(blend(from, pose(size(), 4, 1.0), v.toDouble()));
        });
        fade = animations_.animate(QStringLiteral("alpha"), alpha_, 0.0, outMs, TimingCurve::easeIn(),
                                   [this](const QVariant& v) { setAlpha(v.toDouble()); });
    }
    // If animate returns no animation, completion runs at once.
    if (!fade) {
        completion();
        return;
    }
    // Completion follows the alpha fade, which has the same length as the transform in the
    // animated path.
    connect(fade, &QAbstractAnimation::finished, this, std::move(completion));
}

void VLOrbPopover::handleOutsideClick(const QPoint& global) {
    if (!isVisible() || isDismissing_) return;
    // frameGeometry includes the transparent margin, so a press beside the card still counts as
    // inside.
    if (frameGeometry().contains(global)) return;
    // A press in any other window of ours (the orb, the history window) is no outside click.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->frameGeometry().contains(global)) return;
    QPointer<VLOrbPopover> self(this);
    // Queued so the dismissal runs after the monitor's callback returns; the QPointer skips it if
    // the popover is gone by then.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) self->dismiss();
        },
        Qt::QueuedConnection);
}

void VLOrbPopover::installMonitors() {
    QPointer<VLOrbPopover> self(this);
    if (!monitors_->clicks) {
        // Watching presses may fail, and outside clicks then go unwatched.
        auto clicks = DesktopPointer::watchPresses([self](const QPoint& global) {
            if (self) self->handleOutsideClick(global);
        });
        if (clicks) monitors_->clicks = std::move(*clicks);
    }
    if (options().takesFocus) return;  // Escape reaches the focused popover as a key press
    if (!monitors_->escape && !monitors_->escapeKeys) {
        auto onEscape = [self] {
            if (self && self->isVisible() && !self->isDismissing_) self->dismiss();
        };
        // A global Escape grab is tried first.
        auto grab = platform::desktop::GlobalHotKey::registerHotKey("Escape", 0, onEscape);
        if (grab) {
            monitors_->escape = std::move(*grab);
        } else {
            // Another client holds the grab: watch the raw key instead (it still reaches the
            // focused window).
            auto keys = platform::desktop::RawKeyMonitor::start([onEscape](const platform::desktop::RawKeyEvent& e) {
                // Only a fresh press counts; releases and auto-repeats are ignored.
                if (e.pressed && !e.repeat && e.keysym == XK_Escape) onEscape();
            });
            if (keys) monitors_->escapeKeys = std::move(*keys);
        }
    }
}

void VLOrbPopover::removeMonitors() {
    monitors_->clicks.reset();
    monitors_->escape.reset();
    monitors_->escapeKeys.reset();
}

void VLOrbPopover::keyPressEvent(QKeyEvent* event) {
    // Escape dismisses a focused popover and is consumed here, so it goes no further.
    if (event->key() == Qt::Key_Escape) {
        if (isVisible() && !isDismissing_) dismiss();
        event->accept();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

void VLOrbPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // During the spring-in, only the transformed picture is drawn.
    if (paintingSnapshot_) {
        p.setTransform(transform_);
        p.drawPixmap(0, 0, snapshot_);
        return;
    }
    p.setTransform(transform_);
    const QRectF card = cardRect();
    // The shadow is drawn only in a translucent window.
    if (isTranslucent()) {
        QColor shadow = hexColor("#050314");
        shadow.setAlphaF(0.6f);
        ShadowPainter::paint(p, card, ShadowStyle{shadow, cardRadius, 22, QPointF(0, 9)});
    }
    // Card, then the tail over its edge, then the tail's two slanted sides.
    p.setPen(Qt::NoPen);
    p.setBrush(VLOrbSurface::background());
    p.drawRoundedRect(card, cardRadius, cardRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(VLOrbSurface::border(), 1));
    // Inset by half a pixel with a matching radius, so the 1-pixel stroke lies inside the card's
    // filled edge.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);

    const QRectF arrow = arrowRect();
    const kit::TailPaths tail = kit::PopoverTailGeometry::paths({arrowWidth, arrowHeight}, tailDirection_, 1);
    auto toPath = [&](const kit::TailPath& t) {
        QPainterPath path;
        for (size_t i = 0; i < t.points.size(); ++i) {
            // Tail points carry x from the arrow's centre and y upward from the bottom of its box,
            // so y is flipped into widget coordinates here.
            const QPointF q(arrow.left() + arrowWidth / 2.0 + t.points[i].x, arrow.top() + arrowHeight - t.points[i].y);
            if (i == 0) path.moveTo(q);
            else path.lineTo(q);
        }
        if (t.closed) path.closeSubpath();
        return path;
    };
    p.setPen(Qt::NoPen);
    p.fillPath(toPath(tail.fill), VLOrbSurface::background());
    QPen stroke(VLOrbSurface::border(), 1);
    // Round caps and joins keep the tip and the ends where the sides meet the border smooth.
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    p.strokePath(toPath(tail.stroke), stroke);
}

// Sizes and lays out the card and returns it without showing the panel; a visible popover is also
// placed again.
QWidget* VLOrbPopover::renderCard() {
    sizeToFitCard();
    layoutCard();
    return card_;
}

}  // namespace zeduv
