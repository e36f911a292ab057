/*
 * Looks up features by name in a description and reads single dimensions of a multi-array
 * feature's declared shape.
 */
#include "platform/ml/ModelDescription.h"

namespace platform::ml {

namespace {
// This is a linear search that returns the first match, so the earlier of two same-named features
// wins, or null when none matches. The pointer stays valid only while the vector is unchanged.
const FeatureDescription* find(const std::vector<FeatureDescription>& features, const std::string& name) {
    for (const auto& f : features)
        if (f.name == name) return &f;
    return nullptr;
}
}  // namespace

const FeatureDescription* ModelDescription::input(const std::string& name) const { return find(inputs, name); }
const FeatureDescription* ModelDescription::output(const std::string& name) const { return find(outputs, name); }

std::optional<std::int64_t> dimension(const FeatureDescription* feature, std::size_t position) {
    if (!feature || feature->type != FeatureType::multiArray || !feature->multiArrayConstraint) return std::nullopt;
    const auto& shape = feature->multiArrayConstraint->shape;
    if (position >= shape.size()) return std::nullopt;
    return shape[position];
}

}  // namespace platform::ml
