#include "Murova/ModelDimensions.h"

namespace murova::ModelUtilities {

std::optional<std::int64_t> getModelInputDimension(const MLModel* model, const std::string& named, std::size_t position) {
    if (!model) return std::nullopt;
    return platform::ml::dimension(model->modelDescription().input(named), position);
}

std::optional<std::int64_t> getModelOutputDimension(const MLModel* model, const std::string& named, std::size_t position) {
    if (!model) return std::nullopt;
    return platform::ml::dimension(model->modelDescription().output(named), position);
}

}  // namespace murova::ModelUtilities
