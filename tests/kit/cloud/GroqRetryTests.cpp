/*
 * Table test for the retry pause. Given an HTTP status, the attempt number, the seconds already
 * elapsed and an optional retry-after header, pause returns how long to wait, or nothing when the
 * request should not be retried.
 */
#include "kit/GroqRetry.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kit::GroqRetry::pause;

TEST(GroqRetry, PauseTable) {
    struct Case {
        int status;
        int attempt;
        double elapsed;
        std::optional<std::string> retryAfter;
        std::optional<std::chrono::milliseconds> expected;
    };
    // Only the first attempt retries, and only for 429 or 500 to 599; 429 defaults to 3 seconds
    // and server errors to 0.5. A header that is a number above 0 and at most 5, with spaces and
    // tabs trimmed, replaces the default. Numbers over 5, zero, negatives and nan refuse the
    // retry, and other text falls back to the default. Elapsed time plus the pause may not pass 15
    // seconds, so 13 plus 3 and 12 plus 4 are refused.
    const std::vector<Case> cases = {
        {429, 1, 0, {}, 3000ms},
        {503, 1, 0, {}, 500ms},
        {500, 1, 14.6, {}, {}},  // 14.6 + 0.5 > 15
        {599, 1, 14.5, {}, 500ms},  // exactly 15 is allowed
        {429, 2, 0, {}, {}},
        {401, 1, 0, {}, {}},
        {403, 1, 0, {}, {}},
        {413, 1, 0, {}, {}},
        {404, 1, 0, {}, {}},
        {600, 1, 0, {}, {}},
        {0, 1, 0, {}, {}},
        {401, 1, 0, "1", {}},  // a header never makes a status retryable
        {429, 1, 0, " 2 ", 2000ms},
        {429, 1, 0, "\t2\t", 2000ms},
        {429, 1, 0, "1.5", 1500ms},
        {429, 1, 0, "5", 5000ms},
        {429, 1, 0, "5.001", {}},
        {429, 1, 0, "10", {}},
        {429, 1, 0, "1e9", {}},
        {429, 1, 0, "1e999", {}},
        {429, 1, 0, "0", {}},
        {429, 1, 0, "-1", {}},
        {429, 1, 0, "nan", {}},
        {429, 1, 0, "soon", 3000ms},
        {429, 1, 0, "Wed, 21 Oct 2015 07:28:00 GMT", 3000ms},
        {429, 1, 0, "\n2", 3000ms},
        {429, 1, 0, "2s", 3000ms},
        {429, 1, 0, "", 3000ms},
        {429, 1, 0, "0.0004", 0ms},
        {503, 1, 0, "2", 2000ms},  // the header replaces the default, never adds to it
        {502, 1, 12, "4", {}},
        {502, 1, 10, "4", 4000ms},
        {429, 1, 13, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pause(c.status, c.attempt, c.elapsed, c.retryAfter), c.expected)
            << c.status << " attempt " << c.attempt << " elapsed " << c.elapsed << " header '"
            << c.retryAfter.value_or("<none>") << "'";
    }
}
