/*
 * Turns SVG glyph data into a black alpha mask and paints that mask in any colour. render draws
 * the SVG once, at a density of at least 2, and keeps only how dark each pixel is. tinted and
 * paint then colour the mask through source-in compositing and draw it scaled into a target, so
 * one mask serves every colour.
 */
#include "Zeduv/Interface/GlyphMask.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace zeduv::GlyphMask {

QImage render(const QByteArray& svg, double size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || size <= 0) return {};
    const double screenRatio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    // A density of at least 2 keeps the mask sharp on a denser screen: size 10 on a 1.5 screen
    // gives ceil(10 * 2) = 20 pixels.
    const double ratio = std::max(2.0, screenRatio);
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
    }
    // Ink is what is dark: white drawn over a fill cuts it out (a check mark in a disc).
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            const int light = std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])});
            // Ink is alpha minus the brightest channel: opaque black keeps 255, and opaque white
            // gives 0, which cuts the fill out.
            line[x] = qRgba(0, 0, 0, std::max(0, a - light));
        }
    }
    // Painters then treat the mask as `size` logical pixels: 20 pixels for size 10 gives a ratio
    // of 2.
    image.setDevicePixelRatio(pixels / size);
    return image;
}

QImage tinted(const QImage& mask, const QColor& color) {
    if (mask.isNull()) return {};
    QImage out = mask;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, out.width(), out.height()), color);
    return out;
}

void paint(QPainter& painter, const QRectF& target, const QImage& mask, const QColor& color) {
    if (mask.isNull()) return;
    const QImage t = tinted(mask, color);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, t, QRectF(0, 0, t.width(), t.height()));
    painter.restore();
}

}  // namespace zeduv::GlyphMask
