/*
 * Writes JSON values by hand so the bytes follow the stored files' layout, guards parsing with a
 * bracket-depth scan, and converts between time points and seconds since 2001. Both encode
 * overloads hand their value to the templated writeValue, which recurses through arrays and
 * objects and calls writeString for every string and key and formatDouble for every float. parse
 * and parseOrdered run the depth scan before the library parser, so a too-deep text never becomes
 * a value.
 */
#include "platform/core/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace platform::core {
namespace {

void writeString(std::string& out, const std::string& s, bool escapeSlashes) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += escapeSlashes ? "\\/" : "/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

template <typename J>
void writeValue(std::string& out, const J& v, const JsonFormat& f, int depth) {
    auto newline = [&](int d) {
        if (!f.pretty) return;
        out += '\n';
        out.append(static_cast<std::size_t>(d) * 2, ' ');
    };
    switch (v.type()) {
    case nlohmann::json::value_t::null: out += "null"; break;
    case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_float: {
        double d = v.template get<double>();
        out += std::isfinite(d) ? JsonText::formatDouble(d) : "null";
        break;
    }
    case nlohmann::json::value_t::string: writeString(out, v.template get_ref<const std::string&>(), f.escapeSlashes); break;
    case nlohmann::json::value_t::array: {
        // An empty container in pretty mode gets a bare line break followed by newline(depth), so
        // at depth 1 it is "[", two line breaks, two spaces and "]". In compact mode it is "[]".
        if (v.empty()) {
            out += '[';
            if (f.pretty) out += '\n', newline(depth);
            out += ']';
            break;
        }
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeValue(out, e, f, depth + 1);
        }
        newline(depth);
        out += ']';
        break;
    }
    case nlohmann::json::value_t::object: {
        if (v.empty()) {
            out += '{';
            if (f.pretty) out += '\n', newline(depth);
            out += '}';
            break;
        }
        // Keys are copied next to pointers into the value, so they can be reordered without
        // touching it. Json keys already come in map order, so the sort changes the output only
        // for OrderedJson.
        std::vector<std::pair<std::string, const J*>> items;
        for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(it.key(), &it.value());
        if (f.sortedKeys)
            std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out += '{';
        bool first = true;
        for (const auto& [k, val] : items) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeString(out, k, f.escapeSlashes);
            out += f.pretty ? " : " : ":";
            writeValue(out, *val, f, depth + 1);
        }
        newline(depth);
        out += '}';
        break;
    }
    // Any other type the library can hold, such as binary or discarded, is written as null.
    default: out += "null"; break;
    }
}

// The deepest nesting of arrays and objects a text may have.
constexpr std::size_t maxNestingDepth = 256;

// Whether the arrays and objects of the text nest no deeper than maxNestingDepth: a scan of
// the brackets outside strings (the text need not be valid JSON).
bool isWithinNestingLimit(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. In ["a\"["] the second [ lies inside the string and is not counted.
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

namespace JsonText {

std::string formatDouble(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0";
    // Integral values under 1e15 in magnitude print with no fraction: 3.0 gives "3" and -2.0 gives
    // "-2". Larger ones go to to_chars, so 1e15 gives "1e+15".
    if (std::fabs(value) < 1e15 && std::floor(value) == value) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    char buf[64];
    // Without a format, to_chars picks the shorter of the fixed and scientific texts that read
    // back exactly, so 0.1 gives "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // to_chars writes "1e-07"; Foundation writes the same exponent form.
    return s;
}

std::string encode(const Json& value, JsonFormat format) {
    std::string out;
    writeValue(out, value, format, 0);
    return out;
}

std::string encode(const OrderedJson& value, JsonFormat format) {
    std::string out;
    writeValue(out, value, format, 0);
    return out;
}

std::optional<Json> parse(const std::string& text) {
    if (!isWithinNestingLimit(text)) return std::nullopt;
    // With no callback and exceptions off, a syntax error yields a discarded value instead of a
    // throw.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<OrderedJson> parseOrdered(const std::string& text) {
    if (!isWithinNestingLimit(text)) return std::nullopt;
    OrderedJson j = OrderedJson::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace JsonText

namespace ReferenceDate {

double secondsSince2001(TimePoint t) {
    using namespace std::chrono;
    // Taking fractional seconds keeps sub-second precision; subtracting the offset makes
    // 2001-01-01 read as 0.
    double unixSeconds = duration_cast<duration<double>>(t.time_since_epoch()).count();
    return unixSeconds - unixOffset;
}

TimePoint fromSecondsSince2001(double seconds) {
    using namespace std::chrono;
    if (!std::isfinite(seconds)) seconds = 0;
    // system_clock counts nanoseconds in 64 bits: about ±292 years around 1970.
    constexpr double limit = 9.0e9;
    // Clamping the Unix seconds to ±9e9 (about ±285 years) keeps the nanosecond count within 64
    // bits before the cast. NaN or infinity was set to 0 above, so it yields the reference date.
    double unixSeconds = std::clamp(seconds + unixOffset, -limit, limit);
    return TimePoint(duration_cast<system_clock::duration>(duration<double>(unixSeconds)));
}

TimePoint now() { return std::chrono::system_clock::now(); }

}  // namespace ReferenceDate
}  // namespace platform::core
