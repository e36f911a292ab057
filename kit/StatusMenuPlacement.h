#pragma once
// Where the status menu panel goes: in design points, origin at the bottom left, y up.
// The main card's right edge lines up with the anchor's right edge and stays 6 inside the
// visible frame; the panel hangs 5 below the anchor, or stands 5 above it when the tray is at
// the bottom of the screen and there is more room above. The panel never leaves the visible
// frame, and it is cut to the room it has (the lower rows are clipped).
namespace kit {

class StatusMenuPlacement {
public:
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        double minX() const { return x; }
        double maxX() const { return x + width; }
        double minY() const { return y; }
        double maxY() const { return y + height; }
        bool operator==(const Rect&) const = default;
    };

    static constexpr double cardWidth = 280;
    static constexpr double submenuWidth = 210;
    static constexpr double cardPad = 8;
    static constexpr double gap = 6;
    static constexpr double margin = 10;
    static constexpr double panelWidth = margin + cardWidth + gap + submenuWidth + margin;  // 516
    static constexpr double anchorGap = 5;
    static constexpr double edgeInset = 6;
    static constexpr double minimumHeight = 160;

    struct Result {
        Rect frame;             // the panel's frame
        bool opensAbove = false;
        // The submenu card goes left of the main card: to its right it would leave the
        // visible frame (a tray at the right edge), and window managers push such a panel
        // back onto the screen, away from its icon.
        bool submenuOnLeft = false;
        // The cards' left edges inside the panel. The panel itself stays inside the visible
        // frame (window managers push it back otherwise), so near an edge the cards sit up to
        // 4 closer to that side of the panel than its 10 margin.
        double mainCardX = margin;
        double submenuX = margin + cardWidth + gap;
    };

    // The left edge of the main card.
    static double cardLeft(const Rect& anchor, const Rect& visible);
    // The frame for content that needs `neededHeight` (both cards with the submenu's offset).
    static Result place(const Rect& anchor, const Rect& visible, double neededHeight);
    // The submenu card's top offset from the panel's top: lined up with the style row (whose
    // top is `styleRowTop` inside the main card, 0 without one), pulled up to end above the
    // bottom margin, never above the top margin.
    static double submenuTop(double panelHeight, double submenuHeight, double styleRowTop);
};

}  // namespace kit
