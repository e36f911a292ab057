/*
 * A flat button that takes no focus and paints itself: a rounded rectangle in the fill colour,
 * with a bold symbol image tinted and centred on it. Each setter stores its value and repaints;
 * the symbol image is fetched once per setSymbol.
 */
#include "Zeduv/History/SquareIconButton.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

SquareIconButton::SquareIconButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(0, 0, 0, 0);
}

void SquareIconButton::setSymbol(const std::string& name, double pointSize) {
    symbol_ = name;
    glyphSize_ = pointSize;
    // The image is looked up here rather than in paintEvent, so painting reuses it. The point size
    // is kept for centring.
    glyph_ = SymbolImage::image(name, pointSize, SymbolImage::Weight::bold);
    update();
}

void SquareIconButton::setColors(const DynamicColor& fill, const DynamicColor& tint) {
    fill_ = fill;
    tint_ = tint;
    update();
}

void SquareIconButton::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void SquareIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(shape, fill_.resolve(this));
    if (glyph_ && !glyph_->isNull()) {
        // Centres a glyphSize_ square, for example 11 points in a 22×22 button, which starts at
        // 5.5, 5.5. A missing or null image leaves only the filled shape.
        const QRectF target((width() - glyphSize_) / 2, (height() - glyphSize_) / 2, glyphSize_, glyphSize_);
        GlyphMask::paint(p, target, *glyph_, tint_.resolve(this));
    }
}

}  // namespace zeduv
