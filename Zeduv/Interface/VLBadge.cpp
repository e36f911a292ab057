/*
 * Paints a capsule badge. Its Style gives one fill and text colour per kind, and only the custom
 * kind carries its own pair. No fill (aiStyle) makes paintEvent use a horizontal gradient instead.
 * The size comes from kit metrics applied to the measured text in the badge font. A text change
 * asks the layout for new geometry.
 */
#include "Zeduv/Interface/VLBadge.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace zeduv {

// Custom is the only kind that sets background_ and foreground_; textColor dereferences
// foreground_ only for it.
VLBadge::Style VLBadge::Style::custom(DynamicColor background, DynamicColor foreground) {
    Style style(Kind::custom);
    style.background_ = std::move(background);
    style.foreground_ = std::move(foreground);
    return style;
}

std::optional<DynamicColor> VLBadge::Style::fill() const {
    switch (kind_) {
    case Kind::custom: return background_;
    // No fill is the signal for paintEvent to paint the gradient.
    case Kind::aiStyle: return std::nullopt;
    case Kind::aiFailed: return VLColor::warning();
    case Kind::recommended: return VLColor::success();
    case Kind::active: return VLColor::accentSoft();
    case Kind::pinned: return VLColor::pin();
    case Kind::neutral: return ControlPaint::pair("#241f4a", "#efe4ff");
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

DynamicColor VLBadge::Style::textColor() const {
    switch (kind_) {
    case Kind::custom: return *foreground_;
    // The same colour in both appearances.
    case Kind::aiStyle: return ControlPaint::pair("#efe4ff", "#efe4ff");
    case Kind::aiFailed: return ControlPaint::pair("#3f1d08", "#ffffff");
    case Kind::recommended: return ControlPaint::pair("#14351f", "#ffffff");
    case Kind::active: return VLColor::onAccent();
    case Kind::pinned: return ControlPaint::pair("#332a05", "#ffffff");
    case Kind::neutral: return VLColor::textSecondary();
    }
    return VLColor::textSecondary();
}

VLBadge::VLBadge(const QString& text, Style style, Size size, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)), size_(size) {
    // With a fixed policy, layouts keep the badge at sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VLBadge::setText(const QString& text) {
    text_ = text;
    // The text's width changes sizeHint(), so the layout must ask again.
    updateGeometry();
    update();
}

QFont VLBadge::textFont() const { return VLFont::display(kit::badgeMetrics(size_).fontSize, 700); }

QSizeF VLBadge::textSize() const {
    const QFontMetricsF metrics(textFont());
    // The width is the text's advance and the height is the font's line height.
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

QRectF VLBadge::labelFrame() const {
    const QSizeF t = textSize();
    // The frame depends on both the widget's current size and the text's size.
    const auto f = kit::badgeLabelFrame(size_, width(), height(), t.width(), t.height());
    return {f.x, f.y, f.width, f.height};
}

QSize VLBadge::sizeHint() const {
    const QSizeF t = textSize();
    const auto s = kit::badgeIntrinsicSize(size_, t.width(), t.height());
    // Rounded up so the text is never cut: for example, 41.2 x 17.6 gives 42 x 18.
    return {static_cast<int>(std::ceil(s.width)), static_cast<int>(std::ceil(s.height))};
}

void VLBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // A radius of half the height gives round ends.
    const QPainterPath capsule = ControlPaint::roundedRect(bounds, cornerRadius());
    if (const auto fill = style_.fill()) {
        painter.fillPath(capsule, fill->resolve(this));
    } else {
        // The gradient runs left to right along the vertical centre.
        QLinearGradient gradient(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y());
        gradient.setColorAt(0, hexColor("#a76cff"));
        gradient.setColorAt(1, hexColor("#ff5ea8"));
        painter.fillPath(capsule, gradient);
    }
    painter.setFont(textFont());
    painter.setPen(style_.textColor().resolve(this));
    // A text wider than the frame cannot draw outside the widget.
    painter.setClipRect(bounds);
    painter.drawText(labelFrame(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace zeduv
