/*
 * A flat button that takes no focus, whose setters only store paint state and schedule a repaint.
 * paintEvent draws an optional rounded fill, then the glyph through GlyphMask in the tint, both at
 * the button's opacity.
 */
#include "Zeduv/History/CardGlyphButton.h"

#include "Zeduv/Interface/GlyphMask.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

CardGlyphButton::CardGlyphButton(QWidget* parent) : VLTooltipButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void CardGlyphButton::setGlyph(std::shared_ptr<const QImage> glyph, double pointSize) {
    glyph_ = std::move(glyph);
    glyphSize_ = pointSize;
    update();
}

void CardGlyphButton::setTint(const DynamicColor& tint) {
    tint_ = tint;
    update();
}

void CardGlyphButton::setTint(const QColor& tint) {
    tint_.reset();
    fixedTint_ = tint;
    update();
}

void CardGlyphButton::setFill(const std::optional<DynamicColor>& fill) {
    fill_ = fill;
    update();
}

void CardGlyphButton::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void CardGlyphButton::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

// A dynamic tint is resolved against this widget at call time and takes precedence. Setting a
// plain QColor clears it.
QColor CardGlyphButton::tintColor() const { return tint_ ? tint_->resolve(this) : fixedTint_; }

std::optional<QColor> CardGlyphButton::fillColor() const {
    if (!fill_) return std::nullopt;
    return fill_->resolve(this);
}

void CardGlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    if (fill_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, fill_->resolve(this));
    }
    if (glyph_ && !glyph_->isNull()) {
        // The glyph square is the point size capped by the shorter side, then centred: 19 in a 30
        // x 16 button gives a 16 square at x 7, y 0.
        const double s = std::min<double>(glyphSize_, std::min(width(), height()));
        GlyphMask::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), *glyph_, tintColor());
    }
}

}  // namespace zeduv
