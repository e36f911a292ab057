#pragma once
#include <cstddef>

namespace ostrelcore::ConcurrencyUtilities {

// Processor cores currently online (at least 1).
std::size_t activeProcessorCount();

}  // namespace ostrelcore::ConcurrencyUtilities
