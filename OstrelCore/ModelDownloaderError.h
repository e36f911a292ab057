#pragma once
// The downloader's own failure: the model cannot be had from the places it may look.
#include "OstrelCore/ModelError.h"
#include "OstrelCore/OstrelCoreError.h"

#include <string>

namespace ostrelcore {

struct ModelDownloaderError {
    enum class Kind { modelUnavailable };

    Kind kind = Kind::modelUnavailable;
    std::string message;

    static ModelDownloaderError modelUnavailable(std::string message) {
        return {Kind::modelUnavailable, std::move(message)};
    }
    // The localized description: the message itself.
    const std::string& errorDescription() const { return message; }

    bool operator==(const ModelDownloaderError&) const = default;
};

inline ModelError toModelError(ModelDownloaderError error) {
    auto text = error.message;
    return ModelError(std::move(error), std::move(text));
}

inline ModelError toModelError(OstrelCoreError error) {
    auto text = error.message;
    return ModelError(std::move(error), std::move(text));
}

}  // namespace ostrelcore
