/*
 * Computes the status menu panel's frame and its inner layout in y-up design points. place first
 * compares the room below and above the anchor to pick a side and cap the height. It then lines
 * the main card up with cardLeft, chooses the submenu's side and keeps the panel and its cards
 * inside the visible frame. submenuTop is a separate step, for when the submenu's height is known.
 */
#include "kit/StatusMenuPlacement.h"

#include <algorithm>

namespace kit {

double StatusMenuPlacement::cardLeft(const Rect& anchor, const Rect& visible) {
    // Example: visible 0...1440 and an anchor ending at 1430 give min(1154, 1150) = 1150, then
    // max(6, 1150) = 1150.
    return std::max(visible.minX() + edgeInset, std::min(visible.maxX() - cardWidth - edgeInset, anchor.maxX() - cardWidth));
}

StatusMenuPlacement::Result StatusMenuPlacement::place(const Rect& anchor, const Rect& visible, double neededHeight) {
    const double wanted = neededHeight + 2 * margin;
    // With y up, the room below runs from the anchor's bottom, less the gap, down to the visible
    // frame's bottom.
    const double roomBelow = anchor.minY() - anchorGap - visible.minY();
    const double roomAbove = visible.maxY() - (anchor.maxY() + anchorGap);
    Result r;
    // The panel opens above only when the room below is short and the room above is strictly
    // larger; equal room keeps it below.
    r.opensAbove = roomBelow < wanted && roomAbove > roomBelow;
    const double room = r.opensAbove ? roomAbove : roomBelow;
    // Never taller than the visible frame, never shorter than the floor unless the frame is.
    const double height = std::min(std::min(wanted, std::max(room, minimumHeight)), visible.height + 2 * margin);
    r.frame.width = panelWidth;
    r.frame.height = height;
    const double left = cardLeft(anchor, visible);
    // Continuing the example: 1150 + 280 + 6 + 210 = 1646 is past 1440, so the submenu goes on the
    // left.
    r.submenuOnLeft = left + cardWidth + gap + submenuWidth > visible.maxX();
    const double wantedX = left - (r.submenuOnLeft ? margin + submenuWidth + gap : margin);
    // Continuing: wantedX = 1150 − 226 = 924, which is clamped to 0...(1440 − 516 = 924) and stays
    // 924, so mainCardX is 226.
    r.frame.x = std::max(visible.minX(), std::min(visible.maxX() - panelWidth, wantedX));
    r.mainCardX = left - r.frame.x;
    r.submenuX = r.submenuOnLeft ? r.mainCardX - gap - submenuWidth : r.mainCardX + cardWidth + gap;
    r.frame.y = r.opensAbove ? anchor.maxY() + anchorGap - margin : anchor.minY() - anchorGap - height + margin;
    // The cards (inside the transparent margins) never leave the visible frame.
    r.frame.y = std::max(r.frame.y, visible.minY() - margin);
    r.frame.y = std::min(r.frame.y, visible.maxY() + margin - height);
    return r;
}

double StatusMenuPlacement::submenuTop(double panelHeight, double submenuHeight, double styleRowTop) {
    // The bottom-aligned offset is floored at the margin first, then capped at the style row; for
    // example, panel 400, submenu 300 and row 50 give max(90, 10) = 90, then min(90, 60) = 60.
    return std::min(std::max(panelHeight - margin - submenuHeight, margin), styleRowTop + margin);
}

}  // namespace kit
