/*
 * Decides which cloud errors raise the cloud-key alert, folds each new error into the alert still
 * pending, and builds the marker naming the key and reason already alerted on.
 */
#include "kit/CloudKeyAlertReason.h"

namespace kit {

std::string_view toString(CloudKeyAlertReason reason) {
    return reason == CloudKeyAlertReason::rejected ? "rejected" : "limit";
}

std::optional<CloudKeyAlertReason> cloudKeyAlertReason(CloudTranscriptionError error) {
    switch (error) {
    case CloudTranscriptionError::keyRejected: return CloudKeyAlertReason::rejected;
    case CloudTranscriptionError::providerLimit: return CloudKeyAlertReason::limit;
    default: return std::nullopt;
    }
}

std::optional<CloudKeyAlertReason> foldPendingCloudKeyAlert(std::optional<CloudKeyAlertReason> pending,
                                                            CloudTranscriptionError error) {
    auto reason = cloudKeyAlertReason(error);
    if (!reason) return pending;
    // Example: with rejected pending, a later providerLimit maps to limit, but rejected is
    // returned unchanged.
    if (pending == CloudKeyAlertReason::rejected) return pending;
    return reason;
}

std::string cloudKeyAlertMarker(const std::optional<std::string>& maskedKey, CloudKeyAlertReason reason) {
    return maskedKey.value_or("none") + "|" + std::string(toString(reason));
}

}  // namespace kit
