/*
 * Fits a history card's indicator chips into the width left beside the time label by trying
 * smaller sets in turn. The order is all indicators, then those without plain-engine indicators,
 * then that set with the folder chip collapsed, and finally that set without folder chips. The
 * last set is returned even if it still overflows.
 */
#include "kit/MetaRowLayout.h"

#include <algorithm>

namespace kit {

double MetaRowLayout::requiredWidth(const std::vector<HistoryCardIndicator>& indicators, bool folderCollapsed) {
    if (indicators.empty()) return 0;
    // The width is the chip widths plus one spacing between each pair, so three chips add two
    // spacings. The empty check above keeps size() - 1 from wrapping.
    double width = spacing * static_cast<double>(indicators.size() - 1);
    for (const auto& i : indicators)
        width += (folderCollapsed && i.kind == HistoryCardIndicator::Kind::folder) ? collapsedFolderWidth : chipWidth;
    return width;
}

MetaRowLayout MetaRowLayout::fit(const std::vector<HistoryCardIndicator>& indicators, double availableWidth,
                                 double timeWidth) {
    // The budget can be negative, and then no list fits, not even an empty one, because 0 is not ≤
    // a negative number.
    const double budget = availableWidth - timeWidth - timeGap;
    auto fits = [&](const std::vector<HistoryCardIndicator>& list, bool collapsed) {
        return requiredWidth(list, collapsed) <= budget;
    };
    if (fits(indicators, false)) return {indicators, false};

    std::vector<HistoryCardIndicator> reduced;
    std::copy_if(indicators.begin(), indicators.end(), std::back_inserter(reduced),
                 [](const HistoryCardIndicator& i) { return !i.isPlainEngine(); });
    if (fits(reduced, false)) return {reduced, false};

    const bool hasFolder = std::any_of(reduced.begin(), reduced.end(), [](const HistoryCardIndicator& i) {
        return i.kind == HistoryCardIndicator::Kind::folder;
    });
    // Collapsing is tried only when a folder chip remains to collapse.
    if (hasFolder && fits(reduced, true)) return {reduced, true};

    std::erase_if(reduced, [](const HistoryCardIndicator& i) { return i.kind == HistoryCardIndicator::Kind::folder; });
    // This last resort is returned without being checked against the budget.
    return {reduced, false};
}

}  // namespace kit
