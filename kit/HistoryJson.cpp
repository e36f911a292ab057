/*
 * Writes history.json text by hand and reads typed fields back from parsed JSON. appendString and
 * appendNumber produce single values; ObjectWriter wraps them into one object whose braces follow
 * the writer's lifetime and whose members appear in call order, with commas between them. The
 * reading side goes through member, which treats a missing key and a JSON null alike, then checks
 * the value's type and returns either an optional value or an Error whose message names the key.
 */
#include "kit/HistoryJson.h"

#include "platform/core/Uuid.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kit::HistoryJson {
namespace {

using platform::core::unexpected;

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t validSequence(std::string_view s, std::size_t i) {
    // Reads bytes as unsigned so the lead-byte ranges compare correctly where char is signed.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) return 1;
    // Lead bytes C0 and C1 are left out because they can only begin overlong two-byte forms; F5
    // and above would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the string is not valid.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char t = byte(i + k);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // Three- and four-byte forms must encode values that need that many bytes; E0 80 80 decodes to
    // 0 and is rejected.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;  // overlong
    // F4 90 80 80 decodes to 0x110000 and is rejected here, as are the UTF-16 surrogate halves.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

Error wrongType(const char* key, const char* type) {
    return Error{0, std::string("the value of \"") + key + "\" is not " + type};
}

// Returns nullptr for an absent key and for an explicit null alike, so every reader below treats
// both as missing.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
    out += '"';
    // Unchanged bytes are copied in runs: flush appends the bytes from run up to the given index,
    // and run moves past each byte that was escaped or replaced.
    std::size_t run = 0;  // start of the bytes not yet copied
    auto flush = [&](std::size_t upTo) {
        out.append(s.data() + run, upTo - run);
    };
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Printable ASCII other than quote, backslash and slash stays in the current run.
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t n = validSequence(s, i);
            if (n != 0) {
                i += n;
                continue;
            }
            // Each invalid byte is replaced on its own, so two stray bytes give two U+FFFD and the
            // scan resumes at the very next byte.
            flush(i);
            out += "\xEF\xBF\xBD";
            run = ++i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
        run = ++i;
    }
    // Copies the final run, which is the whole input when nothing needed escaping.
    flush(s.size());
    out += '"';
}

void appendNumber(std::string& out, double value, double fallback) {
    out += platform::core::JsonText::formatDouble(std::isfinite(value) ? value : fallback);
}

// The opening brace is written at construction and the closing one at destruction, so the object
// is complete only once the writer leaves scope; members appear in call order, with no sorting
// here.
ObjectWriter::ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
ObjectWriter::~ObjectWriter() { out_ += '}'; }

void ObjectWriter::key(std::string_view k) {
    // A comma precedes every member but the first.
    if (!first_) out_ += ',';
    first_ = false;
    appendString(out_, k);
    out_ += ':';
}

void ObjectWriter::string(std::string_view k, std::string_view value) {
    key(k);
    appendString(out_, value);
}

void ObjectWriter::number(std::string_view k, double value, double fallback) {
    key(k);
    appendNumber(out_, value, fallback);
}

void ObjectWriter::integer(std::string_view k, std::int64_t value) {
    key(k);
    out_ += std::to_string(value);
}

void ObjectWriter::boolean(std::string_view k, bool value) {
    key(k);
    out_ += value ? "true" : "false";
}

// A date is written as its seconds since 2001, and a non-finite value becomes 0.
void ObjectWriter::date(std::string_view k, HistoryDate value) { number(k, value.secondsSince2001); }

Error missing(const char* key) { return Error{0, std::string("the key \"") + key + "\" is missing"}; }

Expected<std::optional<std::string>, Error> optionalString(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) return unexpected(wrongType(key, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

Expected<std::optional<std::string>, Error> optionalUuid(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) return unexpected(wrongType(key, "a UUID string"));
    // Only the normalised form is returned; a string that normalisation rejects is reported as the
    // wrong type.
    auto id = platform::core::Uuid::normalized(v->get_ref<const std::string&>());
    if (!id) return unexpected(wrongType(key, "a UUID string"));
    return std::optional<std::string>(*id);
}

Expected<std::optional<HistoryDate>, Error> optionalDate(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<HistoryDate>{};
    if (!v->is_number()) return unexpected(wrongType(key, "a number"));
    // Clamped on read, so an out-of-range number is accepted but held to ±8e9 seconds.
    return std::optional<HistoryDate>(HistoryDate::clamped(v->get<double>()));
}

Expected<std::optional<bool>, Error> optionalBool(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<bool>{};
    if (!v->is_boolean()) return unexpected(wrongType(key, "true or false"));
    return std::optional<bool>(v->get<bool>());
}

Expected<std::optional<double>, Error> optionalDouble(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<double>{};
    if (!v->is_number()) return unexpected(wrongType(key, "a number"));
    return std::optional<double>(v->get<double>());
}

Expected<std::optional<std::int64_t>, Error> optionalInt64(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::optional<std::int64_t>{};
    // Signed integers are taken as they are; an unsigned value fits only up to
    // 9223372036854775807, so 9223372036854775808 is an error.
    if (v->is_number_integer() && !v->is_number_unsigned()) return std::optional<std::int64_t>(v->get<std::int64_t>());
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::optional<std::int64_t>(static_cast<std::int64_t>(u));
        return unexpected(wrongType(key, "a 64-bit integer"));
    }
    if (v->is_number_float()) {
        // A whole number written with a fraction part ("3.0") reads; anything else does not.
        double d = v->get<double>();
        // The upper bound is exclusive because 2^63 does not fit while -2^63 does; 3.0 reads as 3,
        // while 3.5 and 1e19 are errors.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
    }
    return unexpected(wrongType(key, "a 64-bit integer"));
}

}  // namespace kit::HistoryJson
