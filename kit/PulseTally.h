#pragma once
// One UTC day's dictation counts, as the usage ping reports them: the day key, the counting
// step, the stored JSON form and the ping's body.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

struct PulseTally {
    using Date = std::chrono::system_clock::time_point;

    std::string day;             // "2026-01-31"
    std::int64_t dictations = 0;  // cloud + local
    std::int64_t cloud = 0;
    std::int64_t local = 0;
    std::int64_t styled = 0;

    friend bool operator==(const PulseTally&, const PulseTally&) = default;

    // The date's civil day in UTC, "%04d-%02d-%02d".
    static std::string utcDay(Date date);
    // Zero counts for the date's UTC day.
    static PulseTally empty(Date date);
    // This tally when it belongs to the date's UTC day, else an empty one for that day.
    PulseTally rolled(Date date) const;
    // The tally after one more dictation on that date (counts zeroed on a new day first).
    PulseTally counting(bool cloud, bool styled, Date date) const;

    // The stored form: {"cloud","day","dictations","local","styled"}, compact.
    std::string encoded() const;
    // The stored form read back; nullopt when it is not a tally (missing or mistyped member).
    static std::optional<PulseTally> decoded(const std::string& json);

    // The ping's body: exactly "install", "version", "locale", "dictations", "cloud", "local"
    // and "styled", compact. The day is not sent.
    std::string body(const std::string& install, const std::string& version, const std::string& locale) const;
};

}  // namespace kit
