/*
 * Holds the shared parts of Model. Each instance gets a process-unique identity from an atomic
 * counter. The asynchronous prediction and loading calls run their synchronous versions on a new
 * thread through std::async. validateInput checks a feature provider against the model
 * description. load reads a stage folder's manifest and passes it to loadWhisperStage, together
 * with the directory that holds the stage folder.
 */
#include "platform/ml/Model.h"

#include "platform/ml/StageManifest.h"
#include "platform/ml/WhisperStageModels.h"

#include <atomic>

namespace platform::ml {

using platform::core::unexpected;

namespace {
// The counter starts at 1 and fetch_add returns the old value, so the first model gets 1, the next
// 2, and 0 is never handed out. Because it is atomic, models built on different threads still get
// distinct numbers.
std::uint64_t nextIdentity() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

// Formats a shape for error messages: {1, 80, 3000} gives "[1, 80, 3000]" and an empty shape gives
// "[]".
std::string shapeText(const Shape& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + "]";
}

// Lets a Float16 array meet a Float32 constraint and the reverse.
bool isFloat(DataType t) { return t == DataType::Float16 || t == DataType::Float32; }
}  // namespace

Model::Model(ModelConfiguration configuration) : configuration_(configuration), identity_(nextIdentity()) {}

std::future<PredictionResult> Model::predictionAsync(std::shared_ptr<const FeatureProvider> input,
                                                     PredictionOptions options) const {
    // shared_from_this needs the model to be owned by a shared_ptr. Capturing that pointer and the
    // moved-in input keeps both alive until the task ends, even if the caller drops theirs.
    auto self = shared_from_this();
    // std::launch::async forces a new thread instead of deferred running. A future from std::async
    // blocks in its destructor until the task finishes.
    return std::async(std::launch::async, [self, input = std::move(input), options = std::move(options)] {
        return self->prediction(*input, options);
    });
}

platform::core::Expected<void, MLError> Model::validateInput(const FeatureProvider& input) const {
    // Only the described inputs are walked, so extra features in the provider are ignored.
    for (const auto& feature : modelDescription().inputs) {
        const auto value = input.featureValue(feature.name);
        if (!value) {
            if (feature.isOptional) continue;
            return unexpected(MLError{MLError::Kind::invalidArgument, "Missing input feature \"" + feature.name + "\""});
        }
        const MultiArray* array = value->multiArrayValue();
        // Only multi-array features with a constraint are checked further; any other feature
        // passes once it is present.
        if (feature.type == FeatureType::multiArray && feature.multiArrayConstraint) {
            const auto& c = *feature.multiArrayConstraint;
            // A value that is not a multi-array, or an empty handle, fails here.
            if (!array || array->isEmpty())
                return unexpected(MLError{MLError::Kind::invalidArgument, "Input \"" + feature.name + "\" must be a multi-array"});
            // The types must match exactly, or both must be floats: a Float16 array passes for a
            // Float32 constraint, but an Int32 array does not.
            const bool typeOk = array->dataType() == c.dataType || (isFloat(c.dataType) && isFloat(array->dataType()));
            if (!typeOk)
                return unexpected(MLError{MLError::Kind::invalidArgument, "Input \"" + feature.name + "\" must hold " +
                                                                              std::string(dataTypeName(c.dataType)) + ", not " +
                                                                              std::string(dataTypeName(array->dataType()))});
            // Shapes are compared exactly, dimension by dimension: [1, 80, 1500] against a
            // described [1, 80, 3000] fails.
            if (array->shape() != c.shape)
                return unexpected(MLError{MLError::Kind::invalidArgument, "Input \"" + feature.name + "\" has shape " +
                                                                              shapeText(array->shape()) + ", expected " +
                                                                              shapeText(c.shape)});
        }
    }
    return {};
}

platform::core::Expected<std::shared_ptr<Model>, MLError> Model::load(const std::filesystem::path& location,
                                                                     const ModelConfiguration& configuration) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing for a missing or unreadable path,
    // and that is reported as no model.
    if (!std::filesystem::is_directory(location, ec))
        return unexpected(MLError{MLError::Kind::modelNotFound, "No model at " + location.string()});
    auto stage = readStageManifest(location);
    if (!stage) return unexpected(stage.error());
    // A trailing slash leaves "models/encoder/" with an empty filename, so it is stripped first.
    // With or without the slash, "models" is what reaches loadWhisperStage.
    auto folder = location.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return loadWhisperStage(stage.value(), folder.parent_path(), configuration);
}

std::future<platform::core::Expected<std::shared_ptr<Model>, MLError>> Model::loadAsync(std::filesystem::path location,
                                                                                          ModelConfiguration configuration) {
    // The location and configuration are captured by value, so they outlive the caller's copies.
    return std::async(std::launch::async, [location = std::move(location), configuration] { return load(location, configuration); });
}

}  // namespace platform::ml
