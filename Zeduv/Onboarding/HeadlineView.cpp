/*
 * Draws the welcome headline from three strings, with the layout chosen by `HeadlineLayout` and
 * cached per width. Plain segments are drawn in the primary text colour. Accent segments are
 * filled with the comet gradient through a glyph mask. Resizing recomputes the cache, and the size
 * hint and height-for-width reuse it when the width matches. Right-to-left text is right-aligned
 * line by line.
 */
#include "Zeduv/Onboarding/HeadlineView.h"

#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLGradient.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zeduv {

HeadlineView::HeadlineView(QString line1, QString plain, QString accent, QWidget* parent)
    : QWidget(parent), line1_(std::move(line1)), plain_(std::move(plain)), accent_(std::move(accent)) {
    // Direction is fixed at construction from all three strings together.
    isRTL_ = HeadlineLayout::containsRightToLeft(line1_ + plain_ + accent_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

HeadlineLayout HeadlineView::computeLayout(double maxWidth) const {
    return HeadlineLayout::compute(line1_, plain_, accent_, isRTL_, maxWidth);
}

QSize HeadlineView::sizeHint() const {
    // Once laid out, the hint reports the laid-out width and cached height; before that, it
    // computes at the default width.
    if (cachedLayout_) return {static_cast<int>(laidOutWidth_), static_cast<int>(cachedLayout_->height())};
    const double w = laidOutWidth_ > 0 ? laidOutWidth_ : HeadlineLayout::defaultWidth;
    return {static_cast<int>(w), static_cast<int>(computeLayout(w).height())};
}

int HeadlineView::heightForWidth(int width) const {
    // The cache serves only the width it was computed for, within half a point; any other width is
    // laid out afresh.
    if (cachedLayout_ && std::abs(width - laidOutWidth_) <= 0.5) return static_cast<int>(cachedLayout_->height());
    return static_cast<int>(computeLayout(width > 0 ? width : HeadlineLayout::defaultWidth).height());
}

void HeadlineView::resizeEvent(QResizeEvent*) {
    // Resizes that keep the width skip relayout, so height-only changes do not recompute.
    if (std::abs(width() - laidOutWidth_) <= 0.5) return;
    laidOutWidth_ = width();
    cachedLayout_ = computeLayout(laidOutWidth_);
    // The height may change with the new layout, so the parent layout is asked to query it again.
    updateGeometry();
    update();
}

QSize HeadlineView::maskPixelSize(double w, double height, double scale) {
    // A zero, negative or non-finite scale falls back to 2, and any scale is kept within 1 to 4.
    // For example, width 100, height 120 and scale 2 give 224×240 pixels; the 12 extra points are
    // the 6-point margin on each side.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 2;
    scale = std::clamp(scale, 1.0, 4.0);
    return {static_cast<int>(std::ceil((w + 12) * scale)), static_cast<int>(std::ceil(height * scale))};
}

double HeadlineView::lineStart(const HeadlineLine& line, double size) const {
    // In right-to-left text, each line ends at the right edge.
    return isRTL_ ? width() - HeadlineLayout::width(line, size) : 0;
}

void HeadlineView::paintEvent(QPaintEvent*) {
    const HeadlineLayout layout = cachedLayout_ ? *cachedLayout_ : computeLayout(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = HeadlineLayout::font(layout.size);
    const QFontMetricsF metrics(font);
    // Lines sit in the middle of their advance.
    const double firstBaseline = metrics.ascent() + (layout.advance - (metrics.ascent() + metrics.descent())) / 2;
    const QColor ink = VLColor::textPrimary().resolve(this);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const auto& line = layout.lines[i];
        const double baseline = firstBaseline + static_cast<double>(i) * layout.advance;
        double x = lineStart(line, layout.size);
        for (const auto& segment : line) {
            const double w = metrics.horizontalAdvance(segment.text);
            if (segment.isAccent) {
                drawAccent(p, segment.text, x, baseline, w, font);
            } else {
                p.setFont(font);
                p.setPen(ink);
                p.drawText(QPointF(x, baseline), segment.text);
            }
            // Segments sit end to end, each at its own measured advance.
            x += w;
        }
    }
}

void HeadlineView::drawAccent(QPainter& p, const QString& text, double x, double baseline, double w, const QFont& font) {
    // A painter without a device is treated as scale 2.
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 2;
    const QSize pixels = maskPixelSize(w, height(), scale);
    // The same clamp as in `maskPixelSize`, so the mask painter's scale matches the pixel size
    // computed from it.
    const double s = std::clamp(scale > 0 && std::isfinite(scale) ? scale : 2.0, 1.0, 4.0);
    // With no pixels to draw into (for example, a zero-height widget), the accent falls back to
    // plain primary ink.
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        p.setFont(font);
        p.setPen(VLColor::textPrimary().resolve(this));
        p.drawText(QPointF(x, baseline), text);
        return;
    }
    // The glyphs in white on black, one byte per pixel: the mask of the gradient.
    QImage mask(pixels, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.setRenderHint(QPainter::TextAntialiasing);
        m.scale(s, s);
        m.setFont(font);
        m.setPen(Qt::white);
        // The text sits 6 points in from the mask's left edge, leaving room for glyph overhang.
        // The baseline is unchanged, because the mask spans the widget's full height from its top.
        m.drawText(QPointF(6, baseline), text);
    }
    const auto comet = VLGradient::cometColors(Appearance::of(this));
    QImage fill(pixels, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter g(&fill);
        // The gradient spans only the accent's mask, from left to right, with the three comet
        // colours at its start, middle and end.
        QLinearGradient gradient(0, 0, pixels.width(), 0);
        gradient.setColorAt(0, comet[0]);
        gradient.setColorAt(0.5, comet[1]);
        gradient.setColorAt(1, comet[2]);
        g.fillRect(fill.rect(), gradient);
    }
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* coverage = mask.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(fill.scanLine(y));
        for (int i = 0; i < pixels.width(); ++i) {
            const int a = coverage[i];
            const QRgb c = row[i];
            // Multiplying all four premultiplied channels by coverage keeps the pixel
            // premultiplied. For example, coverage 128 turns a channel value of 200 into 100.
            row[i] = qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, qAlpha(c) * a / 255);
        }
    }
    fill.setDevicePixelRatio(s);
    // The image goes back 6 points to the left, matching the offset used when drawing the mask, so
    // the glyphs land at `x`.
    p.drawImage(QRectF(x - 6, 0, w + 12, height()), fill);
}

}  // namespace zeduv
