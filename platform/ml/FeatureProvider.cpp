/*
 * Looks up named values. The base class's multiArray builds on the virtual featureValue, and the
 * dictionary provider answers both virtuals from its sorted map.
 */
#include "platform/ml/FeatureProvider.h"

namespace platform::ml {

std::optional<MultiArray> FeatureProvider::multiArray(const std::string& name) const {
    const auto value = featureValue(name);
    // A missing name and a value of another kind both give nullopt, so a caller cannot tell them
    // apart.
    if (!value || !value->multiArrayValue()) return std::nullopt;
    return *value->multiArrayValue();
}

std::vector<std::string> DictionaryFeatureProvider::featureNames() const {
    std::vector<std::string> names;
    names.reserve(values_.size());
    for (const auto& [name, value] : values_) names.push_back(name);
    return names;
}

std::optional<FeatureValue> DictionaryFeatureProvider::featureValue(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::ml
