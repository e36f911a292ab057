/*
 * Decides whether a failed cloud call is tried again and after what pause, from its status,
 * attempt number, elapsed time and the service's retry-after header; both functions depend only on
 * their arguments.
 */
#include "kit/GroqRetry.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace kit::GroqRetry {

std::optional<double> parseRetryAfter(const std::string& text) {
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars accepts no plus sign, so one is dropped here; a second one, as in "++2", is
    // refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Out of range is mapped only when the whole text was read: "1e-999" gives 0, "1e999" infinity
    // and "-1e999" minus infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: read it the way a parser that rounds would.
        if (end != s.data() + s.size()) return std::nullopt;
        const bool negative = s.front() == '-';
        const bool tiny = s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
        return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::chrono::milliseconds> pause(int status, int attempt, double elapsed,
                                               const std::optional<std::string>& retryAfter) {
    if (attempt >= maxAttempts) return std::nullopt;
    std::chrono::milliseconds wait{0};
    if (status == 429)
        wait = rateLimitPause;
    else if (status >= 500 && status <= 599)
        wait = serverPause;
    else
        return std::nullopt;

    if (retryAfter) {
        // An unreadable header keeps the status's default pause; a readable one replaces it,
        // truncated to whole milliseconds, so "1.5" gives 1500.
        if (auto seconds = parseRetryAfter(*retryAfter)) {
            if (!(*seconds > 0)) return std::nullopt;  // also NaN
            const double ms = std::trunc(*seconds * 1000.0);
            if (ms > double(maxPause.count())) return std::nullopt;
            wait = std::chrono::milliseconds(static_cast<long long>(ms));
        }
    }
    if (wait > maxPause) return std::nullopt;
    // Example: a 429 after 12.5 s would start the retry at 12.5 + 3 = 15.5 s, past the 15 s
    // budget, so there is no retry.
    if (elapsed + double(wait.count()) / 1000.0 > budgetSeconds) return std::nullopt;
    return wait;
}

}  // namespace kit::GroqRetry
