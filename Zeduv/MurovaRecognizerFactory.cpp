/*
 * Adapts a recognizer factory interface to the Murova model catalogue. `download` passes its
 * variant, repository, endpoint, progress callback and cancel token straight to
 * `murova::ModelCatalogue::download`, with fixed empty and false values for the other parameters.
 * `load` never returns a recognizer.
 */
#include "Zeduv/MurovaRecognizerFactory.h"

namespace zeduv {

platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> MurovaRecognizerFactory::download(
    const std::string& variant, const std::string& repository, const std::string& endpoint,
    const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) {
    return murova::ModelCatalogue::download(variant, std::nullopt, false, repository, std::nullopt, endpoint, progress, cancel);
}

platform::core::Expected<std::shared_ptr<LocalRecognizer>, LocalModelError> MurovaRecognizerFactory::load(
    const RecognizerConfig&, const platform::core::CancellationToken& cancel) {
    // Cancellation is checked first, so a cancelled caller sees `cancelled` rather than the load
    // failure.
    if (cancel.isCancelled()) return platform::core::unexpected(LocalModelError::cancelled());
    // Any load that is not cancelled fails with `loadFailed` and this message, whatever the
    // configuration.
    return platform::core::unexpected(
        LocalModelError{LocalModelError::Kind::loadFailed, "The on-device recognizer is not part of this build"});
}

}  // namespace zeduv
