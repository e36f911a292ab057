#pragma once
// The model runtime's types under the names the recognizer uses for them.
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Model.h"
#include "platform/ml/MultiArray.h"

#include <cstdint>
#include <vector>

namespace murova {

using MLMultiArray = platform::ml::MultiArray;
using MLMultiArrayDataType = platform::ml::DataType;
using MLModel = platform::ml::Model;
using MLComputeUnits = platform::ml::ComputeUnits;
using MLFeatureProvider = platform::ml::FeatureProvider;
using MLFeatureValue = platform::ml::FeatureValue;
using MLDictionaryFeatureProvider = platform::ml::DictionaryFeatureProvider;
using MLPredictionOptions = platform::ml::PredictionOptions;
using MLModelConfiguration = platform::ml::ModelConfiguration;
using MLError = platform::ml::MLError;
using Float16 = platform::ml::Float16;

// A shaped array of scalars in row-major order.
template <typename Scalar>
struct MLShapedArray {
    std::vector<std::int64_t> shape;
    std::vector<Scalar> scalars;
};

// A multi-array with the shaped array's shape and values, stored as `type`.
template <typename Scalar>
MLMultiArray multiArrayFromShaped(const MLShapedArray<Scalar>& shaped, MLMultiArrayDataType type) {
    MLMultiArray array(shaped.shape, type);
    const std::int64_t n = std::min<std::int64_t>(array.count(), static_cast<std::int64_t>(shaped.scalars.size()));
    for (std::int64_t i = 0; i < n; ++i) array.setValue(i, static_cast<double>(static_cast<float>(shaped.scalars[static_cast<std::size_t>(i)])));
    return array;
}

// The array's values as a shaped array of binary16 scalars.
MLShapedArray<Float16> float16ShapedArray(const MLMultiArray& array);

}  // namespace murova
