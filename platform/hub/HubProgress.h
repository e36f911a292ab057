#pragma once
// Progress of a snapshot download: bytes and files done out of the whole.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::hub {

struct HubProgress {
    std::uint64_t completedBytes = 0;
    std::uint64_t totalBytes = 0;  // of the files whose size the listing gives
    std::size_t completedFiles = 0;
    std::size_t totalFiles = 0;
    // False when the listing gives no size for a file of the download: the bytes then have
    // no known whole, and no share of them can be told.
    bool bytesKnown = true;

    // The share done, when it can be told: bytes done out of the total when the sizes are
    // known (files done out of all when they are all empty).
    std::optional<double> knownFraction() const {
        if (!bytesKnown) return std::nullopt;
        if (totalBytes > 0) return std::min(1.0, static_cast<double>(completedBytes) / static_cast<double>(totalBytes));
        return filesFraction();
    }
    // The known share, else files done out of all: a file of unknown size counts only once
    // it is whole, so this never reaches 1 before the download has ended.
    double fractionCompleted() const { return knownFraction().value_or(filesFraction()); }
    // "Progress: 42.0% (...)": the percentage is written with "." whatever the locale. Without
    // a known share: "Progress: size unknown (...)".
    std::string description() const {
        const auto counts = "(" + std::to_string(completedBytes) + " of " +
                            (bytesKnown ? std::to_string(totalBytes) : std::string("unknown")) + " bytes, " +
                            std::to_string(completedFiles) + " of " + std::to_string(totalFiles) + " files)";
        const auto fraction = knownFraction();
        if (!fraction) return "Progress: size unknown " + counts;
        char percent[32];
        const auto end =
            std::to_chars(percent, percent + sizeof percent, *fraction * 100.0, std::chars_format::fixed, 1).ptr;
        return "Progress: " + std::string(percent, end) + "% " + counts;
    }

private:
    double filesFraction() const {
        return totalFiles > 0 ? static_cast<double>(completedFiles) / static_cast<double>(totalFiles) : 0.0;
    }
};

using HubProgressHandler = std::function<void(const HubProgress&)>;

}  // namespace platform::hub
