/*
 * Computes strip geometry without widgets. place() first asks rowsNeeded() how many rows the wrap
 * width gives, and at three rows or more lays everything on one unbounded row. It then walks the
 * chips left to right, putting each arrow one gap to the right of its chip, centred vertically,
 * with the optional invitation chip after the last arrow. reordered() splices a dragged code into
 * place using insertionIndex() on chip centres. The remaining helpers choose arrows, the
 * remove-hit slop, highlights, the caption entry and the border.
 */
#include "kit/LanguageStripLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

int LanguageStripLayout::rowsNeeded(const std::vector<Item>& items, double wrapWidth, double g) {
    if (wrapWidth <= 0 || items.empty()) return 1;
    int rows = 1;
    double sum = 0;
    for (const auto& item : items) {
        // A row breaks only when it already holds something, so an over-wide chip takes a row of
        // its own. Only the chip's width is tested, but each chip advances by chip + arrow + 2g.
        // Example: wrap 100, chips 40 wide with 10-wide arrows, g 6: the first chip makes sum 62;
        // the second gives 62 + 40 = 102 > 100, so there are 2 rows.
        if (sum > 0 && sum + item.chipWidth > wrapWidth) {
            ++rows;
            sum = 0;
        }
        sum += item.chipWidth + item.separator.width + 2 * g;
    }
    return rows;
}

LanguageStripLayout::Placement LanguageStripLayout::place(const std::vector<Item>& items,
                                                          std::optional<double> invitationWidth, double wrapWidth) {
    Placement out;
    out.rows = rowsNeeded(items, wrapWidth);
    out.scrolls = out.rows >= 3;
    // An infinite limit means the break test below never fires, which keeps every chip on row y =
    // 0.
    const double limit = out.scrolls ? std::numeric_limits<double>::infinity() : wrapWidth;
    double x = 0;
    double y = 0;
    for (const auto& item : items) {
        if (x > 0 && x + item.chipWidth > limit) {
            x = 0;
            // Rows are 32 apart, which leaves 6 points between 26-point chips.
            y += rowPitch;
        }
        out.chips.push_back({x, y, item.chipWidth, chipHeight});
        // The arrow starts one gap after the chip and is centred in the chip's height: a 14-point
        // arrow sits 6 points below the chip's top.
        out.separators.push_back({x + item.chipWidth + gap, y + (chipHeight - item.separator.height) / 2,
                                  item.separator.width, item.separator.height});
        x += item.chipWidth + gap + item.separator.width + gap;
    }
    if (invitationWidth) {
        // The invitation goes at the current x on the last row, with no wrap test.
        out.invitation = Rect{x, y, *invitationWidth, chipHeight};
        x += *invitationWidth + gap;
    }
    // One row gives 26 and two rows give 32 + 26 = 58, so the cap equals two rows. A scrolling
    // strip is a single row and gives 26.
    out.hostHeight = std::min(y + chipHeight, maxHostHeight);
    // The host is at least the wrap width wide; when scrolling, it widens to x, the content's end
    // including its trailing gap. Its height is not capped, so it can be taller than the viewport.
    out.host = {0, 0, std::max(wrapWidth, out.scrolls ? x : 0.0), y + chipHeight};
    return out;
}

std::size_t LanguageStripLayout::insertionIndex(Point d, const std::vector<Point>& others) {
    return static_cast<std::size_t>(std::count_if(others.begin(), others.end(), [&](const Point& c) {
        // Counts the chips that come before: those whose centre is more than 13 points higher, and
        // those within 13 in y that lie further left. A drag centred at (50, 13) among (20, 13),
        // (80, 13) and (20, 45) gives 1.
        return c.y < d.y - sameRowBand || (std::abs(c.y - d.y) <= sameRowBand && c.x < d.x);
    }));
}

std::optional<std::vector<std::string>> LanguageStripLayout::reordered(const std::vector<std::string>& order,
                                                                       const std::string& dragged,
                                                                       Point draggedCenter,
                                                                       const std::vector<Point>& otherCenters) {
    std::vector<std::string> others;
    for (const auto& code : order) {
        if (code != dragged) others.push_back(code);
    }
    // A dragged code absent from `order` leaves `others` as long as `order`.
    if (others.size() == order.size()) return std::nullopt;  // not a chip of this strip
    // The clamp keeps the insert inside `others` even when more centres than codes are passed.
    const auto at = std::min(insertionIndex(draggedCenter, otherCenters), others.size());
    others.insert(others.begin() + static_cast<std::ptrdiff_t>(at), dragged);
    // Dropping a chip back into its own slot, such as "en" at index 1 of ["de", "en", "fr"],
    // reports no change.
    if (others == order) return std::nullopt;
    return others;
}

std::string LanguageStripLayout::separator(std::size_t position, std::size_t count) {
    // Only the last position gets the wrap arrow; every earlier position gets the next arrow.
    return position + 1 == count ? wrapArrow : nextArrow;
}

bool LanguageStripLayout::hitsRemove(Point click, Rect removeLabel) {
    // A negative inset grows the frame by 4 on every side, and contains() includes the edges.
    return removeLabel.insetBy(-removeSlop).contains(click);
}

std::vector<bool> LanguageStripLayout::highlights(const std::vector<std::string>& order,
                                                  const std::optional<std::string>& activeCode) {
    std::vector<bool> out(order.size(), false);
    // With no active code only index 0 is lit. With an active code every equal entry is lit, so
    // duplicates all light and an unknown code lights none.
    for (std::size_t k = 0; k < order.size(); ++k) out[k] = activeCode ? order[k] == *activeCode : k == 0;
    return out;
}

std::optional<std::size_t> LanguageStripLayout::captionIndex(const std::vector<std::string>& picked,
                                                             const std::optional<std::string>& activeCode) {
    if (picked.empty()) return std::nullopt;
    if (activeCode) {
        auto it = std::find(picked.begin(), picked.end(), *activeCode);
        if (it != picked.end()) return static_cast<std::size_t>(it - picked.begin());
    }
    // An active code missing from `picked` falls back to the first entry, whereas highlights()
    // lights nothing in that case.
    return 0;
}

LanguageStripLayout::Border LanguageStripLayout::border(bool pickedEmpty, bool noticeShown) {
    // The notice border takes precedence over the empty and filled states.
    if (noticeShown) return Border::notice;
    return pickedEmpty ? Border::clear : Border::on;
}

}  // namespace kit
