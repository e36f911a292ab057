/*
 * Paints the folder bar's add chip: a dashed rounded outline with a centred, tinted plus glyph.
 * The object name is set to identifier so the chip can be found by name.
 */
#include "Zeduv/History/FolderAddChipView.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/SymbolImage.h"

#include <QPainter>

namespace zeduv {

FolderAddChipView::FolderAddChipView(QWidget* parent) : QWidget(parent) {
    setObjectName(identifier);
    plus_ = SymbolImage::image("plus", 12, SymbolImage::Weight::bold);
    resize(sizeHint());
}

QPainterPath FolderAddChipView::borderPath() const {
    // The inset of 1 keeps the 2-pixel pen inside the bounds; at 26 x 26 it gives a 24 x 24 rect
    // with radius 12, which is a circle.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

QRectF FolderAddChipView::iconRect() const {
    // A 13 x 13 square centred in the chip; at 26 x 26 it starts at 6.5, 6.5.
    return {(width() - 13) / 2.0, (height() - 13) / 2.0, 13, 13};
}

void FolderAddChipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(hexColor("#4a4380"), 2);
    pen.setDashPattern({1.5, 1.5});  // 3 on, 3 off: Qt counts dashes in pen widths
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(borderPath());
    if (plus_ && !plus_->isNull()) GlyphMask::paint(p, iconRect(), *plus_, hexColor("#7d76a8"));
}

}  // namespace zeduv
