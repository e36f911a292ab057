#pragma once
// An error of the model download and lifecycle services, whichever layer raised it: the
// downloader, the hub client, the foundation module or a model loader. It keeps the
// original value, so a caller can ask for the type it knows, and its text form.
#include <any>
#include <string>
#include <utility>

namespace ostrelcore {

class ModelError {
public:
    ModelError() = default;
    template <typename E>
    ModelError(E error, std::string description) : description_(std::move(description)), value_(std::move(error)) {}

    // The error's text form, as the log lines and callers show it.
    const std::string& description() const { return description_; }
    // The original value when it is of type E.
    template <typename E>
    const E* as() const {
        return std::any_cast<E>(&value_);
    }

private:
    std::string description_;
    std::any value_;
};

}  // namespace ostrelcore
