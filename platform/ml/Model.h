#pragma once
// A loaded model: its description and prediction by feature name. Models are loaded from
// stage folders (see StageManifest.h); predictions may run from many threads at once.
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MLError.h"
#include "platform/ml/ModelDescription.h"

#include <filesystem>
#include <future>
#include <memory>

namespace platform::ml {

// Where a model may run. Everything runs on the CPU here; the value is kept for callers
// that choose it and for their log lines.
enum class ComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };

struct ModelConfiguration {
    ComputeUnits computeUnits = ComputeUnits::all;
    // Threads one prediction may spread over; 0 means one per core. The shared compute
    // budget caps it further while other predictions run.
    int threadCount = 0;
};

struct PredictionOptions {
    platform::core::CancellationToken cancellation = platform::core::CancellationToken::none();
};

using PredictionResult = platform::core::Expected<std::shared_ptr<FeatureProvider>, MLError>;

class Model : public std::enable_shared_from_this<Model> {
public:
    virtual ~Model() = default;

    virtual const ModelDescription& modelDescription() const = 0;
    virtual PredictionResult prediction(const FeatureProvider& input, const PredictionOptions& options = {}) const = 0;
    // The same on a thread of its own; the model and the input stay alive until it ends.
    std::future<PredictionResult> predictionAsync(std::shared_ptr<const FeatureProvider> input,
                                                  PredictionOptions options = {}) const;

    const ModelConfiguration& configuration() const { return configuration_; }
    // A number that no other model of this process shares.
    std::uint64_t identity() const { return identity_; }

    // Loads the model of a stage folder.
    static platform::core::Expected<std::shared_ptr<Model>, MLError> load(const std::filesystem::path& location,
                                                                          const ModelConfiguration& configuration = {});
    static std::future<platform::core::Expected<std::shared_ptr<Model>, MLError>> loadAsync(
        std::filesystem::path location, ModelConfiguration configuration = {});

protected:
    explicit Model(ModelConfiguration configuration);
    // Checks the input against the description: every required input present, a
    // multi-array of the described element type (Float16 and Float32 accepted for each
    // other) and shape.
    platform::core::Expected<void, MLError> validateInput(const FeatureProvider& input) const;

private:
    ModelConfiguration configuration_;
    std::uint64_t identity_;
};

}  // namespace platform::ml
