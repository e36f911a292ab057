/*
 * Painting helpers for the permission cards. `TintedBox` draws an optional fill and border as one
 * rounded rectangle, and each `DynamicColor` is resolved against the widget at paint time.
 * `SymbolTile` loads its symbol once and paints a tinted rounded square with the symbol masked in
 * the tint. The free functions make labels wrap and derive colours from others.
 */
#include "Zeduv/Onboarding/PermissionCardParts.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/SymbolImage.h"

#include <QPainter>

namespace zeduv {

void makeWrapping(QWidget* label) {
    // Only a `KitLabel` gets word wrap; any other widget gets just the height-for-width policy.
    if (auto* kit = dynamic_cast<KitLabel*>(label)) kit->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

QColor withAlpha(QColor color, double alpha) {
    // This scales the existing alpha rather than replacing it: alpha 0.8 with 0.5 gives 0.4.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

DynamicColor withAlpha(const DynamicColor& color, double alpha) {
    // The dark and light colours are each scaled on their own, so both appearances keep the same
    // ratio.
    return vlDynamic(withAlpha(color.dark(), alpha), withAlpha(color.light(), alpha));
}

DynamicColor fixedColor(const QColor& color) { return vlDynamic(color, color); }

void TintedBox::setFill(std::optional<DynamicColor> fill) {
    fill_ = std::move(fill);
    update();
}

void TintedBox::setBorder(std::optional<DynamicColor> color, double width) {
    border_ = std::move(color);
    borderWidth_ = width;
    update();
}

void TintedBox::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

std::optional<QColor> TintedBox::fillColor() const {
    if (!fill_) return std::nullopt;
    return fill_->resolve(this);
}

std::optional<QColor> TintedBox::borderColor() const {
    if (!border_) return std::nullopt;
    return border_->resolve(this);
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so an inset of half the border width keeps the stroke inside
    // the widget. For example, width 2 gives inset 1 and turns radius 12 into 11.
    const double inset = border_ ? borderWidth_ / 2 : 0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(fill_ ? QBrush(fill_->resolve(this)) : QBrush(Qt::NoBrush));
    // A border of width 0 draws no pen at all, even when a colour is set.
    p.setPen(border_ && borderWidth_ > 0 ? QPen(border_->resolve(this), borderWidth_) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, std::max(0.0, radius_ - inset), std::max(0.0, radius_ - inset));
}

SymbolTile::SymbolTile(const std::string& symbolName, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), symbol_(SymbolImage::image(symbolName, 17, SymbolImage::Weight::medium)) {
    setFixedSize(side, side);
    setAccessibleName(accessibleName);
}

void SymbolTile::setTint(std::optional<QColor> tint) {
    // An unchanged tint returns without scheduling a repaint, which lets callers set it on every
    // paint.
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

bool SymbolTile::hasSymbol() const { return symbol_ && !symbol_->isNull(); }

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (tint_) {
        p.setPen(Qt::NoPen);
        // The background is drawn only when a tint is set. It uses 15% of the tint's own alpha.
        p.setBrush(withAlpha(*tint_, 0.15));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    // A missing or null symbol still leaves the tinted square drawn.
    if (!hasSymbol()) return;
    const double s = 17;
    // This centres a 17 px square in the tile: side 38 gives an offset of (38 − 17) / 2 = 10.5.
    const QRectF target((width() - s) / 2, (height() - s) / 2, s, s);
    GlyphMask::paint(p, target, *symbol_, tint_.value_or(QColor(Qt::white)));
}

}  // namespace zeduv
