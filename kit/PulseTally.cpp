/*
 * Keeps one UTC day's dictation counts as a value that is never changed in place. counting first
 * rolls the tally to the date's day, so counts from any other day are dropped rather than merged,
 * and then adds the dictation. encoded and decoded give the stored JSON form, and body builds the
 * ping from the same counts.
 */
#include "kit/PulseTally.h"

#include "platform/core/Json.h"

#include <cstdio>

namespace kit {

using platform::core::Json;

std::string PulseTally::utcDay(Date date) {
    // Flooring to days keeps times before the epoch on their own day instead of rounding toward
    // the next one.
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(date)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

PulseTally PulseTally::empty(Date date) {
    PulseTally t;
    t.day = utcDay(date);
    return t;
}

PulseTally PulseTally::rolled(Date date) const {
    // The day strings are compared for equality, so a tally from any other day, earlier or later,
    // resets to zero for this date.
    return day == utcDay(date) ? *this : empty(date);
}

PulseTally PulseTally::counting(bool isCloud, bool isStyled, Date date) const {
    PulseTally t = rolled(date);
    t.dictations += 1;
    (isCloud ? t.cloud : t.local) += 1;
    if (isStyled) t.styled += 1;
    return t;
}

std::string PulseTally::encoded() const {
    Json j = {{"day", day}, {"dictations", dictations}, {"cloud", cloud}, {"local", local}, {"styled", styled}};
    return platform::core::JsonText::encode(j);
}

std::optional<PulseTally> PulseTally::decoded(const std::string& json) {
    auto j = platform::core::JsonText::parse(json);
    if (!j || !j->is_object()) return std::nullopt;
    // A member that is not an integer number, such as text, makes the whole tally unreadable.
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        auto it = j->find(key);
        if (it == j->end() || !it->is_number_integer()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    auto dayIt = j->find("day");
    if (dayIt == j->end() || !dayIt->is_string()) return std::nullopt;
    auto d = integer("dictations"), c = integer("cloud"), l = integer("local"), s = integer("styled");
    if (!d || !c || !l || !s) return std::nullopt;
    // Counts are taken as stored; nothing checks that dictations equals cloud plus local.
    return PulseTally{dayIt->get<std::string>(), *d, *c, *l, *s};
}

std::string PulseTally::body(const std::string& install, const std::string& version,
                             const std::string& locale) const {
    Json j = {{"install", install}, {"version", version}, {"locale", locale}, {"dictations", dictations},
              {"cloud", cloud},     {"local", local},     {"styled", styled}};
    // An empty string is the caller's sign that no body could be built.
    try {
        return platform::core::JsonText::encode(j);
    } catch (...) {
        return {};  // a text that is not UTF-8 cannot be written
    }
}

}  // namespace kit
