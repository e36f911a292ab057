#pragma once
// The error of the model runtime: a kind callers can branch on and a message for people.
#include <string>

namespace platform::ml {

struct MLError {
    enum class Kind {
        invalidArgument,  // a shape, type or feature the operation cannot take
        modelNotFound,    // the model location does not exist or names no stage
        modelInvalid,     // the model folder or its checkpoint is malformed
        predictionFailed,
        cancelled,
        outOfMemory,      // the system gave no memory for the model
    };
    Kind kind = Kind::invalidArgument;
    std::string message;
};

}  // namespace platform::ml
