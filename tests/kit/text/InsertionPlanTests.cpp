/*
 * Checks InsertionPlan::forCaret against a table of caret contexts. Each context is the text
 * before the caret plus an optional text after it, and each maps to a plan of four flags. The test
 * also checks that InsertionPlan::unknown equals the plan for empty text on both sides.
 */
#include "kit/InsertionPlan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kit::InsertionPlan;

TEST(InsertionPlan, CaretContexts) {
    struct Case {
        std::string before;
        std::optional<std::string> after;
        InsertionPlan plan;
    };
    // Each row gives its expected flags in declaration order. The rows cover an absent after-text,
    // trailing spaces, closing brackets and quotes, line breaks, CRLF and non-ASCII punctuation.
    const Case cases[] = {
        {"", "", {true, false, true, false}},
        {"Hello.", std::nullopt, {true, true, true, false}},
        {"Hello. ", "", {true, false, true, false}},
        {"end.) ", "", {true, false, true, false}},
        {"(Yes!)", "", {true, true, true, false}},
        {"word", " next", {false, true, false, false}},
        {"word ", "next", {false, false, false, true}},
        {"(", ",", {false, false, false, false}},
        {"line\n", "   ", {true, false, true, false}},
        {"line\n ", "", {false, false, true, false}},
        {"Wait ) ", "", {false, false, true, false}},
        {"   ", "x", {true, false, false, true}},
        // Both guillemets and the low-9 mark close; U+00AB also opens.
        {"\u00ABJa.\u00BB ", "", {true, false, true, false}},
        {"So \u00AB", "", {false, false, true, false}},
        {"Wait\u2026", "\u2019s", {true, true, false, false}},
        {"a", "\t\n", {false, true, true, false}},
        {"one\r\n", std::nullopt, {true, false, true, false}},
        {"x", "\u201Cquoted", {false, true, false, true}},
    };
    for (const auto& c : cases) {
        // The row's string is passed as a std::string_view, and an absent after-text stays
        // std::nullopt rather than becoming an empty view.
        auto after = c.after ? std::optional<std::string_view>(*c.after) : std::nullopt;
        // The failure message marks the caret with | between the two texts and prints <absent> for
        // a missing after-text.
        EXPECT_EQ(InsertionPlan::forCaret(c.before, after), c.plan) << "[" << c.before << "|" << c.after.value_or("<absent>") << "]";
    }
    EXPECT_EQ(InsertionPlan::unknown, (InsertionPlan{true, false, true, false}));
}
