#pragma once
// What the style card of the Transcription pane shows in each state, without widgets: the
// background, insets, the header's leading and trailing pieces, the menu's look, the lines
// inside and under the card. StyleRowView builds its views from this.
#include "kit/AIStyle.h"
#include "kit/StyleRowState.h"

#include <string>
#include <vector>

namespace zeduv {

struct StyleCardLook {
    enum class Background { flat, gradient };
    enum class Leading { none, spark, spinner };
    enum class TitleColor { textPrimary, white, textSecondary };
    enum class Trailing { none, manageLink, noKeyBadge, applyingHint };
    enum class Extra { none, enabledHint, errorBanner };

    Background background = Background::flat;
    double verticalInset = 12;  // above and below the card's content
    Leading leading = Leading::none;
    TitleColor titleColor = TitleColor::textPrimary;
    bool menuEnabled = false;
    bool menuTinted = false;
    Trailing trailing = Trailing::none;
    Extra extra = Extra::none;
    bool noKeyBannerBelow = false;
    bool clickAnywhereGetsKey = false;

    // The gradient look: a rewrite runs or failed, or a style other than "builtin.none" is
    // active with a key.
    static bool emphasised(kit::StyleRowState state, const std::string& activeStyleID);
    static StyleCardLook make(kit::StyleRowState state, const std::string& activeStyleID);

    // The menu's entry for a style: its emoji (or "◦" when it has none), two spaces, its name.
    static std::string menuTitle(const kit::AIStyle& style);
    // The menu's selected position: "builtin.none" without a key, else the active style; 0
    // when the id is not listed.
    static int menuIndex(kit::StyleRowState state, const std::string& activeStyleID,
                         const std::vector<std::string>& styleIDs);

    friend bool operator==(const StyleCardLook&, const StyleCardLook&) = default;
};

}  // namespace zeduv
