#pragma once
// The recognizer's class-wide catalogue operations: the models recommended for this
// device, the support table of a model repository, the variants a repository offers, and
// the download of one variant's folder through the model-hub client. `Murova` offers them
// as its static members. They block their caller; run them off the main thread.
#include "Murova/ModelSupportConfig.h"
#include "Murova/WhisperError.h"

#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"
#include "platform/hub/HubError.h"
#include "platform/hub/HubProgress.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace murova {

// A download fails with the recognizer's error (no single folder matched) or, unchanged,
// with the hub client's.
using ModelDownloadError = std::variant<WhisperError, platform::hub::HubError>;
std::string describe(const ModelDownloadError& error);
bool isCancellation(const ModelDownloadError& error);

using ModelDownloadProgressCallback = std::function<void(const platform::hub::HubProgress&)>;

namespace ModelCatalogue {

// This machine's device identifier ("hw.model": the DMI product name, else the machine type
// such as "x86_64"). No entry of the built-in table names a Linux machine.
const std::string& deviceIdentifier();

// The table's support for this device; the first time no entry matches, one console line
// says that the default support applies and what it is.
ModelSupport modelSupportForThisDevice(const ModelSupportConfig& config);

// The built-in table limited to the folders the presented repository (the default one) can
// deliver; a machine no family names may run every one of them.
const ModelSupportConfig& presentedModelSupportConfig();

// This device's support from the presented repository's table.
ModelSupport recommendedModels();

ModelSupportConfig fetchModelSupportConfig(const std::string& repository,
                                           const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
                                           const std::optional<std::string>& token = std::nullopt,
                                           const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
                                           const std::string& endpoint = Constants::defaultRemoteEndpoint());

ModelSupport recommendedRemoteModels(const std::string& repository,
                                     const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
                                     const std::optional<std::string>& token = std::nullopt,
                                     const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
                                     const std::string& endpoint = Constants::defaultRemoteEndpoint());

std::vector<std::string> fetchAvailableModels(const std::string& repository, const std::vector<std::string>& matching = {"*"},
                                              const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
                                              const std::optional<std::string>& token = std::nullopt,
                                              const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
                                              const std::string& endpoint = Constants::defaultRemoteEndpoint());

// Downloads the folder of `variant` ("base", "large-v3", ...) from the repository and
// returns its local location (<base>/models/<repository>/<folder>).
platform::core::Expected<std::filesystem::path, ModelDownloadError> download(
    const std::string& variant, const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
    bool useBackgroundSession = false, const std::string& repository = std::string(Constants::defaultModelRepository),
    const std::optional<std::string>& token = std::nullopt, const std::string& endpoint = Constants::defaultRemoteEndpoint(),
    const ModelDownloadProgressCallback& progressCallback = {},
    const platform::core::CancellationToken& cancel = platform::core::CancellationToken::none());

}  // namespace ModelCatalogue

}  // namespace murova
