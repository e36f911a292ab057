#pragma once
// The errors of a style rewrite; callers choose what to show.
#include <string_view>

namespace kit {

enum class FormattingCloudError {
    keyRejected,    // no key is stored, or the service answered 401 or 403
    providerLimit,  // the last answer of the service was 429
    promptTooLong,  // the active style's prompt is longer than 5000 characters
    offline,        // the request failed to go out or no answer arrived
    server,         // any other answer, or an unusable rewrite
    keyringLocked,  // the keyring holding the key is locked: nothing was sent
    unusableAddress,  // the setting "cloudAPIBaseURL" cannot be used: nothing was sent
};

// The error's name, as the log writes it.
constexpr std::string_view name(FormattingCloudError error) {
    switch (error) {
        case FormattingCloudError::keyRejected: return "keyRejected";
        case FormattingCloudError::providerLimit: return "providerLimit";
        case FormattingCloudError::promptTooLong: return "promptTooLong";
        case FormattingCloudError::offline: return "offline";
        case FormattingCloudError::server: break;
        case FormattingCloudError::keyringLocked: return "keyringLocked";
        case FormattingCloudError::unusableAddress: return "unusableAddress";
    }
    return "server";
}

}  // namespace kit
