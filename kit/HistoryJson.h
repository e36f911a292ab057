#pragma once
// The JSON form of the history's records: a compact writer that produces the bytes of
// history.json directly (keys sorted, "/" written as "\/", non-ASCII as UTF-8) and the
// typed field readers that decide whether a record can be read.
#include "kit/HistoryDate.h"
#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::HistoryJson {

using platform::core::Error;
using platform::core::Expected;
using platform::core::Json;

// Appends a JSON string. Invalid UTF-8 becomes U+FFFD: a stray byte must never make the
// whole file unreadable on the next launch.
void appendString(std::string& out, std::string_view s);
// Appends a number the way the history file writes it; a non-finite value (which JSON
// cannot hold) is written as `fallback`.
void appendNumber(std::string& out, double value, double fallback = 0);

// Writes one object's members: `"key":value` pairs separated by commas.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out);
    ~ObjectWriter();
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;
    void string(std::string_view key, std::string_view value);
    void number(std::string_view key, double value, double fallback = 0);
    void integer(std::string_view key, std::int64_t value);
    void boolean(std::string_view key, bool value);
    void date(std::string_view key, HistoryDate value);

private:
    void key(std::string_view k);
    std::string& out_;
    bool first_ = true;
};

// Field readers. A missing key or a null reads as nullopt where the field is optional; a
// required field that is missing or null, or a value of the wrong type, is an error that
// names the key.
Expected<std::optional<std::string>, Error> optionalString(const Json& object, const char* key);
Expected<std::optional<std::string>, Error> optionalUuid(const Json& object, const char* key);
Expected<std::optional<HistoryDate>, Error> optionalDate(const Json& object, const char* key);
Expected<std::optional<bool>, Error> optionalBool(const Json& object, const char* key);
Expected<std::optional<double>, Error> optionalDouble(const Json& object, const char* key);
Expected<std::optional<std::int64_t>, Error> optionalInt64(const Json& object, const char* key);

Error missing(const char* key);

}  // namespace kit::HistoryJson
