/*
 * Tests ReplacementRules: apply() substitutes whole-word heard phrases case-insensitively in one
 * pass, check() validates a new or edited rule against the stored ones, and ReplacementRule
 * converts lists to and from JSON.
 */
#include "kit/ReplacementRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kit::ReplacementRule;
using kit::ReplacementRules;
using Rejection = ReplacementRules::Rejection;

TEST(ReplacementRules, ApplyExamples) {
    struct Case {
        std::vector<ReplacementRule> rules;
        std::string text;
        std::string expected;
    };
    // The rows show that matching ignores case, and that letters and digits next to a phrase block
    // a match while spaces, hyphens, underscores and punctuation do not, so "gpt4" stays but
    // "my_gpt_key" changes. "new york" starts first and consumes its "york". The cat/dog swap
    // shows that replaced text is not scanned again. "ok" does not match the start of "okay", and
    // an empty heard phrase or an empty rule list leaves the text unchanged.
    const Case cases[] = {
        {{{"gpt", "GPT"}}, "i use gpt daily, Gpt is fine.", "i use GPT daily, GPT is fine."},
        {{{"gpt", "GPT"}}, "gpts and chatgpt", "gpts and chatgpt"},
        {{{"gpt", "GPT"}}, "use  gpt-4 now", "use  GPT-4 now"},
        {{{"york", "York City"}, {"new york", "New York"}}, "see you in new york, york is old",
         "see you in New York, York City is old"},
        {{{"cat", "dog"}, {"dog", "cat"}}, "cat dog", "dog cat"},
        {{{".net", "NET"}}, "asp.net and .net", "asp.net and NET"},
        {{{"ok", "OK"}, {"okay", "fine"}}, "ok okay", "OK fine"},
        {{{"thx", "thanks"}}, "thx, thx!", "thanks, thanks!"},
        {{{"gpt", "GPT"}}, "gpt", "GPT"},
        {{{"gpt", "GPT"}}, "my_gpt_key", "my_GPT_key"},
        {{{"gpt", "GPT"}}, "gpt4", "gpt4"},
        {{{"a", "x"}, {"b", "y"}}, "Ab", "Ab"},
        {{{"", "x"}}, "some text", "some text"},
        {{}, "some text", "some text"},
        {{{"gpt", "GPT"}}, "", ""},
        // A combining accent is part of the word: "café" decomposed does not end at "caf".
        {{{"caf", "CAF"}}, "cafe\u0301 caf", "cafe\u0301 CAF"},
        // Equal in case-insensitive terms: the earlier rule wins.
        {{{"abc", "first"}, {"ABC", "second"}}, "abc", "first"},
        // Non-Latin text compares without regard to case.
        {{{"москва", "Москва"}}, "МОСКВА и москва", "Москва и Москва"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplacementRules::apply(c.text, c.rules), c.expected) << c.text;
}

TEST(ReplacementRules, CheckOrderAndLimits) {
    // The length limit is 120: side120 passes and side121 is one over.
    const std::string side120(120, 'a');
    const std::string side121(121, 'b');
    const std::vector<ReplacementRule> stored{{"gpt", "GPT"}, {"ABC", "x"}};
    struct Case {
        std::string heard, write;
        std::optional<ReplacementRule> editing;
        std::optional<Rejection> expected;
    };
    const Case cases[] = {
        {side120, "x", std::nullopt, std::nullopt},
        {side121, "x", std::nullopt, Rejection::tooLong()},
        {"x", side121, std::nullopt, Rejection::tooLong()},
        {side121, "", std::nullopt, Rejection::tooLong()},
        {"   ", "x", std::nullopt, Rejection::incomplete()},
        {"abc", "", std::nullopt, Rejection::duplicate({"ABC", "x"})},
        {"new", "", std::nullopt, Rejection::incomplete()},
        {"Hello", "Hello", std::nullopt, Rejection::identical()},
        {"hello", "Hello", std::nullopt, std::nullopt},
        {"  gpt  ", "G.P.T.", std::nullopt, Rejection::duplicate({"gpt", "GPT"})},
        {"gpt", "G.P.T.", ReplacementRule{"gpt", "GPT"}, std::nullopt},
        // 120 characters counted as user-perceived characters, not bytes.
        {std::string(60, 'e') + [] { std::string s; for (int i = 0; i < 60; ++i) s += "e\u0301"; return s; }(), "x",
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacementRules::check(c.heard, c.write, stored, c.editing), c.expected) << c.heard << " -> " << c.write;
}

TEST(ReplacementRules, StoredFormRequiresBothStringMembers) {
    // Members other than heard and write are ignored on decoding.
    auto rules = ReplacementRule::decodeList(R"([{"heard":"a/b","write":"c","extra":1}])");
    ASSERT_TRUE(rules);
    EXPECT_EQ(*rules, (std::vector<ReplacementRule>{{"a/b", "c"}}));
    // Encoding escapes "/" as "\/".
    EXPECT_EQ(ReplacementRule::encodeList(*rules), R"([{"heard":"a\/b","write":"c"}])");
    // A missing write, a non-string write or a top-level object instead of an array each make
    // decoding fail as a whole.
    EXPECT_FALSE(ReplacementRule::decodeList(R"([{"heard":"a"}])"));
    EXPECT_FALSE(ReplacementRule::decodeList(R"([{"heard":"a","write":2}])"));
    EXPECT_FALSE(ReplacementRule::decodeList(R"({"heard":"a","write":"b"})"));
    EXPECT_EQ(ReplacementRule::encodeList({}), "[]");
}
