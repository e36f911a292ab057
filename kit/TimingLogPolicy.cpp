/*
 * Drops blank lines and keeps only the newest lines for the timing log's trim.
 */
#include "kit/TimingLogPolicy.h"

namespace kit::TimingLogPolicy {

std::vector<std::string> trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const auto& line : lines)
        if (line.find_first_not_of(" \t") != std::string::npos) kept.push_back(line);
    // Example: 1201 kept lines lose their first 201.
    if (kept.size() > keepEntries) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(keepEntries));
    return kept;
}

}  // namespace kit::TimingLogPolicy
