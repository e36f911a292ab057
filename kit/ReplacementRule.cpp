/*
 * Converts replacement rules to and from JSON, one object per rule inside an array. It uses the
 * platform's order-keeping JSON type, so encoding writes "heard" before "write".
 */
#include "kit/ReplacementRule.h"

namespace kit {

using platform::core::OrderedJson;
namespace JsonText = platform::core::JsonText;

OrderedJson ReplacementRule::toJson() const {
    OrderedJson object = OrderedJson::object();
    object["heard"] = heard;
    object["write"] = write;
    return object;
}

std::optional<ReplacementRule> ReplacementRule::fromJson(const OrderedJson& value) {
    if (!value.is_object()) return std::nullopt;
    auto heard = value.find("heard");
    auto write = value.find("write");
    // A missing or non-string member rejects the value; other members are never read.
    if (heard == value.end() || write == value.end() || !heard->is_string() || !write->is_string())
        return std::nullopt;
    return ReplacementRule{heard->get<std::string>(), write->get<std::string>()};
}

std::optional<std::vector<ReplacementRule>> ReplacementRule::decodeList(const std::string& text) {
    auto json = JsonText::parseOrdered(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<ReplacementRule> rules;
    for (const auto& element : *json) {
        auto rule = fromJson(element);
        // One malformed element rejects the whole list instead of being skipped, so an empty
        // vector comes only from an empty array.
        if (!rule) return std::nullopt;
        rules.push_back(std::move(*rule));
    }
    return rules;
}

std::string ReplacementRule::encodeList(const std::vector<ReplacementRule>& rules) {
    OrderedJson array = OrderedJson::array();
    for (const auto& rule : rules) array.push_back(rule.toJson());
    // Compact text with keys in insertion order, so encoding the same list twice gives the same
    // string.
    return JsonText::encode(array, {.pretty = false, .sortedKeys = false, .escapeSlashes = true});
}

}  // namespace kit
