/*
 * Builds each orb-surface colour in a function-local static, so the hex string is parsed and any
 * alpha applied only on the first call; every later call returns a reference to that same object.
 */
#include "Zeduv/Interface/VLOrbSurface.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Interface/HexColor.h"

namespace zeduv::VLOrbSurface {
const QColor& background() {
    static const QColor c = hexColor("#1C183C");
    return c;
}
const QColor& border() {
    static const QColor c = ControlPaint::withAlpha(hexColor("#E9E4FF"), 0.13);
    return c;
}
const QColor& shadowColor() {
    static const QColor c = ControlPaint::withAlpha(hexColor("#050314"), 0.55);
    return c;
}
const QColor& titleColor() {
    static const QColor c = hexColor("#F4F1FF");
    return c;
}
const QColor& detailColor() {
    static const QColor c = hexColor("#A99EE0");
    return c;
}

}  // namespace zeduv::VLOrbSurface
