#pragma once
// What a caller fills in before creating the recognizer: the model and where it lives or
// comes from, the compute units per stage, replacement stages, logging, and whether to
// download, prewarm and load while the recognizer is created. Read once by the recognizer.
#include "Murova/AudioEncoder.h"
#include "Murova/AudioInputConfig.h"
#include "Murova/AudioProcessor.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/LogitsFilters.h"
#include "Murova/MLTypes.h"
#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoding.h"
#include "Murova/VoiceActivityDetector.h"
#include "OstrelCore/Logging.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murova {

// Compute units per stage. This runtime runs every stage on the CPU whatever they say; they
// are carried for callers that set them and for the stage loads that receive them.
struct ModelComputeOptions {
    MLComputeUnits melCompute = MLComputeUnits::cpuAndGPU;
    MLComputeUnits audioEncoderCompute = MLComputeUnits::cpuAndNeuralEngine;
    MLComputeUnits textDecoderCompute = MLComputeUnits::cpuAndNeuralEngine;
    MLComputeUnits prefillCompute = MLComputeUnits::cpuOnly;

    ModelComputeOptions() = default;
    // An absent audio-encoder choice is resolved here, as for the newest system version.
    ModelComputeOptions(MLComputeUnits melCompute, std::optional<MLComputeUnits> audioEncoderCompute,
                        MLComputeUnits textDecoderCompute, MLComputeUnits prefillCompute);
    bool operator==(const ModelComputeOptions&) const = default;
};

using LogitsFilterList = std::vector<std::shared_ptr<LogitsFiltering>>;

// The initialiser's arguments, in field order, for designated initialisers:
//   MurovaConfig(MurovaConfigArguments{.modelFolder = "/models/tiny", .prewarm = true})
// Absent stages (null pointers) are replaced by the built-in ones when the recognizer is made.
struct MurovaConfigArguments {
    std::optional<std::string> model;
    std::optional<std::filesystem::path> downloadBase;
    std::optional<std::string> modelRepo;
    std::optional<std::string> modelToken;
    std::optional<std::string> modelEndpoint;
    std::optional<std::string> modelFolder;
    std::optional<std::filesystem::path> tokenizerFolder;
    std::optional<ModelComputeOptions> computeOptions;
    std::optional<AudioInputConfig> audioInputConfig;
    std::shared_ptr<AudioProcessing> audioProcessor;
    std::shared_ptr<FeatureExtracting> featureExtractor;
    std::shared_ptr<AudioEncoding> audioEncoder;
    std::shared_ptr<TextDecoding> textDecoder;
    std::optional<LogitsFilterList> logitsFilters;
    std::shared_ptr<SegmentSeeking> segmentSeeker;
    std::shared_ptr<VoiceActivityDetector> voiceActivityDetector;
    bool verbose = true;
    ostrelcore::LogLevel logLevel = ostrelcore::LogLevel::info;
    std::optional<bool> prewarm;
    std::optional<bool> load;
    // Nothing is fetched from the network unless a caller asks for it.
    bool download = false;
    bool useBackgroundDownloadSession = false;
};

#define MUROVA_CONFIG_FIELD(Type, name, Name)                                                  \
    virtual const Type& name() const { return fields_.name; }                                 \
    virtual void set##Name(Type value) { fields_.name = std::move(value); }                   \
    virtual void modify##Name(const std::function<void(Type&)>& change) { change(fields_.name); }

// Shared by reference (std::shared_ptr); not locked: fill it in before handing it over.
class MurovaConfig {
public:
    explicit MurovaConfig(MurovaConfigArguments arguments = {}) : fields_(std::move(arguments)) {}
    virtual ~MurovaConfig() = default;

    MUROVA_CONFIG_FIELD(std::optional<std::string>, model, Model)
    MUROVA_CONFIG_FIELD(std::optional<std::filesystem::path>, downloadBase, DownloadBase)
    MUROVA_CONFIG_FIELD(std::optional<std::string>, modelRepo, ModelRepo)
    MUROVA_CONFIG_FIELD(std::optional<std::string>, modelToken, ModelToken)
    MUROVA_CONFIG_FIELD(std::optional<std::string>, modelEndpoint, ModelEndpoint)
    MUROVA_CONFIG_FIELD(std::optional<std::string>, modelFolder, ModelFolder)
    MUROVA_CONFIG_FIELD(std::optional<std::filesystem::path>, tokenizerFolder, TokenizerFolder)
    MUROVA_CONFIG_FIELD(std::optional<ModelComputeOptions>, computeOptions, ComputeOptions)
    MUROVA_CONFIG_FIELD(std::optional<AudioInputConfig>, audioInputConfig, AudioInputConfig)
    MUROVA_CONFIG_FIELD(std::shared_ptr<AudioProcessing>, audioProcessor, AudioProcessor)
    MUROVA_CONFIG_FIELD(std::shared_ptr<FeatureExtracting>, featureExtractor, FeatureExtractor)
    MUROVA_CONFIG_FIELD(std::shared_ptr<AudioEncoding>, audioEncoder, AudioEncoder)
    MUROVA_CONFIG_FIELD(std::shared_ptr<TextDecoding>, textDecoder, TextDecoder)
    MUROVA_CONFIG_FIELD(std::optional<LogitsFilterList>, logitsFilters, LogitsFilters)
    MUROVA_CONFIG_FIELD(std::shared_ptr<SegmentSeeking>, segmentSeeker, SegmentSeeker)
    MUROVA_CONFIG_FIELD(std::shared_ptr<VoiceActivityDetector>, voiceActivityDetector, VoiceActivityDetector)
    MUROVA_CONFIG_FIELD(bool, verbose, Verbose)
    MUROVA_CONFIG_FIELD(ostrelcore::LogLevel, logLevel, LogLevel)
    MUROVA_CONFIG_FIELD(std::optional<bool>, prewarm, Prewarm)
    MUROVA_CONFIG_FIELD(std::optional<bool>, load, Load)
    MUROVA_CONFIG_FIELD(bool, download, Download)
    MUROVA_CONFIG_FIELD(bool, useBackgroundDownloadSession, UseBackgroundDownloadSession)

private:
    MurovaConfigArguments fields_;
};

#undef MUROVA_CONFIG_FIELD

}  // namespace murova
