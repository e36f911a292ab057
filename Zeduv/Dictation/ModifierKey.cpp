#include "Zeduv/Dictation/ModifierKey.h"

#include "Zeduv/Foundation/L.h"
#include "platform/desktop/RawKeyMonitor.h"

#include <X11/keysym.h>

#include <algorithm>

namespace zeduv {

namespace {
// One choosable key: stored code, localisation key of its name, modifier flag, and the X11 symbols
// that stand for it.
struct Row {
    std::uint16_t keyCode;
    const char* nameKey;
    std::uint64_t flag;
    std::vector<unsigned long> keysyms;
};

const std::vector<Row>& rows() {
    // Built once, on the first call, as a function-local static; its order is the menu order all()
    // returns. The Fn/Globe row has no symbols, so forKeysym never returns it and its isAvailable
    // is false.
    static const std::vector<Row> table = {
        {63, "hotkey.fnGlobe", ModifierKey::functionFlag, {}},
        {59, "hotkey.leftControl", ModifierKey::controlFlag, {XK_Control_L}},
        {62, "hotkey.rightControl", ModifierKey::controlFlag, {XK_Control_R}},
        {58, "hotkey.leftOption", ModifierKey::optionFlag, {XK_Alt_L}},
        // Right Alt is AltGr (ISO_Level3_Shift) on many layouts.
        {61, "hotkey.rightOption", ModifierKey::optionFlag, {XK_Alt_R, XK_ISO_Level3_Shift}},
        {55, "hotkey.leftCommand", ModifierKey::commandFlag, {XK_Super_L}},
        {54, "hotkey.rightCommand", ModifierKey::commandFlag, {XK_Super_R}},
        {56, "hotkey.leftShift", ModifierKey::shiftFlag, {XK_Shift_L}},
        {60, "hotkey.rightShift", ModifierKey::shiftFlag, {XK_Shift_R}},
    };
    return table;
}

// The name is looked up through L here, on every build, so a language change shows in the next
// result.
ModifierKey make(const Row& r) { return ModifierKey{r.keyCode, L(r.nameKey), r.flag, r.keysyms}; }
}  // namespace

std::vector<ModifierKey> ModifierKey::all() {
    std::vector<ModifierKey> keys;
    for (const Row& r : rows()) keys.push_back(make(r));
    return keys;
}

std::optional<ModifierKey> ModifierKey::find(std::uint16_t keyCode) {
    for (const Row& r : rows())
        if (r.keyCode == keyCode) return make(r);
    return std::nullopt;
}

std::optional<ModifierKey> ModifierKey::forKeysym(unsigned long keysym) {
    for (const Row& r : rows())
        if (std::find(r.keysyms.begin(), r.keysyms.end(), keysym) != r.keysyms.end()) return make(r);
    return std::nullopt;
}

// Left and right keys share a flag, so the result tells only the modifier group and never the
// side. Shift and control held give 0x20000 | 0x40000 = 0x60000, while functionFlag is never set
// from a mask.
std::uint64_t ModifierKey::flagsForModifierMask(std::uint32_t mask) {
    using namespace platform::desktop;
    std::uint64_t flags = 0;
    if (mask & modifierShift) flags |= shiftFlag;
    if (mask & modifierControl) flags |= controlFlag;
    if (mask & modifierAlt) flags |= optionFlag;
    if (mask & modifierSuper) flags |= commandFlag;
    return flags;
}

}  // namespace zeduv
