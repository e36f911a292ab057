#include "Zeduv/History/HistoryStripPanel.h"

#include "Zeduv/Interface/CompositorWatch.h"

#include <QPainterPath>

namespace zeduv {

HistoryStripPanel::HistoryStripPanel(QWidget* parent) : KeyPanel(parent) {
    setObjectName("HistoryStrip");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Zeduv History");
    QObject::connect(&CompositorWatch::shared(), &CompositorWatch::changed, this, [this](bool) { applyShape(); });
}

void HistoryStripPanel::applyShape() {
    if (CompositorWatch::shared().isActive()) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The mask comes from a polygon, so its corners are stepped rather than antialiased.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void HistoryStripPanel::resizeEvent(QResizeEvent*) {
    applyShape();
    if (onResize) onResize();
}

}  // namespace zeduv
