#pragma once
// The fixed colours of the language rows (sRGB, the same in the light and the dark
// appearance).
#include <QColor>

namespace zeduv::LanguageRowMetrics {

const QColor& fillIdle();     // #26214c: a language outside the cycle
const QColor& fillHover();    // #332e5e: under the pointer
const QColor& fillChecked();  // #2c2657: a language in the cycle
const QColor& accent();       // #a76cff: edge bar, badge, ticked box, hovered empty box
const QColor& checkInk();     // #1b0d33: tick, badge text
const QColor& boxBorder();    // #4a4380: empty box
const QColor& nameIdle();     // #d9d3f2: name outside the cycle, not hovered
const QColor& hint();         // #7d76a8: ordinal and hint text
const QColor& action();       // #c9a6ff: dictate-in-this
const QColor& quiet();        // #8f87bd: remove

}  // namespace zeduv::LanguageRowMetrics
