/*
 * Colour helpers clamp their fraction or alpha to 0..1. roundedRect caps its radius, and
 * paintDimmed draws into an offscreen layer only when it has to fade the whole group.
 */
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Interface/HexColor.h"

#include <QPixmap>

#include <algorithm>

namespace zeduv::ControlPaint {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor blended(const QColor& base, double fraction, const QColor& toward) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Example: a base component of 0.2 blended toward 1.0 at fraction 0.5 gives 0.6.
    const auto mix = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
    return QColor::fromRgbF(mix(base.redF(), toward.redF()), mix(base.greenF(), toward.greenF()),
                            mix(base.blueF(), toward.blueF()), mix(base.alphaF(), toward.alphaF()));
}

DynamicColor pair(const char* dark, const char* light) { return vlDynamic(hexColor(dark), hexColor(light)); }

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // A 40 by 20 rect with radius 14 gets radius 10; a negative radius becomes 0.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintDimmed(QWidget* view, double opacity, const std::function<void(QPainter&)>& paint) {
    if (opacity >= 1) {
        QPainter painter(view);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        return;
    }
    const qreal ratio = view->devicePixelRatioF();
    // The layer is sized in device pixels and tagged with the ratio, so the group stays sharp on
    // scaled screens.
    QPixmap layer(view->size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    QPainter painter(view);
    // Opacity is applied once to the finished layer, so overlapping shapes do not show through
    // each other.
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, layer);
}

}  // namespace zeduv::ControlPaint
