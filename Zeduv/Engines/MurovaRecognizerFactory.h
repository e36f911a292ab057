#pragma once
// The application's recognizer factory: downloads through the recognizer's catalogue
// (the model-hub client's default location under the documents folder) and builds the
// on-device recognizer over a model folder.
#include "Zeduv/Engines/LocalRecognizer.h"

namespace zeduv {

class MurovaRecognizerFactory : public RecognizerFactory {
public:
    platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> download(
        const std::string& variant, const std::string& repository, const std::string& endpoint,
        const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) override;

    platform::core::Expected<std::shared_ptr<LocalRecognizer>, LocalModelError> load(
        const RecognizerConfig& config, const platform::core::CancellationToken& cancel) override;
};

}  // namespace zeduv
