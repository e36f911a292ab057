#pragma once
// Dimensions of a model's features, read from its description.
#include "Murova/MLTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace murova::ModelUtilities {

// The size at `position` of the named input (output) multi-array feature; absent when the
// model is absent, lacks the feature, the feature is not a multi-array or has no shape
// constraint, or the position lies outside its shape.
std::optional<std::int64_t> getModelInputDimension(const MLModel* model, const std::string& named, std::size_t position);
std::optional<std::int64_t> getModelOutputDimension(const MLModel* model, const std::string& named, std::size_t position);
// Further names of the same two operations.
inline std::optional<std::int64_t> getModelInputDimention(const MLModel* model, const std::string& named, std::size_t position) {
    return getModelInputDimension(model, named, position);
}
inline std::optional<std::int64_t> getModelOutputDimention(const MLModel* model, const std::string& named, std::size_t position) {
    return getModelOutputDimension(model, named, position);
}

// A dimension as an int; absent when it is absent or does not fit.
std::optional<int> dimensionAsInt(std::optional<std::int64_t> dimension);

}  // namespace murova::ModelUtilities
