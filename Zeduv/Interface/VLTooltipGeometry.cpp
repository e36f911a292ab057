/*
 * Pure geometry in y-up screen points, with no state. measure gives the wrapped, width-capped size
 * of a text. screenIndex finds which frame holds an anchor's centre. place turns the anchor, the
 * text sizes and the visible frame into a panel frame, a side, an arrow position and a plate
 * rectangle. outline turns that plate rectangle and arrow position into the path the plate view
 * paints.
 */
#include "Zeduv/Interface/VLTooltipGeometry.h"

#include "Zeduv/Interface/PlainText.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace zeduv::VLTooltipGeometry {

QSizeF measure(const QString& text, const QFont& font, double maxWidth) {
    // An empty text gives a zero size, which place reads as "no detail line".
    if (text.isEmpty()) return {0, 0};
    // A word longer than the line wraps inside itself instead of running off the plate.
    const QSizeF box = PlainText::wrappedSize(text, font, maxWidth);
    // Width is capped at maxWidth and both sides are rounded up; a box of 150.2×31.4 becomes
    // 151×32.
    return {std::ceil(std::min(maxWidth, box.width())), std::ceil(box.height())};
}

// The first matching frame wins where screens overlap.
std::optional<int> screenIndex(const QRectF& rect, const std::vector<QRectF>& frames) {
    const QPointF centre = rect.center();
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRectF& f = frames[i];
        // Half-open, as the platform's point-in-rect test.
        if (centre.x() >= f.left() && centre.x() < f.right() && centre.y() >= f.top() && centre.y() < f.bottom())
            return int(i);
    }
    // No result when the centre falls in a gap between screens or outside all of them.
    return std::nullopt;
}

// a is the arrow tip's offset from r.left(); minY is the plate's bottom edge on screen.
QPainterPath outline(const QRectF& r, VLTooltipEdge edge, double a) {
    // y up: r.top() is minY, r.bottom() is maxY.
    const double k = cornerRadius;
    const double tip = r.left() + a;
    const double minY = r.top();
    const double maxY = r.bottom();
    QPainterPath p;
    // The path runs anticlockwise in y-up terms, starting on the left side just above the
    // bottom-left corner.
    p.moveTo(r.left(), minY + k);
    // Qt's arc angles are for a y-down frame: in these y-up coordinates an angle a is -a,
    // so each quarter turn sweeps -90.
    p.arcTo(QRectF(r.left(), minY, 2 * k, 2 * k), 180, -90);
    // "above" puts the panel over its anchor, so the arrow leaves the bottom edge (minY) and
    // points down, 2 × arrowHalfWidth wide at its base.
    if (edge == VLTooltipEdge::above) {
        p.lineTo(tip - arrowHalfWidth, minY);
        p.lineTo(tip, minY - arrowHeight);
        p.lineTo(tip + arrowHalfWidth, minY);
    }
    p.lineTo(r.right() - k, minY);
    p.arcTo(QRectF(r.right() - 2 * k, minY, 2 * k, 2 * k), 90, -90);
    p.lineTo(r.right(), maxY - k);
    p.arcTo(QRectF(r.right() - 2 * k, maxY - 2 * k, 2 * k, 2 * k), 0, -90);
    // "below" puts the arrow on the top edge (maxY), pointing up at the anchor.
    if (edge == VLTooltipEdge::below) {
        p.lineTo(tip + arrowHalfWidth, maxY);
        p.lineTo(tip, maxY + arrowHeight);
        p.lineTo(tip - arrowHalfWidth, maxY);
    }
    p.lineTo(r.left() + k, maxY);
    p.arcTo(QRectF(r.left(), maxY - 2 * k, 2 * k, 2 * k), 270, -90);
    p.closeSubpath();
    return p;
}

Layout place(const QRectF& anchor, VLTooltipEdge preferred, const QSizeF& titleSize, const QSizeF& detailSize,
             const QRectF& v) {
    const double vMinX = v.left(), vMaxX = v.right(), vMinY = v.top(), vMaxY = v.bottom();
    const double aMinY = anchor.top(), aMaxY = anchor.bottom();
    double textWidth = titleSize.width();
    // Plate height is the title plus top and bottom insets, and a detail adds its height and the
    // gap. A title of 16 and a detail of 14 give 16 + 18 + 14 + 2 = 50, so P = 50 and H = 55.
    double t = titleSize.height() + 2 * textInsetY;
    if (!detailSize.isEmpty()) {
        textWidth = std::max(textWidth, detailSize.width());
        t += detailSize.height() + titleDetailGap;
    }
    const double P = std::ceil(t);
    const double H = P + arrowHeight;
    // A text width of 151 gives W = 151 + 24 = 175.
    const double W = std::ceil(std::min(textWidth, maxTextWidth)) + 2 * textInsetX;

    // In y-up terms, "above" fits when the panel's top (aMaxY + gap + H) stays under the visible
    // top less the margin.
    const bool fitsAbove = aMaxY + anchorGap + H <= vMaxY - screenMargin;
    const bool fitsBelow = aMinY - anchorGap - H >= vMinY + screenMargin;
    bool above = preferred == VLTooltipEdge::above;
    // When neither side fits, or both do, the preferred side is kept.
    if (above && !fitsAbove && fitsBelow) above = false;
    else if (!above && !fitsBelow && fitsAbove) above = true;

    double x;
    // A frame narrower than W plus both margins would give clamp a low bound above its high bound,
    // so the panel is centred on the frame instead.
    if (vMinX + screenMargin > vMaxX - screenMargin - W) x = v.center().x() - W / 2;
    else x = std::clamp(anchor.center().x() - W / 2, vMinX + screenMargin, vMaxX - screenMargin - W);

    const double wanted = above ? aMaxY + anchorGap : aMinY - anchorGap - H;
    double y;
    // When the panel is too tall, it is pinned to the bottom margin.
    if (vMinY + screenMargin > vMaxY - screenMargin - H) y = vMinY + screenMargin;
    else y = std::clamp(wanted, vMinY + screenMargin, vMaxY - screenMargin - H);

    Layout out;
    out.panel = QRectF(x, y, W, H);
    out.edge = above ? VLTooltipEdge::above : VLTooltipEdge::below;
    // 17 is cornerRadius + arrowHalfWidth, so the arrow's base stays on the straight part of the
    // edge. A panel narrower than 34 has no such room and gets the arrow centred.
    if (W - arrowEndDistance < arrowEndDistance) out.arrowCenterX = W / 2;
    else out.arrowCenterX = std::clamp(anchor.center().x() - x, arrowEndDistance, W - arrowEndDistance);
    // With the arrow on the bottom edge, the plate starts arrowHeight up from the bottom;
    // otherwise the arrow band lies above the plate.
    out.plate = above ? QRectF(0, arrowHeight, W, P) : QRectF(0, 0, W, P);
    return out;
}

}  // namespace zeduv::VLTooltipGeometry
