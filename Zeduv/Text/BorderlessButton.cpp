#include "Zeduv/Text/BorderlessButton.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/VLColor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zeduv {

BorderlessButton::BorderlessButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), tint_(VLColor::textTertiary()) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BorderlessButton::BorderlessButton(std::string symbol, double pointSize, SymbolImage::Weight weight, QSize size,
                                   QWidget* parent)
    : QAbstractButton(parent), tint_(VLColor::textTertiary()), symbol_(std::move(symbol)), pointSize_(pointSize),
      weight_(weight), fixed_(size) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void BorderlessButton::setTint(const DynamicColor& tint) {
    tint_ = tint;
    update();
}

QSize BorderlessButton::sizeHint() const {
    if (fixed_) return *fixed_;
    const QFontMetricsF fm(font());
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2, static_cast<int>(std::ceil(fm.height()))};
}

void BorderlessButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = tint_.resolve(this);
    if (isDown()) ink = ink.darker(130);
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.45);
    if (!symbol_.empty()) {
        const auto mask = SymbolImage::image(symbol_, pointSize_, weight_);
        if (mask->isNull()) return;
        const QRectF target((width() - pointSize_) / 2, (height() - pointSize_) / 2, pointSize_, pointSize_);
        GlyphMask::paint(p, target, *mask, ink);
        return;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace zeduv
