#pragma once
// Which meta-row chips of a history card fit beside the time label, in points: chips are 19
// wide (a collapsed folder chip 8), 4 apart, 6 after the time label. When the full list does
// not fit, the plain engine chips go first, then the folder collapses to a dot, then it goes.
#include "kit/HistoryCardIndicator.h"

#include <vector>

namespace kit {

struct MetaRowLayout {
    std::vector<HistoryCardIndicator> visible;
    bool folderCollapsed = false;

    static constexpr double chipWidth = 19;
    static constexpr double collapsedFolderWidth = 8;
    static constexpr double spacing = 4;
    static constexpr double timeGap = 6;
    static constexpr double trailingInset = 14;

    static MetaRowLayout fit(const std::vector<HistoryCardIndicator>& indicators, double availableWidth,
                             double timeWidth);
    // The width a list needs (0 when empty).
    static double requiredWidth(const std::vector<HistoryCardIndicator>& indicators, bool folderCollapsed);

    friend bool operator==(const MetaRowLayout&, const MetaRowLayout&) = default;
};

}  // namespace kit
