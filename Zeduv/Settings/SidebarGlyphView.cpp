/*
 * Paints a sidebar row's glyph as an 8 x 8 dot in the tint, centred in a fixed 16 x 16 widget that
 * lets mouse events pass through to the row.
 */
#include "Zeduv/Settings/SidebarGlyphView.h"

#include <QPainter>

namespace zeduv {

SidebarGlyphView::SidebarGlyphView(SidebarGlyph glyph, QColor tintColor, QWidget* parent)
    : QWidget(parent), tint(tintColor), glyph_(glyph) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarGlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QRectF(4, 4, 8, 8));
}

}  // namespace zeduv
