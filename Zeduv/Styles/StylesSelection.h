#pragma once
// What the styles window's editor shows: a built-in or a custom style.
#include "kit/AIStyle.h"

namespace zeduv {

struct StylesSelection {
    enum class Kind { builtIn, custom };
    Kind kind = Kind::builtIn;
    kit::AIStyle style;

    static StylesSelection builtIn(kit::AIStyle style) { return {Kind::builtIn, std::move(style)}; }
    static StylesSelection custom(kit::AIStyle style) { return {Kind::custom, std::move(style)}; }
    // The case that follows the style's isBuiltIn.
    static StylesSelection of(kit::AIStyle style) {
        return style.isBuiltIn ? builtIn(std::move(style)) : custom(std::move(style));
    }
    bool isCustom() const { return kind == Kind::custom; }

    friend bool operator==(const StylesSelection&, const StylesSelection&) = default;
};

}  // namespace zeduv
