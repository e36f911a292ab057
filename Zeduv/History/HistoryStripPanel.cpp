#include "Zeduv/History/HistoryStripPanel.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

HistoryStripPanel::HistoryStripPanel(QWidget* parent) : KeyPanel(parent) {
    setObjectName("HistoryStrip");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle("Zeduv History");
}

void HistoryStripPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(path, VLColor::bgBase().resolve(this));
    p.setPen(QPen(VLColor::surface3().resolve(this), 1));
    p.drawPath(path);
}

void HistoryStripPanel::resizeEvent(QResizeEvent*) {
    // Opaque everywhere: clip to the rounded shape so no square corners show.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    if (onResize) onResize();
}

}  // namespace zeduv
