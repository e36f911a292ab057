#pragma once
// Progress of a snapshot download: bytes and files done out of the whole.
#include <cstdint>
#include <cstdio>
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
    std::string description() const {
        char text[160];
        std::snprintf(text, sizeof text, "Progress: %.1f%% (%llu of %llu bytes, %zu of %zu files)",
                      fractionCompleted() * 100.0, static_cast<unsigned long long>(completedBytes),
                      static_cast<unsigned long long>(totalBytes), completedFiles, totalFiles);
        return text;
    }
};

using HubProgressHandler = std::function<void(const HubProgress&)>;

}  // namespace platform::hub
