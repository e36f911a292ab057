#pragma once
// What a model takes and gives: its features, their types and shapes.
#include "platform/ml/MultiArray.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ml {

enum class FeatureType { multiArray, int64, double_, string };

struct MultiArrayConstraint {
    Shape shape;
    DataType dataType = DataType::Float32;
};

struct FeatureDescription {
    std::string name;
    FeatureType type = FeatureType::multiArray;
    std::optional<MultiArrayConstraint> multiArrayConstraint;  // present for multi-arrays
    bool isOptional = false;
};

struct ModelDescription {
    std::vector<FeatureDescription> inputs;
    std::vector<FeatureDescription> outputs;
    std::map<std::string, std::string> metadata;

    const FeatureDescription* input(const std::string& name) const;
    const FeatureDescription* output(const std::string& name) const;
};

// The size at `position` of a multi-array feature's shape; absent when the feature is
// missing, is not a multi-array, has no constraint, or the position is outside its shape.
std::optional<std::int64_t> dimension(const FeatureDescription* feature, std::size_t position);

}  // namespace platform::ml
