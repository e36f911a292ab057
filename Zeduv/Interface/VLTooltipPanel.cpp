#include "Zeduv/Interface/VLTooltipPanel.h"

#include "Zeduv/Interface/VLTooltipPlateView.h"

namespace zeduv {

VLTooltipPanel::VLTooltipPanel(QWidget* parent)
    : FloatingPanel(Options{Kind::tooltip, false, true, 0}, parent), plate_(new VLTooltipPlateView(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VLTooltipPanel::setAlpha(double alpha) {
    alpha_ = alpha;
    setWindowOpacity(alpha);
}

}  // namespace zeduv
