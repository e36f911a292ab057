/*
 * The painted content of the tooltip panel. apply stores the layout from place, works out the text
 * frames in y-down coordinates, resizes the view to the panel and schedules a repaint. paintEvent
 * flips to y-up to draw the outline from VLTooltipGeometry, then draws the texts y-down in the
 * stored frames.
 */
#include "Zeduv/Interface/VLTooltipPlateView.h"

#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/PlainText.h"

#include <QPainter>

namespace zeduv {

namespace G = VLTooltipGeometry;

VLTooltipPlateView::VLTooltipPlateView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The controller measures with the same fonts, so the panel sizes match what is drawn here.
QFont VLTooltipPlateView::titleFont() { return VLFont::display(12.5, 700); }
QFont VLTooltipPlateView::detailFont() { return VLFont::system(11); }

void VLTooltipPlateView::apply(const QString& title, const QString& detail, const G::Layout& layout) {
    title_ = title;
    detail_ = detail;
    layout_ = layout;
    const double W = layout.panel.width();
    const double H = layout.panel.height();
    const double w = W - 2 * G::textInsetX;
    // Plate top in the view's y-down coordinates.
    const double plateTop = H - layout.plate.bottom();
    // Measured again at the plate's text width so the frame height matches the wrapping drawn
    // here.
    const QSizeF titleSize = G::measure(title, titleFont(), w);
    titleFrame_ = QRectF(layout.plate.left() + G::textInsetX, plateTop + G::textInsetY, w, titleSize.height());
    detailFrame_ = {};
    if (!detail.isEmpty()) {
        const QSizeF detailSize = G::measure(detail, detailFont(), w);
        detailFrame_ = QRectF(titleFrame_.left(), titleFrame_.bottom() + G::titleDetailGap, w, detailSize.height());
    }
    // The panel's fractional size is truncated to whole pixels.
    setFixedSize(int(W), int(H));
    update();
}

void VLTooltipPlateView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    p.translate(0, height());
    // The y flip lets the y-up outline and plate coordinates be used unchanged.
    p.scale(1, -1);
    // A half-pixel inset puts the 1-pixel stroke on pixel centres; the arrow's x moves with the
    // plate's inset left edge.
    const QPainterPath path = G::outline(layout_.plate.adjusted(0.5, 0.5, -0.5, -0.5), layout_.edge, layout_.arrowCenterX - 0.5);
    p.fillPath(path, VLColor::tooltipSurface());
    p.strokePath(path, QPen(VLColor::tooltipBorder(), 1));
    // Restored before the text is drawn so it is not mirrored.
    p.restore();
    p.setPen(VLColor::tooltipTitleText());
    p.setFont(titleFont());
    PlainText::drawWrapped(p, titleFrame_, title_, titleFont());
    if (!detailFrame_.isEmpty()) {
        p.setPen(VLColor::tooltipDetailText());
        p.setFont(detailFont());
        PlainText::drawWrapped(p, detailFrame_, detail_, detailFont());
    }
}

}  // namespace zeduv
