/*
 * Checks the style picker's row model. rows builds a custom section when there are custom styles,
 * then the built-in section, a divider and a new-style row; it marks one active row and dims rows
 * by state. styleID maps shortcut digits to style ids, and nextSelectableIndex walks the rows for
 * arrow keys. The helpers fix six built-in styles, one with an emoji, one with an empty emoji and
 * one with none. They also reduce rows to their kinds or active ids so whole lists can be
 * compared.
 */
#include "kit/StylePickerModel.h"

#include <gtest/gtest.h>

using namespace kit;
using Row = StylePickerRow;
using Kind = StylePickerRow::Kind;
namespace Model = StylePickerModel;

namespace {

// The third string is the shortcut hint, which only the custom-styles header carries.
const StylePickerHeaders headers{"MY STYLES", "BUILT-IN", "⌘1–3"};
const std::string none = "builtin.none";

std::vector<StylePickerStyle> builtIns() {
    return {{"builtin.none", "None", "🚫"}, {"builtin.polish", "Polish", "✨"}, {"builtin.email", "Email", "✉️"},
            {"builtin.notes", "Notes", ""},  {"builtin.chat", "Chat", std::nullopt}, {"builtin.code", "Code", "💻"}};
}

std::vector<Kind> kinds(const std::vector<Row>& rows) {
    std::vector<Kind> k;
    for (const auto& r : rows) k.push_back(r.kind);
    return k;
}

// Each test expects exactly one active id, so a second active row shows up here as an extra entry.
std::vector<std::string> active(const std::vector<Row>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows)
        if (r.isActive) ids.push_back(r.id);
    return ids;
}

}  // namespace

// Without customs the nine rows are the built-in header, six styles, the divider and the new-style
// row, so rows[4] is Notes and rows[5] is Chat. Two customs add a header, two style rows and a
// divider in front, giving thirteen rows.
TEST(StylePickerModel, RowsWithAndWithoutCustomStyles) {
    auto rows = Model::rows({}, builtIns(), "builtin.polish", none, StyleRowState::enabled, headers);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front(), Row::header("BUILT-IN", std::nullopt));
    EXPECT_EQ(rows[1].glyph, StylePickerGlyph::symbol("circle.slash"));  // the none row ignores its emoji
    EXPECT_EQ(rows[2].glyph, StylePickerGlyph::emoji("✨"));
    EXPECT_EQ(rows[4].glyph, StylePickerGlyph::symbol("text.alignleft"));  // empty emoji
    EXPECT_EQ(rows[5].glyph, StylePickerGlyph::symbol("text.alignleft"));  // no emoji
    EXPECT_EQ(rows[7].kind, Kind::divider);
    EXPECT_EQ(rows[8].kind, Kind::newStyle);
    EXPECT_EQ(active(rows), std::vector<std::string>{"builtin.polish"});

    const std::vector<StylePickerStyle> customs{{"c1", "Tweets", "🐦"}, {"c2", "Release notes", std::nullopt}};
    rows = Model::rows(customs, builtIns(), "c2", none, StyleRowState::enabled, headers);
    EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::header, Kind::style, Kind::style, Kind::divider, Kind::header, Kind::style,
                                              Kind::style, Kind::style, Kind::style, Kind::style, Kind::style, Kind::divider,
                                              Kind::newStyle}));
    EXPECT_EQ(rows[0].hint, std::optional<std::string>("⌘1–3"));  // the hint sits on the custom header only
    EXPECT_EQ(rows[4].hint, std::nullopt);
    EXPECT_EQ(active(rows), std::vector<std::string>{"c2"});

    // An unknown active id falls back to the none row.
    EXPECT_EQ(active(Model::rows(customs, builtIns(), "gone", none, StyleRowState::enabled, headers)), std::vector<std::string>{none});
}

// A custom style may reuse the none id. Both rows with that id keep the none symbol and stay
// bright. Only noKey dims anything; applying and errorFallback leave every row as enabled does.
TEST(StylePickerModel, OnlyTheMissingKeyDimsAndNeverTheNoneRow) {
    const std::vector<StylePickerStyle> customs{{none, "Custom none", "🙂"}, {"c1", "Tweets", "🐦"}};
    for (StyleRowState state : {StyleRowState::enabled, StyleRowState::noKey, StyleRowState::applying, StyleRowState::errorFallback}) {
        for (const Row& r : Model::rows(customs, builtIns(), none, none, state, headers)) {
            if (r.kind != Kind::style) continue;
            EXPECT_EQ(r.isDimmed, state == StyleRowState::noKey && r.id != none) << r.id;
            if (r.id == none) {
                EXPECT_EQ(r.glyph, StylePickerGlyph::symbol("circle.slash"));
            }
        }
    }
}

// 0 always gives the none id, and 1 to 3 pick customs by position. A digit past the customs (3
// with two customs), a negative digit, or any digit with no customs gives nothing.
TEST(StylePickerModel, ShortcutsMapToNoneAndTheFirstThreeCustoms) {
    const std::vector<StylePickerStyle> two{{"c1", "A", std::nullopt}, {"c2", "B", std::nullopt}};
    struct Case {
        int digit;
        std::vector<StylePickerStyle> customs;
        std::optional<std::string> id;
    };
    for (const Case& c : {Case{0, {}, none}, Case{1, two, "c1"}, Case{2, two, "c2"}, Case{3, two, std::nullopt},
                          Case{4, two, std::nullopt}, Case{-1, two, std::nullopt}, Case{1, {}, std::nullopt}})
        EXPECT_EQ(Model::styleID(c.digit, c.customs, none), c.id) << c.digit;
}

// In these rows a fresh down goes to the first style at 1 and a fresh up to the new-style row at
// 8. Down from 6 skips the divider at 7. Moving off either end, or from an index outside 0 to 8,
// gives nothing.
TEST(StylePickerModel, KeyboardMovesSkipHeadersAndNeverWrap) {
    const auto rows = Model::rows({}, builtIns(), none, none, StyleRowState::enabled, headers);  // header, 6 styles, divider, new
    using D = StylePickerNavDirection;
    struct Case {
        std::optional<int> from;
        D direction;
        std::optional<int> to;
    };
    for (const Case& c : {Case{std::nullopt, D::down, 1}, Case{std::nullopt, D::up, 8}, Case{1, D::up, std::nullopt},
                          Case{6, D::down, 8}, Case{8, D::up, 6}, Case{8, D::down, std::nullopt}, Case{-1, D::down, std::nullopt},
                          Case{9, D::up, std::nullopt}})
        EXPECT_EQ(Model::nextSelectableIndex(rows, c.from, c.direction), c.to);

    const std::vector<Row> bare{Row::header("BUILT-IN", std::nullopt), Row::divider(), Row::newStyle()};
    // Only the new-style row is selectable here, so a fresh down lands on index 2.
    EXPECT_EQ(Model::nextSelectableIndex(bare, std::nullopt, D::down), 2);
    const std::vector<Row> four{Row::divider(), Row::divider(), Row::divider(), Row::newStyle()};
    EXPECT_EQ(Model::nextSelectableIndex(four, 5, D::down), std::nullopt);
    EXPECT_EQ(Model::nextSelectableIndex({}, std::nullopt, D::down), std::nullopt);
    EXPECT_EQ(Model::nextSelectableIndex({}, 0, D::up), std::nullopt);
    EXPECT_TRUE(Model::isSelectable(Row::style("x", StylePickerGlyph::symbol("text.alignleft"), "X", false, true)));
}
