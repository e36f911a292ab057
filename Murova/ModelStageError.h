#pragma once
// The failure of a model stage: the recognizer's own error, or the runtime's (a failed
// load or prediction, or cancellation) passed on unchanged.
#include "Murova/MLTypes.h"
#include "Murova/WhisperError.h"

#include <string>
#include <variant>

namespace murova {

using ModelStageError = std::variant<WhisperError, MLError>;

inline std::string describe(const ModelStageError& error) {
    if (const auto* w = std::get_if<WhisperError>(&error)) return w->message();
    return std::get<MLError>(error).message;
}

inline bool isCancellation(const ModelStageError& error) {
    const auto* e = std::get_if<MLError>(&error);
    return e && e->kind == MLError::Kind::cancelled;
}

inline MLError cancellationError() { return MLError{MLError::Kind::cancelled, "The operation was cancelled"}; }

}  // namespace murova
