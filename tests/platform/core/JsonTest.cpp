#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform::core;

TEST(JsonText, EncodesLikeFoundation) {
    Json v = {{"zeta", 1}, {"alpha", "a/b"}, {"list", Json::array({1.5, 2.0, 0.1})}, {"empty", Json::object()}};
    EXPECT_EQ(JsonText::encode(v), R"({"alpha":"a\/b","empty":{},"list":[1.5,2,0.1],"zeta":1})");
    EXPECT_EQ(JsonText::encode(v, {.pretty = true}),
              "{\n  \"alpha\" : \"a\\/b\",\n  \"empty\" : {\n\n  },\n  \"list\" : [\n    1.5,\n    2,\n    0.1\n  ],\n"
              "  \"zeta\" : 1\n}");
    EXPECT_EQ(JsonText::encode(Json("a/b"), {.escapeSlashes = false}), R"("a/b")");
}

TEST(JsonText, OrderedKeepsInsertionOrderUnlessSorted) {
    OrderedJson v;
    v["b"] = 1;
    v["a"] = 2;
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

TEST(ReferenceDate, SecondsSince2001) {
    auto t = ReferenceDate::fromSecondsSince2001(0);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(t), 978307200);
    EXPECT_DOUBLE_EQ(ReferenceDate::secondsSince2001(ReferenceDate::fromSecondsSince2001(123456.5)), 123456.5);
    // Huge and non-finite values clamp instead of overflowing.
    EXPECT_NO_THROW(ReferenceDate::fromSecondsSince2001(1e300));
    EXPECT_EQ(ReferenceDate::secondsSince2001(ReferenceDate::fromSecondsSince2001(NAN)), 0);
}
