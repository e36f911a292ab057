/*
 * Checks JsonText encoding and parsing, along with the ReferenceDate conversions. By default,
 * encode sorts keys, escapes slashes, writes whole doubles without a fraction and turns non-finite
 * numbers into null, and it can also produce a pretty layout. parse and parseOrdered return an
 * empty optional on bad text or on nesting past the limit, instead of throwing.
 */
#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace platform::core;

TEST(JsonText, EncodesLikeFoundation) {
    Json v = {{"zeta", 1}, {"alpha", "a/b"}, {"list", Json::array({1.5, 2.0, 0.1})}, {"empty", Json::object()}};
    // Keys come out sorted, "/" is written as "\/", and 2.0 is written as 2.
    EXPECT_EQ(JsonText::encode(v), R"({"alpha":"a\/b","empty":{},"list":[1.5,2,0.1],"zeta":1})");
    // The pretty form indents by two spaces, uses " : " between key and value, and puts a blank
    // line inside an empty object.
    EXPECT_EQ(JsonText::encode(v, {.pretty = true}),
              "{\n  \"alpha\" : \"a\\/b\",\n  \"empty\" : {\n\n  },\n  \"list\" : [\n    1.5,\n    2,\n    0.1\n  ],\n"
              "  \"zeta\" : 1\n}");
    EXPECT_EQ(JsonText::encode(Json("a/b"), {.escapeSlashes = false}), R"("a/b")");
}

TEST(JsonText, OrderedKeepsInsertionOrderUnlessSorted) {
    OrderedJson v;
    v["b"] = 1;
    v["a"] = 2;
    // OrderedJson keeps insertion order only when sortedKeys is false; otherwise keys are sorted
    // as usual.
    EXPECT_EQ(JsonText::encode(v, {.sortedKeys = false}), R"({"b":1,"a":2})");
    EXPECT_EQ(JsonText::encode(v), R"({"a":2,"b":1})");
}

TEST(JsonText, NumbersAndEscapes) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.0, "0"}, {1.0, "1"}, {-3.0, "-3"}, {0.1, "0.1"}, {1e-7, "1e-07"}, {123.456, "123.456"}, {1e20, "1e+20"}};
    for (const auto& c : cases) EXPECT_EQ(JsonText::formatDouble(c.value), c.text) << c.value;
    // Non-finite numbers never produce invalid JSON.
    Json nan = {{"x", std::numeric_limits<double>::quiet_NaN()}, {"y", INFINITY}};
    EXPECT_EQ(JsonText::encode(nan), R"({"x":null,"y":null})");
    EXPECT_EQ(JsonText::encode(Json("q\"\\\n\x01é")), "\"q\\\"\\\\\\n\\u0001é\"");
}

TEST(JsonText, ParseRejectsGarbageWithoutThrowing) {
    EXPECT_FALSE(JsonText::parse("{not json"));
    EXPECT_FALSE(JsonText::parse(""));
    ASSERT_TRUE(JsonText::parse(R"({"a":[1,2]})"));
}

TEST(JsonText, TextNestedDeeperThanTheLimitIsRefused) {
    constexpr std::size_t maxNestingDepth = 256;
    auto nested = [](std::size_t depth, const std::string& inner = "1") {
        std::string text;
        // Odd levels are objects keyed "k" and even levels are arrays, so both kinds count toward
        // depth; for example, nested(3) is [{"k":[1]}].
        for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
        text += inner;
        for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
        return text;
    };
    const std::string brackets = "\"[[{{\\\"[[[\"";  // a string of brackets, an escaped quote among them
    struct Case {
        std::string what;
        std::string text;
        bool read;
    };
    const std::vector<Case> cases = {
        {"at the limit", nested(maxNestingDepth), true},
        {"one level more", nested(maxNestingDepth + 1), false},
        {"100,000 levels", nested(100000), false},
        {"brackets inside strings do not count", nested(maxNestingDepth, brackets), true},
        {"unbalanced closing brackets do not lower the count", "]]]]" + nested(maxNestingDepth + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both parsers must apply the same depth limit.
        EXPECT_EQ(JsonText::parse(c.text).has_value(), c.read);
        EXPECT_EQ(JsonText::parseOrdered(c.text).has_value(), c.read);
    }
    auto within = JsonText::parse(nested(maxNestingDepth, brackets));
    ASSERT_TRUE(within);
    // The test text has no spaces and one key per object, so the sorted compact encoding must
    // reproduce it character for character.
    EXPECT_EQ(JsonText::encode(*within), nested(maxNestingDepth, brackets)) << "a value at the limit is written back whole";
}

TEST(ReferenceDate, SecondsSince2001) {
    auto t = ReferenceDate::fromSecondsSince2001(0);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(t), 978307200);
    // A round trip keeps the half second, so the conversion does not truncate to whole seconds.
    EXPECT_DOUBLE_EQ(ReferenceDate::secondsSince2001(ReferenceDate::fromSecondsSince2001(123456.5)), 123456.5);
    // Huge and non-finite values clamp instead of overflowing.
    EXPECT_NO_THROW(ReferenceDate::fromSecondsSince2001(1e300));
    EXPECT_EQ(ReferenceDate::secondsSince2001(ReferenceDate::fromSecondsSince2001(NAN)), 0);
}
