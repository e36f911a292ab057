#pragma once
#include <cstddef>

namespace ostrelcore::ConcurrencyUtilities {

// Processors this process may run on, within its CPU quota (at least 1).
std::size_t activeProcessorCount();

}  // namespace ostrelcore::ConcurrencyUtilities
