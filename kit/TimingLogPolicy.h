#pragma once
// How long the timing log may grow and how it is cut back: it grows to 1201 lines and is
// then trimmed to its newest 1000.
#include <cstddef>
#include <string>
#include <vector>

namespace kit::TimingLogPolicy {

inline constexpr std::size_t keepEntries = 1000;
inline constexpr std::size_t trimAtEntries = 1200;

inline bool shouldTrim(std::size_t lineCount) { return lineCount > trimAtEntries; }
// Blank lines (empty after trimming spaces and tabs) dropped, then the last 1000 kept.
std::vector<std::string> trimmed(const std::vector<std::string>& lines);

}  // namespace kit::TimingLogPolicy
