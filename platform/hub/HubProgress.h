#pragma once
// Progress of a snapshot download: bytes and files done out of the whole.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::hub {

struct HubProgress {
    std::uint64_t completedBytes = 0;
    std::uint64_t totalBytes = 0;  // 0 while unknown
    std::size_t completedFiles = 0;
    std::size_t totalFiles = 0;

    // Bytes done out of the total when the sizes are known, else files done out of all.
    double fractionCompleted() const {
        if (totalBytes > 0) return std::min(1.0, static_cast<double>(completedBytes) / static_cast<double>(totalBytes));
        if (totalFiles > 0) return static_cast<double>(completedFiles) / static_cast<double>(totalFiles);
        return 0.0;
    }
    // "Progress: 42.0% (...)": the percentage is written with "." whatever the locale.
    std::string description() const {
        char percent[32];
        const auto end = std::to_chars(percent, percent + sizeof percent, fractionCompleted() * 100.0,
                                       std::chars_format::fixed, 1).ptr;
        return "Progress: " + std::string(percent, end) + "% (" + std::to_string(completedBytes) + " of " +
               std::to_string(totalBytes) + " bytes, " + std::to_string(completedFiles) + " of " +
               std::to_string(totalFiles) + " files)";
    }
};

using HubProgressHandler = std::function<void(const HubProgress&)>;

}  // namespace platform::hub
