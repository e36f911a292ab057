#include "Zeduv/Languages/LanguageRowMetrics.h"

#include "Zeduv/Interface/HexColor.h"

namespace zeduv::LanguageRowMetrics {

#define ZEDUV_ROW_COLOR(name, hex)              \
    const QColor& name() {                      \
        static const QColor color = hexColor(hex); \
        return color;                           \
    }

ZEDUV_ROW_COLOR(fillIdle, "#26214c")
ZEDUV_ROW_COLOR(fillHover, "#332e5e")
ZEDUV_ROW_COLOR(fillChecked, "#2c2657")
ZEDUV_ROW_COLOR(accent, "#a76cff")
ZEDUV_ROW_COLOR(checkInk, "#1b0d33")
ZEDUV_ROW_COLOR(boxBorder, "#4a4380")
ZEDUV_ROW_COLOR(nameIdle, "#d9d3f2")
ZEDUV_ROW_COLOR(hint, "#7d76a8")
ZEDUV_ROW_COLOR(action, "#c9a6ff")
ZEDUV_ROW_COLOR(quiet, "#8f87bd")

#undef ZEDUV_ROW_COLOR

}  // namespace zeduv::LanguageRowMetrics
