/*
 * Maps a style's trailing mode to its stored case name and back, and case for case onto the caret
 * formatting's trailing enum.
 */
#include "kit/AIStyleTrailing.h"

namespace kit {

std::string_view toString(AIStyleTrailing trailing) {
    switch (trailing) {
    case AIStyleTrailing::useGlobal: return "useGlobal";
    case AIStyleTrailing::period: return "period";
    case AIStyleTrailing::space: return "space";
    case AIStyleTrailing::none: return "none";
    }
    // Reached only by a value outside the four cases; it falls back to the name of the default
    // mode.
    return "useGlobal";
}

std::optional<AIStyleTrailing> aiStyleTrailing(std::string_view stored) {
    // Parsing reuses toString, so reading and writing always agree on the names.
    for (auto t : {AIStyleTrailing::useGlobal, AIStyleTrailing::period, AIStyleTrailing::space, AIStyleTrailing::none})
        if (toString(t) == stored) return t;
    return std::nullopt;
}

StyleTrailing toStyleTrailing(AIStyleTrailing trailing) {
    switch (trailing) {
    case AIStyleTrailing::useGlobal: return StyleTrailing::useGlobal;
    case AIStyleTrailing::period: return StyleTrailing::period;
    case AIStyleTrailing::space: return StyleTrailing::space;
    case AIStyleTrailing::none: return StyleTrailing::none;
    }
    return StyleTrailing::useGlobal;
}

}  // namespace kit
