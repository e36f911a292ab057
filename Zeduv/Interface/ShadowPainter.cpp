/*
 * Paints soft drop shadows by rasterising a black rounded rectangle, blurring its alpha with
 * repeated box passes and tinting the result with the shadow colour. blurredShape caches the
 * blurred masks, and paint takes one and tints it. ShadowCompanion is a mouse-transparent sibling
 * stacked just under a target's branch; it repositions itself on move, resize, show and hide
 * events of the target and of the ancestors in between, and paints through paint.
 */
#include "Zeduv/Interface/ShadowPainter.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace zeduv {
namespace ShadowPainter {
namespace {

// A third of the blur per pass: three box passes of radius r spread like a Gaussian of ~blur.
int boxRadius(double blur) { return std::max(0, static_cast<int>(std::lround(blur / 3.0 * 1.5))); }

// Averages each entry over a window of 2 × radius + 1 using prefix sums. Near the ends, missing
// neighbours count as zero, so with radius 1 the line [0, 255, 0] becomes [85, 85, 85].
void blurLine(std::vector<int>& line, int radius) {
    const int n = static_cast<int>(line.size());
    if (radius <= 0 || n == 0) return;
    std::vector<int> prefix(n + 1, 0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + line[i];
    const int window = 2 * radius + 1;
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - radius), hi = std::min(n, i + radius + 1);
        line[i] = (prefix[hi] - prefix[lo]) / window;  // outside the image counts as empty
    }
}

}  // namespace

void boxBlurAlpha(QImage& image, int radius, int passes) {
    if (image.isNull() || radius <= 0) return;
    // Scan lines are read as QRgb below, so the image must first be 32-bit premultiplied.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y) * w + x] = qAlpha(line[x]);
    }
    std::vector<int> buffer;
    // Each pass blurs every row and then every column; repeated passes bring the spread closer to
    // a Gaussian.
    for (int pass = 0; pass < passes; ++pass) {
        buffer.assign(w, 0);
        for (int y = 0; y < h; ++y) {
            std::copy_n(alpha.begin() + static_cast<std::ptrdiff_t>(y) * w, w, buffer.begin());
            blurLine(buffer, radius);
            std::copy_n(buffer.begin(), w, alpha.begin() + static_cast<std::ptrdiff_t>(y) * w);
        }
        buffer.assign(h, 0);
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) buffer[y] = alpha[static_cast<std::size_t>(y) * w + x];
            blurLine(buffer, radius);
            for (int y = 0; y < h; ++y) alpha[static_cast<std::size_t>(y) * w + x] = buffer[y];
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only the alpha survives: each pixel is written as black with the blurred alpha, which is
        // already valid premultiplied, and paint supplies the colour later.
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y) * w + x]);
    }
}

int margin(const ShadowStyle& style) {
    // The companion's border must hold the blur plus the larger offset: blur 6 with offset (0, 3)
    // gives ceil(9) + 1 = 10.
    return static_cast<int>(std::ceil(style.blur + std::max(std::abs(style.offset.x()), std::abs(style.offset.y())))) + 1;
}

QImage blurredShape(QSize size, double radius, double blur) {
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    // Radius and blur are keyed in quarter pixels, so radii of 8.1 and 8.0 share the key 32.
    const Key key{size.width(), size.height(), static_cast<int>(std::lround(radius * 4)), static_cast<int>(std::lround(blur * 4))};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // A padding of ceil(blur) on every side leaves room for the blur to fade out before the image
    // edge.
    const int pad = static_cast<int>(std::ceil(blur));
    QImage image(size.width() + 2 * pad, size.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), radius, radius);
    }
    boxBlurAlpha(image, boxRadius(blur));
    // Clearing the whole cache once it passes 256 entries bounds its size without tracking use.
    if (cache.size() > 256) cache.clear();  // sizes of resizing views do not pile up
    cache.emplace(key, image);
    // The caller gets a QImage that shares data with the cached one. Painting into it detaches a
    // copy, so the cached mask stays untinted.
    return image;
}

void paint(QPainter& painter, const QRectF& shape, const ShadowStyle& style) {
    if (shape.isEmpty() || style.color.alpha() == 0) return;
    const QSize size(static_cast<int>(std::lround(shape.width())), static_cast<int>(std::lround(shape.height())));
    QImage tinted = blurredShape(size, style.radius, style.blur);
    {
        QPainter p(&tinted);
        // SourceIn keeps each pixel's alpha and replaces its colour, which tints the mask.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), style.color);
    }
    const int pad = static_cast<int>(std::ceil(style.blur));
    // Drawing pad pixels up and left of the offset shape lines up the unblurred rectangle inside
    // the padding with the shape.
    painter.drawImage(shape.topLeft() + style.offset - QPointF(pad, pad), tinted);
}

}  // namespace ShadowPainter

// The companion becomes a sibling of the target so it can be stacked beneath it; it lets clicks
// through and takes no focus.
ShadowCompanion::ShadowCompanion(QWidget* target) : QWidget(target ? target->parentWidget() : nullptr), target_(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (target) {
        target->installEventFilter(this);
        follow();
    }
}

void ShadowCompanion::setStyle(const ShadowStyle& style) {
    style_ = style;
    // A new style can change the margin, so the geometry is recomputed before repainting.
    follow();
    update();
}

void ShadowCompanion::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

void ShadowCompanion::setHost(QWidget* host) {
    // The host must be a different ancestor of the target; any other request is ignored.
    if (!target_ || !host || host == parentWidget() || !host->isAncestorOf(target_)) return;
    setParent(host);
    watchAncestors();
    follow();
}

void ShadowCompanion::watchAncestors() {
    for (const QPointer<QWidget>& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    // Each widget between the target and the companion's parent is watched, because moving one of
    // them moves the target relative to the companion without any event on the target itself.
    for (QWidget* w = target_ ? target_->parentWidget() : nullptr; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
}

QWidget* ShadowCompanion::holder() const {
    QWidget* w = target_;
    while (w && w->parentWidget() != parentWidget()) w = w->parentWidget();
    return w;
}

void ShadowCompanion::follow() {
    if (!target_ || !parentWidget()) return;
    const int m = ShadowPainter::margin(style_);
    const QPoint origin = target_->mapTo(parentWidget(), QPoint(0, 0));
    // The frame is the target's rect in the parent's coordinates, grown by the margin on all four
    // sides.
    setGeometry(QRect(origin, target_->size()).adjusted(-m, -m, m, m));
    setVisible(target_->isVisibleTo(parentWidget()));
    // Stacking under that holder keeps the shadow just beneath the target's branch and above
    // earlier siblings.
    if (QWidget* under = holder()) stackUnder(under);
    update();
}

QRectF ShadowCompanion::shadowShape() const {
    return target_ ? QRectF(0, 0, target_->width(), target_->height()) : QRectF();
}

bool ShadowCompanion::eventFilter(QObject* watched, QEvent* event) {
    // Events of watched ancestors count as well as the target's own. None is consumed, since the
    // base filter's answer is returned.
    const bool between = std::any_of(watched_.begin(), watched_.end(), [watched](const QPointer<QWidget>& w) { return w == watched; });
    if (watched == target_ || between) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: follow(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowCompanion::paintEvent(QPaintEvent*) {
    if (!target_) return;
    QPainter p(this);
    p.setOpacity(shadowOpacity());
    ShadowStyle s = style_;
    // A dynamic colour, when set, replaces the style's colour and is resolved in the target's
    // appearance.
    if (color_) s.color = color_->resolve(target_.data());
    const int m = ShadowPainter::margin(style_);
    // The shape is shifted by the margin because the companion's origin lies that far above and to
    // the left of the target.
    ShadowPainter::paint(p, shadowShape().translated(m, m), s);
}

}  // namespace zeduv
