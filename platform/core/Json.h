#pragma once
// JSON through nlohmann-json, plus the byte-exact forms the stored files use: Foundation's
// encoder layout (sorted keys, "\/" escape, pretty print with " : "), and dates as seconds
// since 2001-01-01 00:00:00 UTC.
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace platform::core {

using Json = nlohmann::json;               // keys sorted (std::map)
using OrderedJson = nlohmann::ordered_json;  // keys in insertion order

struct JsonFormat {
    bool pretty = false;         // two-space indent, "key" : value, one entry a line
    bool sortedKeys = true;      // sort object keys by their UTF-8 bytes
    bool escapeSlashes = true;   // write "/" as "\/" (Foundation's default)
};

namespace JsonText {
// Writes the value the way Foundation's JSON encoder does: integral doubles without a
// fraction ("1"), other doubles in their shortest round-trip form. Non-finite numbers are
// written as null, never as invalid JSON.
std::string encode(const Json& value, JsonFormat format = {});
std::string encode(const OrderedJson& value, JsonFormat format = {});
// Parses text; nullopt for invalid JSON (no exception escapes), and for text whose arrays and
// objects nest deeper than 256 levels. Real files stay within a few; a far deeper one is
// damaged (or made to harm) and would exhaust the stack of every walk over the value that
// recurses (writing it out, copying, comparing). Every JSON the application reads comes here.
std::optional<Json> parse(const std::string& text);
std::optional<OrderedJson> parseOrdered(const std::string& text);
// Shortest text that reads back as the same double, Foundation-style ("0.1", "1", "1e-07").
std::string formatDouble(double value);
}  // namespace JsonText

namespace ReferenceDate {
using TimePoint = std::chrono::system_clock::time_point;
// Seconds between 1970-01-01 and 2001-01-01.
inline constexpr double unixOffset = 978307200.0;
double secondsSince2001(TimePoint t);
// Clamped to what a time_point can hold; non-finite input gives the reference date itself.
TimePoint fromSecondsSince2001(double seconds);
TimePoint now();
}  // namespace ReferenceDate

}  // namespace platform::core
