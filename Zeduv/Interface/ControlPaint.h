#pragma once
// Small colour and drawing helpers shared by the kit's controls.
#include "Zeduv/Interface/DynamicColor.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <functional>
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
// Paints a view's contents at `opacity` as one group (overlapping parts do not show through
// each other), as a dimmed control looks; at full opacity it paints directly.
void paintDimmed(QWidget* view, double opacity, const std::function<void(QPainter&)>& paint);

}  // namespace zeduv::ControlPaint
