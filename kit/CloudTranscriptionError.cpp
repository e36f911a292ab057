/*
 * Gives each transcription error its case name for log lines.
 */
#include "kit/CloudTranscriptionError.h"

namespace kit {

std::string_view toString(CloudTranscriptionError error) {
    switch (error) {
    case CloudTranscriptionError::keyRejected: return "keyRejected";
    case CloudTranscriptionError::providerLimit: return "providerLimit";
    case CloudTranscriptionError::clipTooLong: return "clipTooLong";
    case CloudTranscriptionError::serverError: return "serverError";
    case CloudTranscriptionError::offline: return "offline";
    case CloudTranscriptionError::badResponse: return "badResponse";
    case CloudTranscriptionError::keyringLocked: return "keyringLocked";
    case CloudTranscriptionError::unusableAddress: return "unusableAddress";
    }
    // Reached only for a value outside the enumerators, for example one cast from an out-of-range
    // integer; such a value is logged as serverError.
    return "serverError";
}

}  // namespace kit
