#pragma once
// When a failed cloud call is tried again: at most once, only after a rate limit (429) or a
// server error (5xx), after a pause the service may set with "retry-after", and only while
// the retry still begins within the call's time budget.
#include <chrono>
#include <optional>
#include <string>

namespace kit::GroqRetry {

inline constexpr int maxAttempts = 2;
inline constexpr double budgetSeconds = 15.0;
inline constexpr std::chrono::milliseconds rateLimitPause{3000};
inline constexpr std::chrono::milliseconds serverPause{500};
inline constexpr std::chrono::milliseconds maxPause{5000};

// The pause before the next attempt, or nullopt for no retry. status is the failed
// attempt's HTTP status (0 when the answer was not HTTP); attempt counts from 1; elapsed is
// the seconds since the call began; retryAfter is the answer's "retry-after" header.
std::optional<std::chrono::milliseconds> pause(int status, int attempt, double elapsed,
                                               const std::optional<std::string>& retryAfter);

// A "retry-after" value in seconds: a plain decimal number after blanks and tabs are trimmed
// from both ends ("2", "1.5"), read the same in every locale; nullopt when unreadable
// (an HTTP date, a word, a line break). NaN is readable.
std::optional<double> parseRetryAfter(const std::string& text);

}  // namespace kit::GroqRetry
