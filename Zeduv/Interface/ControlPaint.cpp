#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Interface/HexColor.h"

#include <QPainter>

#include <algorithm>

namespace zeduv::ControlPaint {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor blended(const QColor& base, double fraction, const QColor& toward) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
    return QColor::fromRgbF(mix(base.redF(), toward.redF()), mix(base.greenF(), toward.greenF()),
                            mix(base.blueF(), toward.blueF()), mix(base.alphaF(), toward.alphaF()));
}

DynamicColor pair(const char* dark, const char* light) { return vlDynamic(hexColor(dark), hexColor(light)); }

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void applyComet(QLinearGradient& gradient, Appearance appearance) {
    const bool dark = appearance.isDark();
    gradient.setColorAt(0, hexColor(dark ? "#ffd257" : "#eda617"));
    gradient.setColorAt(0.5, hexColor(dark ? "#ff5ea8" : "#f03d8b"));
    gradient.setColorAt(1, hexColor(dark ? "#a76cff" : "#8a4fe8"));
}

QSizeF symbolSize(const QString&, int pointSize) { return {pointSize + 2.0, pointSize + 2.0}; }

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, int, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF r = rect.adjusted(2, 1, -2, -1);
    if (name == QLatin1String("chevron.up.chevron.down")) {
        const double mx = r.center().x();
        painter.drawPolyline(QPolygonF({{r.left(), r.top() + r.height() * 0.38}, {mx, r.top()}, {r.right(), r.top() + r.height() * 0.38}}));
        painter.drawPolyline(QPolygonF({{r.left(), r.bottom() - r.height() * 0.38}, {mx, r.bottom()}, {r.right(), r.bottom() - r.height() * 0.38}}));
    }
    painter.restore();
}

}  // namespace zeduv::ControlPaint
