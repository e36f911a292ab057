// The widget-free rules of the styles window: the card's state table, the editor's state
// table, the prompt counter and the emoji sink rule.
#include "Zeduv/Styles/EmojiSink.h"
#include "Zeduv/Styles/StyleCardLook.h"
#include "Zeduv/Styles/StyleEditorLook.h"

#include <gtest/gtest.h>

#include <string>

using namespace zeduv;
using kit::StyleRowState;

namespace {

// Concatenates `s` `n` times; a count of zero or less gives an empty string. The counter test uses
// it to land exactly on, one under and one over the 5000 limit.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Each row pairs a state and an active style id with every field the card look should hold. In the
// enabled state the look hangs on the active id: "builtin.none" gives a flat, untinted card with a
// 12 inset and no leading mark, while "builtin.polish" gives a gradient with a 14 inset and a
// spark. The applying and errorFallback rows use "builtin.none" yet still expect the gradient.
TEST(StyleCardLook, StateTable) {
    using L = StyleCardLook;
    // The fields follow the order of the look's fields, so each brace row below reads left to
    // right against the EXPECT_EQ lines in the loop.
    struct Row {
        StyleRowState state;
        std::string active;
        L::Background background;
        double inset;
        L::Leading leading;
        L::TitleColor title;
        bool menuEnabled, tinted;
        L::Trailing trailing;
        L::Extra extra;
        bool bannerBelow, clickGetsKey;
    };
    const Row rows[] = {
        {StyleRowState::enabled, "builtin.none", L::Background::flat, 12, L::Leading::none, L::TitleColor::textPrimary,
         true, false, L::Trailing::manageLink, L::Extra::none, false, false},
        {StyleRowState::enabled, "builtin.polish", L::Background::gradient, 14, L::Leading::spark, L::TitleColor::white,
         true, true, L::Trailing::manageLink, L::Extra::enabledHint, false, false},
        {StyleRowState::noKey, "builtin.polish", L::Background::flat, 12, L::Leading::none, L::TitleColor::textSecondary,
         false, false, L::Trailing::noKeyBadge, L::Extra::none, true, true},
        {StyleRowState::applying, "builtin.none", L::Background::gradient, 14, L::Leading::spinner, L::TitleColor::white,
         false, true, L::Trailing::applyingHint, L::Extra::none, false, false},
        {StyleRowState::errorFallback, "builtin.none", L::Background::gradient, 14, L::Leading::spark,
         L::TitleColor::white, false, true, L::Trailing::none, L::Extra::errorBanner, false, false},
    };
    for (const auto& r : rows) {
        // Casting the state to int labels a failing expectation with its row, since the loop
        // otherwise gives every row the same source line.
        SCOPED_TRACE(static_cast<int>(r.state));
        // The look is built only from the state and the active id; no widget is involved.
        const auto look = L::make(r.state, r.active);
        EXPECT_EQ(look.background, r.background);
        EXPECT_EQ(look.verticalInset, r.inset);
        EXPECT_EQ(look.leading, r.leading);
        EXPECT_EQ(look.titleColor, r.title);
        EXPECT_EQ(look.menuEnabled, r.menuEnabled);
        EXPECT_EQ(look.menuTinted, r.tinted);
        EXPECT_EQ(look.trailing, r.trailing);
        EXPECT_EQ(look.extra, r.extra);
        EXPECT_EQ(look.noKeyBannerBelow, r.bannerBelow);
        EXPECT_EQ(look.clickAnywhereGetsKey, r.clickGetsKey);
    }
}

// A title is the emoji, two spaces and the name. An unset or empty emoji falls back to "◦", so
// both give "◦  Notes".
TEST(StyleCardLook, MenuTitlesAndIndex) {
    kit::AIStyle plain;
    plain.name = "Notes";
    EXPECT_EQ(StyleCardLook::menuTitle(plain), "◦  Notes");
    plain.emoji = "";
    EXPECT_EQ(StyleCardLook::menuTitle(plain), "◦  Notes");
    plain.emoji = "📝";
    EXPECT_EQ(StyleCardLook::menuTitle(plain), "📝  Notes");

    // menuIndex returns the position of the active id in `ids`, here 2 for "custom-1". It falls
    // back to index 0 in the noKey state or when the id is not in the list.
    const std::vector<std::string> ids = {"builtin.none", "builtin.polish", "custom-1"};
    EXPECT_EQ(StyleCardLook::menuIndex(StyleRowState::enabled, "custom-1", ids), 2);
    // Without a key the menu shows "builtin.none" whatever is active.
    EXPECT_EQ(StyleCardLook::menuIndex(StyleRowState::noKey, "custom-1", ids), 0);
    // An id that is not listed shows the first entry.
    EXPECT_EQ(StyleCardLook::menuIndex(StyleRowState::applying, "gone", ids), 0);
}

// The editor's look depends only on whether the style is custom and on the row state. Only a
// custom style with a usable key (enabled, or errorFallback as the row below shows) gets the name
// field, the counter, primary prompt text and the edit actions. Duplicating is enabled only for a
// built-in style whose state is not noKey.
TEST(StyleEditorLook, StateTable) {
    using E = StyleEditorLook;
    // One `field` column is checked against both showsNameField and editable, so the two must
    // always agree.
    struct Row {
        bool custom;
        StyleRowState state;
        bool field, badge, hint, note, banner, counter;
        E::PromptColor color;
        E::Footer footer;
        bool duplicateEnabled;
    };
    const Row rows[] = {
        {false, StyleRowState::enabled, false, false, true, true, false, false, E::PromptColor::textSecondary,
         E::Footer::duplicate, true},
        {false, StyleRowState::noKey, false, true, false, false, false, false, E::PromptColor::textTertiary,
         E::Footer::duplicate, false},
        {true, StyleRowState::enabled, true, false, false, true, false, true, E::PromptColor::textPrimary,
         E::Footer::editActions, false},
        {true, StyleRowState::noKey, false, false, false, false, true, false, E::PromptColor::textTertiary,
         E::Footer::none, false},
        // A running or failed rewrite counts as a usable key.
        {true, StyleRowState::errorFallback, true, false, false, true, false, true, E::PromptColor::textPrimary,
         E::Footer::editActions, false},
        {false, StyleRowState::applying, false, false, true, true, false, false, E::PromptColor::textSecondary,
         E::Footer::duplicate, true},
    };
    for (const auto& r : rows) {
        // The trace reads like "1/2" (custom flag, then the state's int) to name the failing row.
        SCOPED_TRACE(std::to_string(r.custom) + "/" + std::to_string(static_cast<int>(r.state)));
        const auto look = E::make(r.custom, r.state);
        EXPECT_EQ(look.showsNameField, r.field);
        EXPECT_EQ(look.editable, r.field);
        EXPECT_EQ(look.showsNoKeyBadge, r.badge);
        EXPECT_EQ(look.showsReadOnlyHint, r.hint);
        EXPECT_EQ(look.showsCloudNote, r.note);
        EXPECT_EQ(look.showsNoKeyBanner, r.banner);
        EXPECT_EQ(look.showsCounter, r.counter);
        EXPECT_EQ(look.promptColor, r.color);
        EXPECT_EQ(look.footer, r.footer);
        EXPECT_EQ(look.duplicateEnabled, r.duplicateEnabled);
    }
}

// The limit is 5000 and the text is "count / 5000". Exactly 5000 is not over the limit, 5001 is,
// and an empty prompt reads "0 / 5000".
TEST(PromptCounter, CountsUserPerceivedCharacters) {
    auto atLimit = PromptCounter::of(repeat("a", 5000));
    EXPECT_EQ(atLimit.text(), "5000 / 5000");
    EXPECT_FALSE(atLimit.overLimit());
    // A thumbs-up with a skin tone is one character.
    auto withEmoji = PromptCounter::of(repeat("a", 4999) + "👍🏽");
    EXPECT_EQ(withEmoji.text(), "5000 / 5000");
    EXPECT_FALSE(withEmoji.overLimit());
    auto over = PromptCounter::of(repeat("a", 5001));
    EXPECT_EQ(over.text(), "5001 / 5000");
    EXPECT_TRUE(over.overLimit());
    EXPECT_EQ(PromptCounter::of("").text(), "0 / 5000");
}

// accept looks only at the first user-perceived character. If it is ASCII, or the input is empty,
// the result is nullopt, even when an emoji follows ("ab😀"). Otherwise it keeps that whole
// character, such as a skin-toned thumb, a two-letter flag or a joined sequence, and drops what
// comes after it.
TEST(EmojiSink, KeepsTheFirstNonAsciiCharacter) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"a", std::nullopt},
        {"ab😀", std::nullopt},  // the first character decides
        {"é", "é"},
        {"👍🏽x", "👍🏽"},
        {"🇫🇷🇩🇪", "🇫🇷"},
        {"👩‍💻!", "👩‍💻"},
    };
    // SCOPED_TRACE prints the input string, so a failure shows which case broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(EmojiSink::accept(c.in), c.out);
    }
}
