#pragma once
// SVG glyphs (dark ink on transparent; white cuts the ink out) as untinted alpha masks (rendered once per size, at least at twice the pixel
// density), tinted with the view's colour at paint time.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace zeduv::GlyphMask {

// The SVG drawn into a square mask of `size` logical pixels; a null image when the data is
// not a readable SVG.
QImage render(const QByteArray& svg, double size);
// The mask filled with `color` where it is opaque.
QImage tinted(const QImage& mask, const QColor& color);
// Draws the mask tinted into `target`.
void paint(QPainter& painter, const QRectF& target, const QImage& mask, const QColor& color);

}  // namespace zeduv::GlyphMask
