#pragma once
// The tooltip's drawing: a dark plate with its arrow, a title in the display font and an
// optional detail. It never takes the mouse.
#include "Zeduv/Interface/VLTooltipGeometry.h"

#include <QWidget>

namespace zeduv {

class VLTooltipPlateView : public QWidget {
public:
    explicit VLTooltipPlateView(QWidget* parent = nullptr);

    static QFont titleFont();
    static QFont detailFont();

    // Lays the texts out for a placement (the view takes the panel's size).
    void apply(const QString& title, const QString& detail, const VLTooltipGeometry::Layout& layout);

    VLTooltipEdge edge() const { return layout_.edge; }
    double arrowCenterX() const { return layout_.arrowCenterX; }
    QRectF plateRect() const { return layout_.plate; }  // y up
    // Title and detail frames in the view's own (y-down) coordinates; detail empty when hidden.
    QRectF titleFrame() const { return titleFrame_; }
    QRectF detailFrame() const { return detailFrame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString detail_;
    VLTooltipGeometry::Layout layout_;
    QRectF titleFrame_;
    QRectF detailFrame_;
};

}  // namespace zeduv
