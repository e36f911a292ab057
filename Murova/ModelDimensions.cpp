/*
 * Reads feature dimensions from a loaded model's description, treating a null model as having
 * none, and narrows them to int when they fit.
 */
#include "Murova/ModelDimensions.h"

#include <limits>

namespace murova::ModelUtilities {

// The description lookup and platform::ml::dimension decide the remaining absent cases.
std::optional<std::int64_t> getModelInputDimension(const MLModel* model, const std::string& named, std::size_t position) {
    if (!model) return std::nullopt;
    return platform::ml::dimension(model->modelDescription().input(named), position);
}

std::optional<std::int64_t> getModelOutputDimension(const MLModel* model, const std::string& named, std::size_t position) {
    if (!model) return std::nullopt;
    return platform::ml::dimension(model->modelDescription().output(named), position);
}

std::optional<int> dimensionAsInt(std::optional<std::int64_t> dimension) {
    // Negative sizes and anything above INT_MAX, e.g. 3000000000, come back absent rather than
    // wrapped.
    if (!dimension || *dimension < 0 || *dimension > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*dimension);
}

}  // namespace murova::ModelUtilities
