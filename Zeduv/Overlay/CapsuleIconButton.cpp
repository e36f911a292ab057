/*
 * Draws and drives one capsule button. The fill, the code's arrival and the flash are tweened
 * through keyed animations whose callbacks hold a QPointer, so a destroyed button is never
 * touched; when motion is reduced, the values jump instead. A left press starts a hold timer when
 * there is a secondary action, and the release then either swallows the click after a fired hold
 * or runs the primary action if it lands inside. Callbacks are copied before they are called, so
 * reassigning a member during the call keeps the running function alive.
 */
#include "Zeduv/Overlay/CapsuleIconButton.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLFont.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace zeduv {
namespace {

constexpr int fillMs = 120;
constexpr int codeMs = 90;
constexpr int flashMs = 140;
constexpr double buttonGlyphSize = 16;

// Codes shorter than three UTF-16 units use 12.5, longer ones 10.5, so "EN" gives 12.5.
QFont codeFontFor(const std::string& text) {
    QFont font = VLFont::system(QString::fromStdString(text).size() < 3 ? 12.5 : 10.5, QFont::DemiBold);
    return font;
}

}  // namespace

QColor CapsuleIconButton::glyphDefault() { return hexColor("#b8afe6"); }
QColor CapsuleIconButton::glyphHover() { return hexColor("#1b0d33"); }
QColor CapsuleIconButton::fillColor() { return hexColor("#a76cff"); }

// The face starts as the given glyph. The code font is prepared at the two-letter size, so
// codeFrame has a font before any code arrives.
CapsuleIconButton::CapsuleIconButton(QuickAccessFanAction id, VLIcon::Name glyph, std::string tooltip,
                                     std::function<void()> action, QWidget* parent)
    : QWidget(parent), action(std::move(action)), id_(id), tooltip_(std::move(tooltip)),
      content_(Content::glyphOf(glyph)), codeFont_(codeFontFor("EN")) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    resize(static_cast<int>(side), static_cast<int>(side));
    glyphMask_ = VLIcon::glyph(glyph, buttonGlyphSize);
    refreshAccessibleName();
}

// Cancels a pending hold, so its timer does not fire for a button that is gone.
CapsuleIconButton::~CapsuleIconButton() { cancelHold(); }

void CapsuleIconButton::setTooltip(std::string tooltip) {
    tooltip_ = std::move(tooltip);
    refreshAccessibleName();
}

void CapsuleIconButton::setTooltipDetail(std::optional<std::string> detail) {
    tooltipDetail_ = std::move(detail);
    refreshAccessibleName();
}

std::string CapsuleIconButton::accessibilityText() const {
    if (tooltipDetail_ && !tooltipDetail_->empty()) return tooltip_ + ", " + *tooltipDetail_;
    return tooltip_;
}

void CapsuleIconButton::refreshAccessibleName() { setAccessibleName(QString::fromStdString(accessibilityText())); }

void CapsuleIconButton::setPinned(bool pinned) {
    if (pinned == isPinned_) return;
    isPinned_ = pinned;
    applyFill(true);
}

void CapsuleIconButton::setShowsEmptyDot(bool shows) {
    showsEmptyDot_ = shows;
    update();
}

// alpha_ multiplies every layer that paintEvent draws.
void CapsuleIconButton::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

// ---- Fill and face ----

void CapsuleIconButton::applyFill(bool animated) {
    // The fill shows while hovered or pinned, so unpinning a hovered button keeps the target at 1.
    // A tween starts from the current fillOpacity_, so reversing mid-fade continues from where it
    // is. The jump path removes a running tween first, so the tween cannot overwrite the new
    // value.
    showsFill_ = isHovered_ || isPinned_;
    const double target = showsFill_ ? 1.0 : 0.0;
    if (animated && !MotionPreference::reduceMotion()) {
        QPointer<CapsuleIconButton> self(this);
        animations_.animate("fill", fillOpacity_, target, fillMs, TimingCurve::easeOut(), [self](const QVariant& v) {
            if (!self) return;
            self->fillOpacity_ = v.toDouble();
            self->update();
        });
    } else {
        animations_.remove("fill");
        fillOpacity_ = target;
    }
    update();
}

// Rebuilds the font or the glyph mask for the new face and snaps the fill to its target without
// animation.
void CapsuleIconButton::applyContent() {
    if (content_.kind == Content::Kind::code) {
        codeFont_ = codeFontFor(content_.text);
    } else {
        glyphMask_ = VLIcon::glyph(content_.glyph, buttonGlyphSize);
    }
    applyFill(false);
    update();
}

void CapsuleIconButton::setContent(const Content& content) {
    // Equal content (same kind, with the same glyph or the same text) does nothing, not even a
    // redraw.
    if (content == content_) return;
    content_ = content;
    applyContent();
}

void CapsuleIconButton::setContent(const Content& content, bool animated) {
    setContent(content);
    // The arrival plays even when the content was equal, since the equality check above only skips
    // the redraw.
    if (animated && content.kind == Content::Kind::code && !MotionPreference::reduceMotion()) playCodeArrival();
}

void CapsuleIconButton::playCodeArrival() {
    QPointer<CapsuleIconButton> self(this);
    // The code starts 2 px low and transparent, then rises to 0 and fades to 1 over 90 ms, while
    // the flash fades from 1 to 0 over 140 ms.
    codeRise_ = 2;
    codeOpacity_ = 0;
    animations_.animate("codeRise", 2.0, 0.0, codeMs, TimingCurve::easeOut(), [self](const QVariant& v) {
        if (!self) return;
        self->codeRise_ = v.toDouble();
        self->update();
    });
    animations_.animate("codeFade", 0.0, 1.0, codeMs, TimingCurve::standard(), [self](const QVariant& v) {
        if (!self) return;
        self->codeOpacity_ = v.toDouble();
        self->update();
    });
    // The flash stays at its end value until it is taken away.
    flashOpacity_ = 1.0;
    animations_.animate("flash", 1.0, 0.0, flashMs, TimingCurve::standard(), [self](const QVariant& v) {
        // Once the removal timer has reset flashOpacity_, any late tween value is ignored.
        if (!self || !self->flashOpacity_) return;
        self->flashOpacity_ = v.toDouble();
        self->repaintFlash();
    });
    // A removal pending from an earlier arrival is cancelled, so it cannot clear this flash early.
    if (flashRemoval_) flashRemoval_->cancel();
    flashRemoval_ = KitTimers::current().singleShot(std::chrono::milliseconds(flashMs), this, [self] {
        if (!self) return;
        self->animations_.remove("flash");
        self->flashOpacity_.reset();
        self->repaintFlash();
    });
    repaintFlash();
}

void CapsuleIconButton::repaintFlash() {
    // The flash reaches 4 beyond the button: its parent paints it.
    if (QWidget* parent = parentWidget()) parent->update(geometry().adjusted(-5, -5, 5, 5));
    update();
}

// The height is rounded up to whole pixels, centred, then raised half a pixel. For example, a
// 30-px button with 15.2-px metrics gives h 16 and y 6.5.
QRectF CapsuleIconButton::codeFrame() const {
    const QFontMetricsF metrics(codeFont_);
    const double h = std::ceil(metrics.height());
    return {0, (height() - h) / 2 - 0.5, static_cast<double>(width()), h};
}

// A 7 × 7 dot in the bottom-right corner: on a 30 × 30 button it sits at (21, 19), 2 px from the
// right edge and 4 px from the bottom.
QRectF CapsuleIconButton::dotFrame() const { return {width() - 9.0, height() - 4.0 - 7.0, 7, 7}; }

void CapsuleIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    const QRectF bounds = rect();
    // The pill's radius is half the height, which makes a square button a circle.
    if (fillOpacity_ > 0) {
        p.save();
        p.setOpacity(alpha_ * fillOpacity_);
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor());
        p.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        p.restore();
    }
    const QColor ink = glyphColor();
    if (content_.kind == Content::Kind::code) {
        p.save();
        p.setOpacity(alpha_ * codeOpacity_);
        p.setFont(codeFont_);
        p.setPen(ink);
        p.drawText(codeFrame().translated(0, codeRise_), Qt::AlignCenter, QString::fromStdString(content_.text));
        p.restore();
    } else if (glyphMask_) {
        // A 7-px inset on a 30-px button leaves a 16-px square, the size the mask was made at.
        GlyphMask::paint(p, bounds.adjusted(7, 7, -7, -7), *glyphMask_, ink);
    }
    if (showsEmptyDot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor("#c9a6ff"));
        p.drawRoundedRect(dotFrame(), 3.5, 3.5);
    }
}

// ---- Pointer ----

void CapsuleIconButton::setHovered(bool hovered) {
    // Leaving cancels a pending hold, so dragging off a held button never fires the secondary
    // action.
    if (hovered == isHovered_) return;
    if (!hovered) cancelHold();
    isHovered_ = hovered;
    applyFill(true);
    if (onHoverChange) {
        auto report = onHoverChange;
        report(this, hovered);
    }
}

void CapsuleIconButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void CapsuleIconButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

bool CapsuleIconButton::holdPending() const { return holdTimer_ && holdTimer_->isActive(); }

void CapsuleIconButton::cancelHold() {
    if (holdTimer_) holdTimer_->cancel();
    holdTimer_.reset();
}

// holdFired_ makes the next left release swallow the click instead of running the primary action.
void CapsuleIconButton::fireHold() {
    holdTimer_.reset();
    holdFired_ = true;
    if (auto secondary = secondaryAction) secondary();
}

// Each left press clears holdFired_ and replaces any earlier hold timer. Without a secondary
// action, no timer starts and a long press acts as a plain click.
void CapsuleIconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
        if (secondaryAction) {
            holdFired_ = false;
            cancelHold();
            QPointer<CapsuleIconButton> self(this);
            holdTimer_ = KitTimers::current().singleShot(std::chrono::milliseconds(holdMs), this, [self] {
                if (self) self->fireHold();
            });
        }
    } else if (event->button() == Qt::RightButton) {
        rightPressed_ = true;
    }
    event->accept();  // the press is not passed on
}

void CapsuleIconButton::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held, Qt keeps the pointer's events here: leaving and coming back
    // are seen from the position.
    if (leftPressed_ || rightPressed_) setHovered(rect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void CapsuleIconButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        mouseUp(event->position());
    } else if (event->button() == Qt::RightButton && rightPressed_) {
        rightPressed_ = false;
        rightMouseUp(event->position());
    }
    event->accept();
}

// A release outside the button runs nothing. The hold is cancelled first, so a release just before
// 400 ms counts as a click.
void CapsuleIconButton::mouseUp(const QPointF& position) {
    cancelHold();
    if (holdFired_) {
        holdFired_ = false;
        return;
    }
    if (QRectF(rect()).contains(position) && action) {
        auto primary = action;
        primary();
    }
}

// A right click runs the secondary action only if released inside. It leaves holdFired_ as it was.
void CapsuleIconButton::rightMouseUp(const QPointF& position) {
    cancelHold();
    if (QRectF(rect()).contains(position) && secondaryAction) {
        auto secondary = secondaryAction;
        secondary();
    }
}

}  // namespace zeduv
