/*
 * Measures, lays out and paints a tooltip plate: a rounded dark rectangle with a title, an
 * optional detail line and a tail, shown in a click-through tooltip window. layOut sizes the plate
 * from its texts in plate coordinates, with the frame at the origin. setPlate then moves the frame
 * to the shadow margin inside the window, reshapes the window and repaints. paintPlate is static
 * so any painter can draw a plate, and the alpha stored in the plate changes through setAlpha
 * without a new layout.
 */
#include "Zeduv/Overlay/CapsuleTooltipWindow.h"

#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLOrbSurface.h"
#include "Zeduv/Interface/VLOrbSurfaceTail.h"
#include "Zeduv/Interface/HexColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zeduv {
namespace {

// Sizes are rounded up to whole units. An empty text gives a zero size, so an absent line adds no
// room.
QSizeF fitted(const QString& text, const QFont& font) {
    if (text.isEmpty()) return {0, 0};
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height())};
}

}  // namespace

CapsuleTooltipWindow::CapsuleTooltipWindow() : FloatingPanel(Options{Kind::tooltip, false, true, 0}) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Unmanaged (override-redirect): no window manager frames, moves or focuses it.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::ToolTip);
    setWindowTitle("Zeduv");
}

QFont CapsuleTooltipWindow::titleFont() { return VLFont::display(12.5, 700); }
QFont CapsuleTooltipWindow::detailFont() { return VLFont::system(11); }

CapsuleTooltipWindow::Plate CapsuleTooltipWindow::layOut(const QString& title, const QString& detail) {
    Plate plate;
    plate.title = title;
    plate.detail = detail;
    QSizeF t = fitted(title, titleFont());
    // An empty title still reserves one title line of height, so the plate never shrinks to the
    // detail line alone.
    if (title.isEmpty()) t.setHeight(std::ceil(QFontMetricsF(titleFont()).height()));
    const bool hasDetail = !detail.isEmpty();
    const QSizeF d = hasDetail ? fitted(detail, detailFont()) : QSizeF();
    // The width is the wider text plus 10 on each side. For example, a title of 80×17 and a detail
    // of 120×14 give w = 120 + 20 = 140 and h = 17 + 15 + 6 = 38. Without a detail, h = 17 + 6 =
    // 23.
    const double w = std::max(t.width(), hasDetail ? d.width() : 0.0) + 20;
    const double h = t.height() + (hasDetail ? d.height() + 1 : 0) + 6;
    plate.frame = QRectF(0, 0, w, h);
    // The title on top, 3 from the top edge; the second line 1 below it; both 10 from the left.
    plate.titleFrame = hasDetail ? QRectF(10, 3, w - 20, t.height()) : QRectF(QPointF(10, 3), t);
    if (hasDetail) plate.detailFrame = QRectF(10, 3 + t.height() + 1, w - 20, d.height());
    return plate;
}

void CapsuleTooltipWindow::paintPlate(QPainter& p, const Plate& plate, bool withShadow) {
    // A plate at alpha 0, the default in Plate, draws nothing until its alpha is raised.
    if (plate.alpha <= 0 || plate.frame.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(plate.alpha);
    const QRectF frame = plate.frame;
    // Two shadows are drawn: a wide one 18 across, offset 14, and a tighter darker one 12 across,
    // offset 4.
    if (withShadow) {
        // Offsets upward in the design are downward here.
        ShadowPainter::paint(p, frame, ShadowStyle{VLOrbSurface::shadowColor(), cornerRadius, 18, QPointF(0, 14)});
        QColor soft = hexColor("#050314");
        soft.setAlphaF(0.5);
        ShadowPainter::paint(p, frame, ShadowStyle{soft, cornerRadius, 12, QPointF(0, 4)});
    }
    // The tail's fill covers the plate's border at its mouth; its stroke draws the two sides.
    const auto [tail, stroke] = VLOrbSurface::tailPaths(frame, !plate.tailUp);
    p.setPen(QPen(VLOrbSurface::border(), 1));
    p.setBrush(VLOrbSurface::background());
    // The half-unit inset keeps the 1-wide border stroke inside the frame.
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.setPen(Qt::NoPen);
    p.drawPath(tail);
    p.setPen(QPen(VLOrbSurface::border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);
    p.setPen(VLOrbSurface::titleColor());
    p.setFont(titleFont());
    // titleFrame and detailFrame are relative to the plate. After setPlate moves the frame to (16,
    // 16), the title box starts at (26, 19).
    p.drawText(plate.titleFrame.translated(frame.topLeft()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, plate.title);
    if (!plate.detail.isEmpty()) {
        p.setPen(VLOrbSurface::detailColor());
        p.setFont(detailFont());
        p.drawText(plate.detailFrame.translated(frame.topLeft()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   plate.detail);
    }
    p.restore();
}

void CapsuleTooltipWindow::setPlate(const Plate& plate) {
    plate_ = plate;
    // Only the frame moves; the text frames stay relative to it, so paintPlate still finds them.
    plate_.frame.moveTopLeft(QPointF(shadowMargin, shadowMargin));
    applyShape();
    update();
}

void CapsuleTooltipWindow::setAlpha(double alpha) {
    plate_.alpha = alpha;
    update();
}

// The window's shape covers the rounded plate and its tail, flattened to a polygon; the shadow
// margin lies outside it.
QRegion CapsuleTooltipWindow::shapeRegion() const {
    QPainterPath path;
    path.addRoundedRect(plate_.frame, cornerRadius, cornerRadius);
    path.addPath(VLOrbSurface::tailPaths(plate_.frame, !plate_.tailUp).first);
    return QRegion(path.toFillPolygon().toPolygon());
}

void CapsuleTooltipWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shadows are drawn only when the window is translucent.
    paintPlate(p, plate_, isTranslucent());
}

}  // namespace zeduv
