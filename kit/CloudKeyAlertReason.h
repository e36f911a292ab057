#pragma once
// Which cloud errors call for the cloud-key alert, and how a new error folds into an alert
// that is still waiting to be shown.
#include "kit/CloudTranscriptionError.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class CloudKeyAlertReason {
    rejected,  // the service refused the key
    limit,     // the provider's rate limit was hit
};

// "rejected" or "limit".
std::string_view toString(CloudKeyAlertReason reason);

// rejected for keyRejected, limit for providerLimit, nullopt for every other error.
std::optional<CloudKeyAlertReason> cloudKeyAlertReason(CloudTranscriptionError error);

// The alert pending after a new cloud error. Only a rejected key or a rate limit fills it;
// any other error leaves the pending alert as it is, so the user still learns that the key
// was rejected. A rejection is never replaced by a later rate limit.
std::optional<CloudKeyAlertReason> foldPendingCloudKeyAlert(std::optional<CloudKeyAlertReason> pending,
                                                            CloudTranscriptionError error);

// The marker stored under "cloudKeyAlertShownFor": the masked key ("none" without one), "|",
// then the reason.
std::string cloudKeyAlertMarker(const std::optional<std::string>& maskedKey, CloudKeyAlertReason reason);

}  // namespace kit
