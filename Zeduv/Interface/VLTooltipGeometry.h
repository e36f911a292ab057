#pragma once
// The sums behind a tooltip: text sizes, the screen of an anchor, the plate's outline and
// where the panel goes. Rectangles are screen points with y growing upward (origin at the
// primary screen's bottom-left); the panel converts its frame once through ScreenPoints.
#include "Zeduv/Interface/VLTooltipEdge.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace zeduv::VLTooltipGeometry {

constexpr double maxTextWidth = 196;
constexpr double textInsetX = 12;
constexpr double textInsetY = 9;
constexpr double titleDetailGap = 2;
constexpr double arrowHeight = 5;
constexpr double arrowHalfWidth = 5;
constexpr double cornerRadius = 12;
constexpr double anchorGap = 8;
constexpr double screenMargin = 8;
constexpr double arrowEndDistance = 17;

// The wrapped size of `text` at `maxWidth` (ceil of each side); an empty text is (0, 0).
QSizeF measure(const QString& text, const QFont& font, double maxWidth);

// The first frame that holds the rectangle's centre.
std::optional<int> screenIndex(const QRectF& rect, const std::vector<QRectF>& screenFrames);

// The plate with its arrow; y up, plate corners of 12, the tip at x = plate.minX + arrowX.
QPainterPath outline(const QRectF& plate, VLTooltipEdge edge, double arrowCenterX);

struct Layout {
    QRectF panel;  // screen points, y up
    VLTooltipEdge edge = VLTooltipEdge::below;
    double arrowCenterX = 0;  // from the panel's left edge
    QRectF plate;             // in the panel, y up
};

// Where a plate of the given text sizes goes beside `anchor` in the visible frame: the
// preferred side when it fits, else the other when that fits, else the preferred side
// clamped in. `detailSize` is empty without a detail line.
Layout place(const QRectF& anchor, VLTooltipEdge preferred, const QSizeF& titleSize, const QSizeF& detailSize,
             const QRectF& visibleFrame);

}  // namespace zeduv::VLTooltipGeometry
