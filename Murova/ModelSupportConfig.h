#pragma once
// Which model variants a device should run: per family of devices the default variant and
// the supported ones, read from a model repository's "config.json" or taken from the table
// built into the program. Also the rules that turn a repository's file list into variant
// folder names and a loaded model's dimensions into its size.
#include "Murova/ModelVariant.h"

#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murova {

struct ModelSupport {
    std::string defaultModel;  // "default" in JSON
    std::vector<std::string> supported;
    // Known variants that the device cannot run; derived, never read or written as JSON.
    std::vector<std::string> disabled;

    bool operator==(const ModelSupport&) const = default;
};

struct DeviceSupport {
    std::optional<std::string> chips;  // informative only
    std::vector<std::string> identifiers;  // prefixes of device identifiers
    ModelSupport models;

    bool operator==(const DeviceSupport&) const = default;
};

class ModelSupportConfig {
public:
    // With `includeFallback` and a name that the built-in table's name contains, the given
    // entries are merged with the built-in ones.
    ModelSupportConfig(std::string repoName, std::string repoVersion, std::vector<DeviceSupport> deviceSupports,
                       bool includeFallback = true);

    // The "config.json" form; a missing required key or a wrong type is an error.
    static platform::core::Expected<ModelSupportConfig, std::string> fromJson(const platform::core::Json& json);
    static platform::core::Expected<ModelSupportConfig, std::string> fromJsonText(const std::string& text);
    platform::core::OrderedJson toJson() const;

    // The entry whose identifier is the longest prefix of the device identifier, else the
    // default support.
    ModelSupport modelSupport(std::string_view deviceIdentifier) const;

    std::string repoName;
    std::string repoVersion;
    std::vector<DeviceSupport> deviceSupports;
    std::vector<std::string> knownModels;
    DeviceSupport defaultSupport;

    // Recomputes the derived fields after the entries were changed.
    void computeDerived();

private:
    void computeDisabledModels();
};

// The entries of `remote`, each extended by the supported names of the first fallback
// entry sharing an identifier, followed by the fallback entries none of whose identifiers
// the remote entries name.
std::vector<DeviceSupport> mergeDeviceSupport(const std::vector<DeviceSupport>& remote,
                                              const std::vector<DeviceSupport>& fallback);

// The given table's support for the device, or the built-in table's when none is given.
ModelSupport modelSupport(std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config = std::nullopt);

}  // namespace murova

namespace murova::Constants {

inline constexpr std::string_view defaultRemoteConfigName = "config.json";
// The model hub's base address (the user default "modelHubEndpoint" when set).
std::string defaultRemoteEndpoint();
// The repository the application downloads its models from.
inline constexpr std::string_view defaultModelRepository = "ostrelinc/murova-coreml";
// The built-in table, built once on first use.
const ModelSupportConfig& fallbackModelSupportConfig();
// Its known model names (22).
const std::vector<std::string>& knownModels();

}  // namespace murova::Constants

namespace murova::ModelUtilities {

ModelSupport modelSupport(std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config = std::nullopt);
// The older form: the default and the disabled names.
std::pair<std::string, std::vector<std::string>> modelSupportDefaultAndDisabled(
    std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config = std::nullopt);
// The size of a model from its vocabulary size and encoder width; base for an unknown
// vocabulary size (with an error line).
ModelVariant detectVariant(int logitsDim, int encoderDim);
// A repository's file paths to its usable variant folders, ordered by size.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& files);

}  // namespace murova::ModelUtilities
