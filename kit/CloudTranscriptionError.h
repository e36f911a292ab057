#pragma once
// The failure of one cloud transcription. The cases carry no text: the interface turns them
// into localised messages.
#include <string_view>

namespace kit {

enum class CloudTranscriptionError {
    keyRejected,    // the service answered 401 or 403, or no key is stored
    providerLimit,  // the last attempt was answered with 429
    clipTooLong,    // the service answered 413
    serverError,    // any other status outside 2xx, or an answer that is not HTTP
    offline,        // the request failed in transport: no connection, a time-out
    badResponse,    // a success status with an answer that is not a transcript
    keyringLocked,  // the keyring holding the key is locked: nothing was sent, the key stands
    unusableAddress,  // the setting "cloudAPIBaseURL" cannot be used: nothing was sent, the key stands
};

// The case name ("keyRejected"), for log lines.
std::string_view toString(CloudTranscriptionError error);

}  // namespace kit
