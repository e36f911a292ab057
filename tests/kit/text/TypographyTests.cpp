/*
 * Table-driven checks of the two text normalizers: each row's input goes through normalizeDashes
 * or normalizeTypography and must match its expected string exactly. The dash rows pin when a dash
 * becomes a tight hyphen (between digits), a spaced hyphen (between words, extra spaces
 * collapsed), a bullet (line start, indentation kept) or a trailing hyphen. The typography rows
 * cover hyphen variants, special spaces and invisible characters.
 */
#include "kit/Typography.h"

#include <gtest/gtest.h>

#include <string>

using kit::Typography::normalizeDashes;
using kit::Typography::normalizeTypography;

TEST(Typography, DashRules) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The chained range shows that only the first digit pair is joined tightly and the second dash
    // is spaced; U+2012 and U+2015 are treated like the en and em dashes.
    const Case cases[] = {
        {"1990\u20132000", "1990-2000"},
        {"pages 5 \u2014 7", "pages 5-7"},
        {"1\u20132\u20133", "1-2 - 3"},
        {"A\u2014B", "A - B"},
        {"A  \u2013  B", "A - B"},
        {"\u2014 item", "- item"},
        {"  \u2013item", "  - item"},
        {"word\u2014", "word -"},
        {"first \u2014\nsecond", "first -\nsecond"},
        {"\u2014", "- "},
        {"well-known", "well-known"},
        {"\u0661\u2012\u0662", "\u0661-\u0662"},                   // Arabic-Indic digits are digits
        {"one\n\t\u2015two\nthree \u2013 four", "one\n\t- two\nthree - four"},  // per-line bullets
        {"", ""},
    };
    // Streaming the input into the failure message shows which row failed.
    for (const auto& c : cases) EXPECT_EQ(normalizeDashes(c.input), c.expected) << c.input;
}

TEST(Typography, TypographyRules) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Three people linked by zero-width joiners; dropping the joiners leaves the three emoji side
    // by side.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const Case cases[] = {
        {"e\u2011mail", "e-mail"},
        {"pre\u2010fix", "pre-fix"},
        {"10\u202F000", "10 000"},
        {"a\u00A0b\u2007c", "a b c"},
        {"zero\u200Bwidth\uFEFF", "zerowidth"},
        {family, "\U0001F468\U0001F469\U0001F467"},
        {"plain ASCII text with\r\nlines", "plain ASCII text with\r\nlines"},
        {"range 3\u20134\u00A0km", "range 3-4 km"},  // dashes first, then spaces
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeTypography(c.input), c.expected) << c.input;
}
