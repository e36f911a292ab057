/*
 * Strict JSON decoding helpers over nlohmann::json. Each converter checks the value's kind and
 * range, and throws a CodingException carrying a CodingError that names the kind of failure and
 * the key. Missing keys become keyNotFound, nulls valueNotFound, wrong kinds typeMismatch, and
 * numbers that do not fit dataCorrupted. codingErrorFromCurrentException turns whatever a decode
 * threw back into a CodingError. fromFloat and encodeJsonText handle the writing direction.
 */
#include "Murova/JsonCoding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace murova {

namespace {

// The return after the switch covers a value outside the enumerators, because the switch has no
// default.
std::string kindName(CodingError::Kind kind) {
    switch (kind) {
        case CodingError::Kind::keyNotFound: return "keyNotFound";
        case CodingError::Kind::valueNotFound: return "valueNotFound";
        case CodingError::Kind::typeMismatch: return "typeMismatch";
        case CodingError::Kind::dataCorrupted: return "dataCorrupted";
        case CodingError::Kind::invalidJson: return "invalidJson";
    }
    return "dataCorrupted";
}

// Integer, unsigned and floating values all fall to the default and are reported as "a number".
std::string foundName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "a null value";
        case Json::value_t::boolean: return "a bool";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "a dictionary";
        default: return "a number";
    }
}

// A missing value is valueNotFound, another kind of value typeMismatch.
[[noreturn]] void mismatch(const Json& value, std::string_view key, std::string_view expected) {
    // Control never returns from here, because coding::fail always throws. A null value is
    // reported as missing rather than as the wrong kind.
    if (value.is_null()) {
        coding::fail(CodingError::Kind::valueNotFound, key,
                     "Expected " + std::string(expected) + " value but found null instead.");
    }
    coding::fail(CodingError::Kind::typeMismatch, key,
                 "Expected to decode " + std::string(expected) + " but found " + foundName(value) + " instead.");
}

// dump() writes the number as JSON text, so error messages show it the way it was parsed.
std::string numberText(const Json& value) {
    return value.dump();
}

template <typename Int>
Int toInteger(const Json& value, std::string_view key, std::string_view typeName) {
    if (!value.is_number()) mismatch(value, key, typeName);
    auto notFit = [&]() {
        coding::fail(CodingError::Kind::dataCorrupted, key,
                     "Parsed JSON number <" + numberText(value) + "> does not fit in " + std::string(typeName) + ".");
    };
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // Int's maximum is non-negative, so widening it to uint64 is exact. For example,
        // 3000000000 decoded as Int exceeds 2147483647 and becomes dataCorrupted.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) notFit();
        return static_cast<Int>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) notFit();
        return static_cast<Int>(i);
    }
    double d = value.get<double>();
    constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
    if (!std::isfinite(d) || d != std::trunc(d) || d < lower || d >= upper) notFit();
    return static_cast<Int>(d);
}

// Object keys are parsed as integers and must be consumed completely, so "12" is accepted while
// "12a", " 12" and "+1" are typeMismatch. A key out of range for Int is also typeMismatch. Keys
// such as "01" and "1" both parse to 1, and the one iterated later overwrites the other.
template <typename Int>
std::map<Int, float> toIntKeyedFloatMap(const Json& value, std::string_view key, std::string_view typeName) {
    if (!value.is_object()) mismatch(value, key, "Dictionary");
    std::map<Int, float> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& text = it.key();
        Int id{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (ec != std::errc() || end != text.data() + text.size()) {
            coding::fail(CodingError::Kind::typeMismatch, key,
                         "Expected " + std::string(typeName) + " key but found \"" + text + "\" instead.");
        }
        // A bad float is reported under the key's text rather than under the map's own key.
        map[id] = coding::toFloat(it.value(), text);
    }
    return map;
}

}  // namespace

// Produces text such as "keyNotFound at text: No value associated with key "text".". The " at "
// part is left out when the path is empty.
std::string CodingError::description() const {
    std::string text = kindName(kind);
    if (!codingPath.empty()) text += " at " + codingPath;
    return text + ": " + debugDescription;
}

// what() is fixed here from the error's description, and the structured error is kept alongside
// it.
CodingException::CodingException(CodingError error) : std::runtime_error(error.description()), error_(std::move(error)) {}

namespace coding {

// This function always throws. Callers rely on that to avoid returning a value after a failure.
void fail(CodingError::Kind kind, std::string_view key, std::string message) {
    throw CodingException(CodingError{kind, std::string(key), std::move(message)});
}

// A non-object is reported with an empty key, and its expected kind is named by what.
void requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) mismatch(value, "", std::string(what));
}

// A member that is present but null is returned as it is, and the converter applied to it then
// reports valueNotFound.
const Json& member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) {
        fail(CodingError::Kind::keyNotFound, key, "No value associated with key \"" + std::string(key) + "\".");
    }
    return *it;
}

// Unlike member(), this treats a null the same as an absent key.
const Json* optionalMember(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Non-finite values and magnitudes above float's maximum, such as 1e39, are dataCorrupted rather
// than becoming infinity. Tiny magnitudes are not checked and may round to zero.
float toFloat(const Json& value, std::string_view key) {
    if (!value.is_number()) mismatch(value, key, "Float");
    double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        fail(CodingError::Kind::dataCorrupted, key, "Parsed JSON number <" + numberText(value) + "> does not fit in Float.");
    }
    return static_cast<float>(d);
}

// Only finiteness is checked, since any finite double already fits.
double toDouble(const Json& value, std::string_view key) {
    if (!value.is_number()) mismatch(value, key, "Double");
    double d = value.get<double>();
    if (!std::isfinite(d)) {
        fail(CodingError::Kind::dataCorrupted, key, "Parsed JSON number <" + numberText(value) + "> does not fit in Double.");
    }
    return d;
}

std::int64_t toInt64(const Json& value, std::string_view key) {
    return toInteger<std::int64_t>(value, key, "Int64");
}

int toInt(const Json& value, std::string_view key) {
    return toInteger<int>(value, key, "Int");
}

bool toBool(const Json& value, std::string_view key) {
    if (!value.is_boolean()) mismatch(value, key, "Bool");
    return value.get<bool>();
}

std::string toString(const Json& value, std::string_view key) {
    if (!value.is_string()) mismatch(value, key, "String");
    return value.get<std::string>();
}

namespace {
// Each element is converted with an empty key, through atIndex with its index. The first element
// that fails ends the whole list.
template <typename T, typename Element>
std::vector<T> toList(const Json& value, std::string_view key, Element element) {
    if (!value.is_array()) mismatch(value, key, "Array");
    std::vector<T> list;
    // Reserving the JSON array's size avoids reallocating while the list is pushed.
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        list.push_back(atIndex(i, key, [&] { return element(value[i], ""); }));
    }
    return list;
}
}  // namespace

std::vector<float> toFloatList(const Json& value, std::string_view key) {
    return toList<float>(value, key, toFloat);
}

std::vector<int> toIntList(const Json& value, std::string_view key) {
    return toList<int>(value, key, toInt);
}

std::vector<std::int64_t> toInt64List(const Json& value, std::string_view key) {
    return toList<std::int64_t>(value, key, toInt64);
}

// The keys must be decimal Int64 text, and the values are floats checked as in toFloat.
std::map<std::int64_t, float> toInt64FloatMap(const Json& value, std::string_view key) {
    return toIntKeyedFloatMap<std::int64_t>(value, key, "Int64");
}

std::map<int, float> toIntFloatMap(const Json& value, std::string_view key) {
    return toIntKeyedFloatMap<int>(value, key, "Int");
}

Json fromFloat(float value) {
    // Infinity and NaN skip the shortest-text path and are stored as the widened double.
    if (!std::isfinite(value)) return Json(static_cast<double>(value));
    char buffer[32];
    // The shortest text of the float read back as a double, so that 0.1f is written 0.1;
    // from_chars, unlike strtod, ignores the locale's decimal separator.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    // The parse result is not checked. It reads back only the text to_chars just wrote.
    std::from_chars(buffer, result.ptr, widened);
    return Json(widened);
}

Json fromFloatList(const std::vector<float>& values) {
    Json list = Json::array();
    for (float v : values) list.push_back(fromFloat(v));
    return list;
}

}  // namespace coding

// This must be called inside a catch block, because the bare throw rethrows the active exception.
// CodingException is caught first because it is itself a std::exception, and the library's own
// exceptions are caught before the generic std::exception handler.
CodingError codingErrorFromCurrentException() {
    try {
        throw;
    } catch (const CodingException& e) {
        return e.error();
    } catch (const nlohmann::json::exception& e) {
        return CodingError{CodingError::Kind::dataCorrupted, "", e.what()};
    } catch (const std::exception& e) {
        return CodingError{CodingError::Kind::dataCorrupted, "", e.what()};
    } catch (...) {
        return CodingError{CodingError::Kind::dataCorrupted, "", "Unknown decoding failure."};
    }
}

// Keys are written in the Json value's own order, because sortedKeys is off.
std::string encodeJsonText(const Json& json, bool pretty) {
    platform::core::JsonFormat format;
    format.pretty = pretty;
    format.sortedKeys = false;
    return platform::core::JsonText::encode(json, format);
}

}  // namespace murova
