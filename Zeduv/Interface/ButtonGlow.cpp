/*
 * Derives the hovered glow's reach from ShadowPainter's margin for that shadow.
 */
#include "Zeduv/Interface/ButtonGlow.h"

#include "Zeduv/Interface/ShadowPainter.h"

namespace zeduv::ButtonGlow {

int reach() { return ShadowPainter::margin(ShadowStyle{QColor(), 0, hovered.radius, offset}); }

}  // namespace zeduv::ButtonGlow
