#pragma once
// One replacement rule: what the recogniser writes (heard) and what is written instead.
// Stored as {"heard": ..., "write": ...}; other members are ignored when reading.
#include "platform/core/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct ReplacementRule {
    std::string heard;
    std::string write;

    friend bool operator==(const ReplacementRule&, const ReplacementRule&) = default;

    platform::core::OrderedJson toJson() const;
    // nullopt unless the value is an object with string members "heard" and "write".
    static std::optional<ReplacementRule> fromJson(const platform::core::OrderedJson& value);
    // A JSON array of rules; nullopt when the text or any element does not decode.
    static std::optional<std::vector<ReplacementRule>> decodeList(const std::string& text);
    // Compact, members in declaration order, "/" written as "\/".
    static std::string encodeList(const std::vector<ReplacementRule>& rules);
};

}  // namespace kit
