/*
 * Forwards the platform's count of usable processors, converted to an unsigned size for this
 * module's callers.
 */
#include "OstrelCore/ConcurrencyUtilities.h"

#include "platform/core/Processors.h"

namespace ostrelcore::ConcurrencyUtilities {

std::size_t activeProcessorCount() {
    return static_cast<std::size_t>(platform::core::Processors::usableCount());
}

}  // namespace ostrelcore::ConcurrencyUtilities
