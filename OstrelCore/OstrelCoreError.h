#pragma once
// The foundation module's own error kind.
#include <string>

namespace ostrelcore {

struct OstrelCoreError {
    enum class Kind { invalidConfiguration };

    Kind kind = Kind::invalidConfiguration;
    std::string message;

    static OstrelCoreError invalidConfiguration(std::string message) {
        return {Kind::invalidConfiguration, std::move(message)};
    }

    // The localized description: the message itself.
    const std::string& errorDescription() const { return message; }

    bool operator==(const OstrelCoreError&) const = default;
};

}  // namespace ostrelcore
