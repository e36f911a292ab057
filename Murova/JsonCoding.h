#pragma once
// JSON coding of the recognizer's records: keys in field order, strict decoding with typed
// errors (a missing key, a value of the wrong kind, a number the field cannot hold).
// Non-finite floats are written as null (valid JSON); reading null into a number field is an
// error, so such a record does not read back silently.
#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace murova {

using Json = platform::core::OrderedJson;

struct CodingError {
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted, invalidJson };

    Kind kind = Kind::dataCorrupted;
    // The key (or "Index n") where decoding failed, outermost first, joined with ".".
    std::string codingPath;
    std::string debugDescription;

    // "<kind> at <path>: <debug description>".
    std::string description() const;
    bool operator==(const CodingError&) const = default;
};

class CodingException : public std::runtime_error {
public:
    explicit CodingException(CodingError error);
    const CodingError& error() const { return error_; }

private:
    CodingError error_;
};

namespace coding {

[[noreturn]] void fail(CodingError::Kind kind, std::string_view key, std::string message);

// The object itself, or a typeMismatch naming what was expected.
void requireObject(const Json& value, std::string_view what);
// A required member: keyNotFound when missing.
const Json& member(const Json& object, std::string_view key);
// An optional member: nullptr when missing or null.
const Json* optionalMember(const Json& object, std::string_view key);

float toFloat(const Json& value, std::string_view key);
double toDouble(const Json& value, std::string_view key);
std::int64_t toInt64(const Json& value, std::string_view key);
int toInt(const Json& value, std::string_view key);
bool toBool(const Json& value, std::string_view key);
std::string toString(const Json& value, std::string_view key);
std::vector<float> toFloatList(const Json& value, std::string_view key);
std::vector<int> toIntList(const Json& value, std::string_view key);
std::vector<std::int64_t> toInt64List(const Json& value, std::string_view key);
// An object whose keys are integers written in decimal.
std::map<std::int64_t, float> toInt64FloatMap(const Json& value, std::string_view key);
std::map<int, float> toIntFloatMap(const Json& value, std::string_view key);

// A 32-bit float as the JSON number of its shortest decimal form (0.2f writes 0.2).
Json fromFloat(float value);
Json fromFloatList(const std::vector<float>& values);
template <typename Int>
Json fromIntFloatMap(const std::map<Int, float>& map) {
    Json object = Json::object();
    for (const auto& [id, value] : map) object[std::to_string(id)] = fromFloat(value);
    return object;
}

// Runs a nested decoder, putting `prefix` in front of the path of its errors.
template <typename Decode>
auto within(const std::string& prefix, Decode&& decode) -> decltype(decode()) {
    try {
        return decode();
    } catch (const CodingException& e) {
        CodingError error = e.error();
        error.codingPath = error.codingPath.empty() ? prefix : prefix + "." + error.codingPath;
        throw CodingException(error);
    }
}

// Runs a decoder of a list element, adding "Index n" to the path of its errors.
template <typename Decode>
auto atIndex(std::size_t index, std::string_view key, Decode&& decode) -> decltype(decode()) {
    std::string prefix = key.empty() ? "" : std::string(key) + ".";
    return within(prefix + "Index " + std::to_string(index), std::forward<Decode>(decode));
}

}  // namespace coding

// Runs a throwing decoder and turns every failure into a CodingError.
CodingError codingErrorFromCurrentException();

template <typename T>
platform::core::Expected<T, CodingError> decodeJson(const Json& json) {
    try {
        T value{};
        from_json(json, value);
        return value;
    } catch (...) {
        return platform::core::unexpected(codingErrorFromCurrentException());
    }
}

template <typename T>
platform::core::Expected<T, CodingError> decodeJsonText(const std::string& text) {
    auto parsed = platform::core::JsonText::parseOrdered(text);
    if (!parsed) {
        return platform::core::unexpected(
            CodingError{CodingError::Kind::invalidJson, "", "The given data was not valid JSON."});
    }
    return decodeJson<T>(*parsed);
}

// Compact text in field order, "/" escaped as Foundation writes it.
std::string encodeJsonText(const Json& json, bool pretty = false);

}  // namespace murova
