#include "OstrelCore/ConcurrencyUtilities.h"

#include <unistd.h>

namespace ostrelcore::ConcurrencyUtilities {

std::size_t activeProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace ostrelcore::ConcurrencyUtilities
