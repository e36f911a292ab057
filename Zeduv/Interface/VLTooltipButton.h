#pragma once
// A button that shows the kit's tooltip (not Qt's) after resting on it for 0.4 s.
#include "Zeduv/Interface/VLTooltipEdge.h"

#include <QPushButton>

namespace zeduv {

class VLTooltipButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QString tooltipTitle;
    QString tooltipDetail;
    VLTooltipEdge tooltipEdge = VLTooltipEdge::above;
    static constexpr double hoverDelay = 0.4;

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

}  // namespace zeduv
