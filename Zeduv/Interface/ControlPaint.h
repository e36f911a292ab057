#pragma once
// Small colour and drawing helpers shared by the kit's controls.
#include "Zeduv/Interface/DynamicColor.h"

#include "Zeduv/Interface/Appearance.h"

#include <QColor>
#include <QLinearGradient>
#include <QSizeF>
#include <QString>

class QPainter;
#include <QPainterPath>
#include <QRectF>

namespace zeduv::ControlPaint {

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
// `fraction` of the way from `base` toward `toward`, every component (alpha included).
QColor blended(const QColor& base, double fraction, const QColor& toward);
// A dark and light pair from two hex literals.
DynamicColor pair(const char* dark, const char* light);
// A rounded rectangle; the radius is limited to half the shorter side.
QPainterPath roundedRect(const QRectF& rect, double radius);
// The comet colours of the appearance on a gradient at 0, 0.5 and 1.
void applyComet(QLinearGradient& gradient, Appearance appearance);
// A system symbol at a point size: its size, and painted tinted into a rectangle.
QSizeF symbolSize(const QString& name, int pointSize);
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, int pointSize, const QColor& tint);

}  // namespace zeduv::ControlPaint
