/*
 * Turns measured text sizes into control sizes and frames. The size and layout functions read
 * their per-size numbers from the metrics tables here, so changing a table row changes every
 * function that reads it.
 */
#include "kit/ControlMetrics.h"

#include <algorithm>
#include <cmath>

namespace kit {

ButtonMetrics buttonMetrics(ButtonSize size) {
    switch (size) {
    case ButtonSize::hero: return {13, 12, 48, 20, 36};
    case ButtonSize::regular: return {12.5, 9, 36, 16, 30};
    case ButtonSize::medium: return {11.5, 7.5, 30, 14, 28};
    case ButtonSize::compact: return {10.5, 5.5, 22, 8, 21};
    }
    // Reached only for a value outside the enumerators; it falls back to the regular row.
    return {12.5, 9, 36, 16, 30};
}

ControlSize buttonIntrinsicSize(ButtonSize size, double titleWidth, double titleHeight, bool working) {
    const ButtonMetrics m = buttonMetrics(size);
    // Example, regular with a 50.3 by 15.2 title: width 51 + 2 + 36 = 89, height max(16 + 16, 30)
    // = 32.
    double width = std::ceil(titleWidth) + 2 + m.extraWidth;
    if (working) width += buttonSpinnerSize + buttonSpinnerGap;
    const double height = std::max(std::ceil(titleHeight) + m.extraHeight, m.minHeight);
    return {width, height};
}

double buttonCornerRadius(double height, std::optional<double> override) {
    if (override) return *override;
    return std::min(height / 2, 99.0);
}

ButtonContentLayout buttonContentLayout(ButtonSize size, double width, double height, double titleWidth,
                                        double titleHeight, bool working) {
    ButtonContentLayout layout;
    if (working) {
        // The group of spinner, gap and title is centred in the width; the title frame is ceil(tw)
        // + 4 wide, so it reaches at least 4 past the group.
        const double group = titleWidth + buttonSpinnerSize + buttonSpinnerGap;
        const double x0 = (width - group) / 2;
        layout.spinner = ControlRect{x0, (height - buttonSpinnerSize) / 2, buttonSpinnerSize, buttonSpinnerSize};
        layout.title = {x0 + buttonSpinnerSize + buttonSpinnerGap, (height - titleHeight) / 2,
                        std::ceil(titleWidth) + 4, titleHeight};
        return layout;
    }
    const double inset = buttonMetrics(size).titleInset;
    // Idle layout ignores titleWidth: the frame spans the control between the insets.
    layout.title = {inset, (height - titleHeight) / 2, width - 2 * inset, titleHeight};
    return layout;
}

BadgeMetrics badgeMetrics(BadgeSize size) {
    if (size == BadgeSize::control) return {12.5, 36, 16, 30.0, 18};
    return {9.5, 18, 6, std::nullopt, 9};
}

ControlSize badgeIntrinsicSize(BadgeSize size, double textWidth, double textHeight) {
    const BadgeMetrics m = badgeMetrics(size);
    double height = std::ceil(textHeight) + m.extraHeight;
    // Only control badges have a minimum height (30); tags grow with their text alone.
    if (m.minHeight) height = std::max(height, *m.minHeight);
    return {std::ceil(textWidth) + 2 + m.extraWidth, height};
}

ControlRect badgeLabelFrame(BadgeSize size, double width, double height, double textWidth, double textHeight) {
    const double labelWidth = std::ceil(textWidth) + 3;
    // Example, a tag 20 wide with text 15: label 18 wide, centring gives 1, raised to the least
    // inset 9, so the label overhangs the trailing edge.
    const double x = std::max((width - labelWidth) / 2, badgeMetrics(size).leastInset);
    return {x, (height - textHeight) / 2, labelWidth, textHeight};
}

BannerMetrics bannerMetrics(BannerLayout layout) {
    if (layout == BannerLayout::card) return {14, 15, 11, 11, 12, 15, 14, ButtonSize::medium};
    return {11, 12, 10, 10, 7, 12, 11, ButtonSize::compact};
}

SelectMetrics selectMetrics(SelectSize size) {
    if (size == SelectSize::field) return {38, 12.5, 14, 12};
    return {30, 12, 13, 10};
}

std::optional<double> selectIntrinsicWidth(SelectSize size, double titleWidth) {
    if (size == SelectSize::field) return std::nullopt;
    const SelectMetrics m = selectMetrics(size);
    return std::ceil(titleWidth) + 2 + 2 * m.sideInset + selectChevronGap + selectChevronWidth;
}

std::optional<int> segmentPillIndex(int selectedIndex, int segmentCount) {
    if (selectedIndex < 0 || selectedIndex >= segmentCount) return std::nullopt;
    return selectedIndex;
}

}  // namespace kit
