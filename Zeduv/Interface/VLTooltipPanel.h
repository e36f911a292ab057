#pragma once
// The tooltip's window: a tooltip-type floating panel that is never focused and lets every
// click through to the window below.
#include "Zeduv/Interface/FloatingPanel.h"

namespace zeduv {

class VLTooltipPlateView;

class VLTooltipPanel : public FloatingPanel {
public:
    explicit VLTooltipPanel(QWidget* parent = nullptr);
    VLTooltipPlateView* plate() const { return plate_; }
    // The panel's alpha (the window opacity), as last set.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

private:
    VLTooltipPlateView* plate_;
    double alpha_ = 1;
};

}  // namespace zeduv
