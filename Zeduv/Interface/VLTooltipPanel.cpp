#include "Zeduv/Interface/VLTooltipPanel.h"

#include "Zeduv/Interface/VLTooltipPlateView.h"

namespace zeduv {

VLTooltipPanel::VLTooltipPanel(QWidget* parent)
    : FloatingPanel(Options{Kind::tooltip, false, true, 0}, parent), plate_(new VLTooltipPlateView(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An unmanaged (override-redirect) window: window managers frame managed windows, and a
    // frame keeps taking the clicks the panel's empty input shape lets through.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::ToolTip);
}

void VLTooltipPanel::setAlpha(double alpha) {
    alpha_ = alpha;
    setWindowOpacity(alpha);
}

}  // namespace zeduv
