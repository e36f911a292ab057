/*
 * Example: cancelled() formats as "cancelled 0: cancelled".
 */
#include "kit/TranscriptionEngine.h"

namespace kit {

std::string TranscriptionError::description() const {
    return domain + " " + std::to_string(code) + ": " + message;
}

}  // namespace kit
