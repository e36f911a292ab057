#pragma once
// The colours of the language rows: each a pair, the dark value first (the rows' own look on
// the dark pane) and a light value of the same role for the light pane.
#include "Zeduv/Interface/DynamicColor.h"

namespace zeduv::LanguageRowMetrics {

const DynamicColor& fillIdle();     // #26214c: a language outside the cycle
const DynamicColor& fillHover();    // #332e5e: under the pointer
const DynamicColor& fillChecked();  // #2c2657: a language in the cycle
const DynamicColor& accent();       // #a76cff: edge bar, badge, ticked box, hovered empty box
const DynamicColor& checkInk();     // #1b0d33: tick, badge text
const DynamicColor& boxBorder();    // #4a4380: empty box
const DynamicColor& nameIdle();     // #d9d3f2: name outside the cycle, not hovered
const DynamicColor& nameOn();       // white: name in the cycle or under the pointer
const DynamicColor& hint();         // #7d76a8: ordinal and hint text
const DynamicColor& action();       // #c9a6ff: dictate-in-this
const DynamicColor& quiet();        // #8f87bd: remove

}  // namespace zeduv::LanguageRowMetrics
