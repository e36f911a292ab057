/*
 * Each row colour is an accessor that builds its dark/light DynamicColor through vlDynamic the
 * first time it is called and returns that same object afterwards. The macro writes all eleven
 * accessors the same way, each pairing a dark hex value with a light one.
 */
#include "Zeduv/Languages/LanguageRowMetrics.h"

#include "Zeduv/Interface/HexColor.h"

namespace zeduv::LanguageRowMetrics {

// The function-local static is initialised on the first call only, and C++ makes that
// initialisation thread-safe, so callers may keep the returned reference for the life of the
// program.
#define ZEDUV_ROW_COLOR(name, dark, light)                                  \
    const DynamicColor& name() {                                            \
        static const DynamicColor color = vlDynamic(hexColor(dark), hexColor(light)); \
        return color;                                                       \
    }

// The light values follow the kit's light surfaces and inks (surface3, surfaceRaised,
// cardControl, accent, onAccent, textPrimary, textTertiary, accentSoft, cardMetaText).
ZEDUV_ROW_COLOR(fillIdle, "#26214c", "#f1edfc")
ZEDUV_ROW_COLOR(fillHover, "#332e5e", "#e6e0f8")
ZEDUV_ROW_COLOR(fillChecked, "#2c2657", "#ece7fb")
ZEDUV_ROW_COLOR(accent, "#a76cff", "#8a4fe8")
ZEDUV_ROW_COLOR(checkInk, "#1b0d33", "#ffffff")
ZEDUV_ROW_COLOR(boxBorder, "#4a4380", "#a59ed0")
ZEDUV_ROW_COLOR(nameIdle, "#d9d3f2", "#3a3466")
ZEDUV_ROW_COLOR(nameOn, "#ffffff", "#241f4a")
ZEDUV_ROW_COLOR(hint, "#7d76a8", "#8b84b5")
ZEDUV_ROW_COLOR(action, "#c9a6ff", "#6a3bd0")
ZEDUV_ROW_COLOR(quiet, "#8f87bd", "#6f688f")

#undef ZEDUV_ROW_COLOR

}  // namespace zeduv::LanguageRowMetrics
