/*
 * Picks the one state of the cloud card from the key, the engine choice, the last outcome and the
 * address check.
 */
#include "kit/CloudCardState.h"

namespace kit {

CloudCardState cloudCardState(bool hasKey, const std::optional<std::string>& maskedKey, bool validating,
                              TranscriptionEngineChoice activeEngine, const LastCloudOutcome& lastOutcome,
                              std::optional<CloudAddressProblem> addressProblem) {
    if (validating) return CloudCardState::validating();
    const bool cloudWithKey = hasKey && activeEngine == TranscriptionEngineChoice::cloud;
    // The address and keyring checks come before the key check because neither needs a masked key,
    // so they still show when maskedKey is empty.
    if (cloudWithKey && addressProblem) return CloudCardState::addressUnusable(*addressProblem);
    if (cloudWithKey && lastOutcome.kind() == LastCloudOutcome::Kind::fellBackKeyringLocked)
        return CloudCardState::keyringLocked();
    if (!hasKey || !maskedKey) return CloudCardState::noKey();
    if (activeEngine == TranscriptionEngineChoice::local) return CloudCardState::inactive(*maskedKey);
    // From here on a key and its masked form exist and the cloud engine is chosen.
    switch (lastOutcome.kind()) {
    // No outcome yet counts as working.
    case LastCloudOutcome::Kind::none:
    case LastCloudOutcome::Kind::succeeded: return CloudCardState::active(*maskedKey);
    case LastCloudOutcome::Kind::fellBackDegraded: return CloudCardState::degraded(lastOutcome.model());
    case LastCloudOutcome::Kind::fellBackKeyRejected: return CloudCardState::keyRejected();
    case LastCloudOutcome::Kind::fellBackProviderLimit: return CloudCardState::providerLimit();
    case LastCloudOutcome::Kind::fellBackKeyringLocked: return CloudCardState::keyringLocked();
    }
    // Reached only by a kind outside the listed cases.
    return CloudCardState::active(*maskedKey);
}

}  // namespace kit
