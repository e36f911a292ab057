#pragma once
// The fixed colours of the dark surfaces that open from the orb: popover card and tail,
// tooltip plate, capsule tooltip, status pill. The same in every appearance; each is made
// once on first use and lives until the process ends.
#include <QColor>

namespace zeduv::VLOrbSurface {

const QColor& background();   // #1C183C
const QColor& border();       // #E9E4FF at alpha 0.13
const QColor& shadowColor();  // #050314 at alpha 0.55
const QColor& titleColor();   // #F4F1FF
const QColor& detailColor();  // #A99EE0

}  // namespace zeduv::VLOrbSurface
