/*
 * Maps each key verdict to its lower-case name; a value outside the four enumerators falls through
 * the switch to "unreachable".
 */
#include "kit/GroqKeyVerdict.h"

namespace kit {

std::string_view toString(GroqKeyVerdict verdict) {
    switch (verdict) {
    case GroqKeyVerdict::valid: return "valid";
    case GroqKeyVerdict::rejected: return "rejected";
    case GroqKeyVerdict::malformed: return "malformed";
    case GroqKeyVerdict::unreachable: return "unreachable";
    }
    return "unreachable";
}

}  // namespace kit
