/*
 * Supplies the pill's fill, built once on first use and shared by every pill.
 */
#include "Zeduv/Settings/ChromaPillView.h"

#include "Zeduv/Interface/HexColor.h"

namespace zeduv {

const DynamicColor& ChromaPillView::fill() const {
    static const DynamicColor color = vlDynamic(hexColor("#241f4a"), hexColor("#efe4ff"));
    return color;
}

}  // namespace zeduv
