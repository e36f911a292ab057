#pragma once
// How a style's rewritten text ends, as styles.json stores it (the case name).
#include "kit/CaretFormatting.h"

#include <optional>
#include <string_view>

namespace kit {

enum class AIStyleTrailing {
    useGlobal,  // follow the user's general "trailingFormat" setting
    period,     // a full stop and a space (only the space after . ! ? : ; ,)
    space,      // a space
    none,       // nothing
};

// The stored string: "useGlobal", "period", "space", "none".
std::string_view toString(AIStyleTrailing trailing);
// The case of a stored string (exact match); nullopt for anything else.
std::optional<AIStyleTrailing> aiStyleTrailing(std::string_view stored);
// The same rule as the caret formatting's trailing mode.
StyleTrailing toStyleTrailing(AIStyleTrailing trailing);

}  // namespace kit
