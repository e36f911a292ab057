/*
 * Turns a row state and the active style id into plain display choices: background, insets,
 * leading and trailing marks, title colour, extras and menu behaviour. Applying and error rows are
 * always emphasised. Enabled rows are emphasised only when a style other than none is active.
 * Separate helpers build menu titles and find the menu index to select.
 */
#include "Zeduv/Styles/StyleCardLook.h"

#include "Zeduv/Rewriting/AIStylesBuiltIn.h"

#include <algorithm>

namespace zeduv {

using kit::StyleRowState;

bool StyleCardLook::emphasised(StyleRowState state, const std::string& activeStyleID) {
    switch (state) {
    case StyleRowState::applying:
    case StyleRowState::errorFallback: return true;
    // An enabled card with the built-in none style active stays flat and plain.
    case StyleRowState::enabled: return activeStyleID != AIStylesBuiltIn::noneID;
    case StyleRowState::noKey: return false;
    }
    // This is only reached for a value outside the enum's cases.
    return false;
}

StyleCardLook StyleCardLook::make(StyleRowState state, const std::string& activeStyleID) {
    StyleCardLook look;
    const bool strong = emphasised(state, activeStyleID);
    look.background = strong ? Background::gradient : Background::flat;
    look.verticalInset = strong ? 14 : 12;
    look.menuTinted = strong;
    // The menu is usable only in the enabled state, even though emphasised cards always tint it.
    look.menuEnabled = state == StyleRowState::enabled;
    switch (state) {
    case StyleRowState::enabled:
        look.leading = strong ? Leading::spark : Leading::none;
        look.titleColor = strong ? TitleColor::white : TitleColor::textPrimary;
        look.trailing = Trailing::manageLink;
        look.extra = strong ? Extra::enabledHint : Extra::none;
        break;
    case StyleRowState::noKey:
        look.titleColor = TitleColor::textSecondary;
        look.trailing = Trailing::noKeyBadge;
        look.noKeyBannerBelow = true;
        look.clickAnywhereGetsKey = true;
        break;
    case StyleRowState::applying:
        look.leading = Leading::spinner;
        look.titleColor = TitleColor::white;
        look.trailing = Trailing::applyingHint;
        break;
    case StyleRowState::errorFallback:
        look.leading = Leading::spark;
        look.titleColor = TitleColor::white;
        look.extra = Extra::errorBanner;
        break;
    }
    return look;
}

std::string StyleCardLook::menuTitle(const kit::AIStyle& style) {
    // A missing or empty emoji becomes "◦". Two spaces separate it from the name.
    const std::string emoji = style.emoji && !style.emoji->empty() ? *style.emoji : std::string("◦");
    return emoji + "  " + style.name;
}

int StyleCardLook::menuIndex(StyleRowState state, const std::string& activeStyleID,
                             const std::vector<std::string>& styleIDs) {
    // Without a key, the menu points at the none entry whatever style is active.
    const std::string wanted = state == StyleRowState::noKey ? std::string(AIStylesBuiltIn::noneID) : activeStyleID;
    auto it = std::find(styleIDs.begin(), styleIDs.end(), wanted);
    // An id not in the list selects index 0.
    return it == styleIDs.end() ? 0 : static_cast<int>(it - styleIDs.begin());
}

}  // namespace zeduv
