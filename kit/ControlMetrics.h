#pragma once
// Sizes of the kit's controls from their measured text: buttons, badges, banners, the
// drop-down and the segmented control. Lengths are logical pixels. Pure; any thread.
#include <optional>

namespace kit {

struct ControlSize {
    double width = 0;
    double height = 0;
    bool operator==(const ControlSize&) const = default;
};

struct ControlRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ControlRect&) const = default;
};

// --- Buttons ---------------------------------------------------------------------------

enum class ButtonSize { hero, regular, medium, compact };

struct ButtonMetrics {
    double fontSize;
    double titleInset;   // from each side
    double extraWidth;   // added to the title width
    double extraHeight;  // added to the title height
    double minHeight;
};
ButtonMetrics buttonMetrics(ButtonSize size);

// The inline spinner of a working button and the gap after it.
inline constexpr double buttonSpinnerSize = 11;
inline constexpr double buttonSpinnerGap = 8;

// ⌈tw⌉ + 2 + extra width (+ 19 while working) by ⌈th⌉ + extra height, at least the minimum.
ControlSize buttonIntrinsicSize(ButtonSize size, double titleWidth, double titleHeight, bool working);
// The override when given, else half the height but at most 99.
double buttonCornerRadius(double height, std::optional<double> override);

struct ButtonContentLayout {
    std::optional<ControlRect> spinner;  // only while working
    ControlRect title;
};
// Idle: the title spans the bounds between the insets. Working: spinner and title centred
// together as one group.
ButtonContentLayout buttonContentLayout(ButtonSize size, double width, double height, double titleWidth,
                                        double titleHeight, bool working);

// --- Badges ----------------------------------------------------------------------------

enum class BadgeSize { tag, control };

struct BadgeMetrics {
    double fontSize;
    double extraWidth;
    double extraHeight;
    std::optional<double> minHeight;
    double leastInset;
};
BadgeMetrics badgeMetrics(BadgeSize size);
ControlSize badgeIntrinsicSize(BadgeSize size, double textWidth, double textHeight);
// The label's frame: ⌈tw⌉ + 3 wide, centred, but never closer than the least inset to the
// leading edge.
ControlRect badgeLabelFrame(BadgeSize size, double width, double height, double textWidth, double textHeight);

// --- Banners ---------------------------------------------------------------------------

enum class BannerLayout { inlined, card };

struct BannerMetrics {
    double cornerRadius;
    double markInset;     // leading inset of the mark
    double markGap;       // between mark and text
    double textGap;       // between text and trailing edge or pill
    double verticalInset; // least top and bottom inset of text and pill
    double pillInset;     // trailing inset of the pill
    double markFontSize;
    ButtonSize pillSize;
};
BannerMetrics bannerMetrics(BannerLayout layout);
inline constexpr double bannerDotSize = 8;
inline constexpr double bannerMessageFontSize = 11;
inline constexpr double bannerTitleFontSize = 12.5;
inline constexpr double bannerTextSpacing = 1;

// --- Drop-down -------------------------------------------------------------------------

enum class SelectSize { field, inlined };

struct SelectMetrics {
    double height;
    double titleFontSize;
    double sideInset;
    double cornerRadius;
};
SelectMetrics selectMetrics(SelectSize size);
inline constexpr double selectChevronGap = 8;
inline constexpr double selectChevronWidth = 12;
inline constexpr double selectMenuOffset = 4;  // the menu opens this far below the control
// Field: no intrinsic width (stretches). Inline: ⌈tw⌉ + 2 + 2 × inset + gap + chevron.
std::optional<double> selectIntrinsicWidth(SelectSize size, double titleWidth);

// --- Segmented control -----------------------------------------------------------------

// The segment the pill sits behind: none without segments or for an index outside them.
std::optional<int> segmentPillIndex(int selectedIndex, int segmentCount);
inline constexpr double segmentedTrackPadding = 3;  // on each side; the intrinsic width adds 6
inline constexpr double segmentLabelPadding = 12;   // on each side of a segment's title
inline constexpr double segmentFontSize = 12;

}  // namespace kit
