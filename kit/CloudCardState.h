#pragma once
// The state of the cloud-engine card of the engine settings pane.
#include "kit/CloudAddressProblem.h"
#include "kit/LastCloudOutcome.h"
#include "kit/TranscriptionEngineChoice.h"

#include <optional>
#include <string>

namespace kit {

class CloudCardState {
public:
    enum class Kind {
        noKey,          // no key stored: the invitation to paste one
        validating,     // a key check is running
        inactive,       // a key is stored but the local engine is chosen (masked)
        active,         // the cloud engine is chosen and working (masked)
        degraded,       // the last dictation fell back to the named local model (model)
        keyRejected,    // the key was rejected
        providerLimit,  // the rate limit was hit
        keyringLocked,  // the keyring is locked: dictations run locally until it is unlocked
        addressUnusable,  // the setting "cloudAPIBaseURL" cannot be used (addressProblem): dictations run locally
    };

    static CloudCardState noKey() { return CloudCardState(Kind::noKey, {}); }
    static CloudCardState validating() { return CloudCardState(Kind::validating, {}); }
    static CloudCardState inactive(std::string masked) { return CloudCardState(Kind::inactive, std::move(masked)); }
    static CloudCardState active(std::string masked) { return CloudCardState(Kind::active, std::move(masked)); }
    static CloudCardState degraded(std::string model) { return CloudCardState(Kind::degraded, std::move(model)); }
    static CloudCardState keyRejected() { return CloudCardState(Kind::keyRejected, {}); }
    static CloudCardState providerLimit() { return CloudCardState(Kind::providerLimit, {}); }
    static CloudCardState keyringLocked() { return CloudCardState(Kind::keyringLocked, {}); }
    static CloudCardState addressUnusable(CloudAddressProblem problem) {
        CloudCardState state(Kind::addressUnusable, {});
        state.addressProblem_ = problem;
        return state;
    }

    Kind kind() const { return kind_; }
    // The masked key (inactive, active) or the local model's name (degraded); else empty.
    const std::string& payload() const { return payload_; }
    // Why the address cannot be used (addressUnusable only).
    std::optional<CloudAddressProblem> addressProblem() const { return addressProblem_; }

    friend bool operator==(const CloudCardState&, const CloudCardState&) = default;

private:
    CloudCardState(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
    std::optional<CloudAddressProblem> addressProblem_;
};

// The card's state; the first matching rule wins: validating; a stored key under the cloud
// choice with an address that cannot be used gives addressUnusable; a stored key that the last
// dictation found locked under the cloud choice gives keyringLocked (a locked keyring has no
// masked form); no key (or no masked form) gives noKey; the local choice gives inactive;
// otherwise the last outcome decides.
CloudCardState cloudCardState(bool hasKey, const std::optional<std::string>& maskedKey, bool validating,
                              TranscriptionEngineChoice activeEngine, const LastCloudOutcome& lastOutcome,
                              std::optional<CloudAddressProblem> addressProblem);

}  // namespace kit
