#pragma once
// Errors of the tokenizer library: a kind the caller can branch on and a readable message.
#include <string>
#include <utility>

namespace platform::tokenizer {

struct TokenizerError {
    enum class Kind {
        fileUnreadable,  // a tokenizer file exists but cannot be read
        fileMissing,     // "tokenizer.json" is not in the folder
        invalidJson,     // a file is not valid JSON
        unsupported,     // the files describe a tokenizer this library does not build
        malformed,       // a required field is missing or has the wrong type
    };
    Kind kind = Kind::malformed;
    std::string message;

    std::string description() const { return message; }

    static TokenizerError malformedFile(std::string message) { return {Kind::malformed, std::move(message)}; }
};

}  // namespace platform::tokenizer
