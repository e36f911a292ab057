#pragma once
// An owner whose visible shape is smaller than its bounds gives tooltips this rectangle
// (in its own coordinates) to point at instead.
#include <QRectF>

namespace zeduv {

class VLTooltipAnchoring {
public:
    virtual ~VLTooltipAnchoring() = default;
    virtual QRectF tooltipAnchorRect() const = 0;
};

}  // namespace zeduv
