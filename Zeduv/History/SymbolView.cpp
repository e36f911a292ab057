/*
 * Paints one symbol image in a single colour, scaled to the largest centred square that fits the
 * widget. The image is fetched once in the constructor, and the size hint is the point size
 * rounded up.
 */
#include "Zeduv/History/SymbolView.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"

#include <QPainter>

#include <cmath>

namespace zeduv {

SymbolView::SymbolView(const std::string& name, double pointSize, SymbolImage::Weight weight, QColor color, QWidget* parent)
    : QWidget(parent),
      name_(name),
      pointSize_(pointSize),
      color_(color),
      image_(SymbolImage::image(name, pointSize, weight)) {
    // Mouse events pass through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SymbolView::sizeHint() const {
    const int s = static_cast<int>(std::ceil(pointSize_));
    return {s, s};
}

void SymbolView::paintEvent(QPaintEvent*) {
    if (!hasImage()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the shorter side. For a 20×12 view, a 12-point square is drawn starting at x = 4.
    const double s = std::min<double>(width(), height());
    GlyphMask::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), *image_, color_);
}

}  // namespace zeduv
