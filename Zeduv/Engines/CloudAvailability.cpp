/*
 * Holds the user's cloud settings and the latest cloud outcome in plain fields, folds them into
 * isCloudActive and the card and style-row states, and calls the observers after each change. The
 * engine choice is read from and written to Defaults; the key is queried through the two given
 * functions each time, and the API address is read from Defaults on every address check, logging
 * through addressProblemForCloud when it blocks the cloud.
 */
#include "Zeduv/Engines/CloudAvailability.h"

#include "kit/GroqWire.h"
#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

namespace zeduv {

using kit::LastCloudOutcome;
using kit::TranscriptionEngineChoice;

CloudAvailability::CloudAvailability(std::function<bool()> hasKey, std::function<std::optional<std::string>()> maskedKey,
                                     platform::core::Defaults& defaults)
    : hasKey_(std::move(hasKey)), maskedKey_(std::move(maskedKey)), defaults_(defaults) {
    auto stored = defaults_.string(choiceKey);
    // Anything but a stored "cloud", including no value, starts on the local engine.
    choice_ = (stored && *stored == "cloud") ? TranscriptionEngineChoice::cloud : TranscriptionEngineChoice::local;
}

void CloudAvailability::setChoice(TranscriptionEngineChoice choice) {
    choice_ = choice;
    // Persisted at once so the next launch starts with this choice.
    defaults_.setString(choiceKey, std::string(kit::storedString(choice)));
    notify();
}

void CloudAvailability::noteCloudOutcome(std::optional<kit::CloudTranscriptionError> error) {
    if (!error) {
        lastOutcome_ = LastCloudOutcome::succeeded();
    } else if (*error == kit::CloudTranscriptionError::keyRejected) {
        lastOutcome_ = LastCloudOutcome::fellBackKeyRejected();
    } else if (*error == kit::CloudTranscriptionError::providerLimit) {
        lastOutcome_ = LastCloudOutcome::fellBackProviderLimit();
    } else if (*error == kit::CloudTranscriptionError::keyringLocked) {
        // Not a verdict on the key: the next dictation tries the cloud again.
        lastOutcome_ = LastCloudOutcome::fellBackKeyringLocked();
    }
    notify();
}

void CloudAvailability::recordOutcome(const kit::EngineAttribution& attribution) {
    switch (attribution.kind()) {
    // A local dictation says nothing about the cloud, so the outcome stays.
    case kit::EngineAttribution::Kind::local: break;
    case kit::EngineAttribution::Kind::cloudFailedLocal:
        // A fall-back to local keeps a more specific reason already recorded by noteCloudOutcome;
        // only otherwise is it shown as degraded with the model used.
        if (lastOutcome_.kind() != LastCloudOutcome::Kind::fellBackKeyRejected &&
            lastOutcome_.kind() != LastCloudOutcome::Kind::fellBackProviderLimit &&
            lastOutcome_.kind() != LastCloudOutcome::Kind::fellBackKeyringLocked)
            lastOutcome_ = LastCloudOutcome::fellBackDegraded(attribution.model());
        break;
    case kit::EngineAttribution::Kind::cloud: lastOutcome_ = LastCloudOutcome::succeeded(); break;
    }
    notify();
}

void CloudAvailability::keyChanged() {
    lastOutcome_ = LastCloudOutcome::none();
    // A running check of the old key no longer applies to the new one.
    validating_ = false;
    notify();
}

void CloudAvailability::setValidating(bool flag) {
    validating_ = flag;
    notify();
}

void CloudAvailability::setApplying(bool flag) {
    applying_ = flag;
    notify();
}

void CloudAvailability::setSoftError(bool flag) {
    softError_ = flag;
    notify();
}

void CloudAvailability::addObserver(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

bool CloudAvailability::isCloudActive() const {
    // A rejected key keeps the cloud off until keyChanged resets the outcome; other fall-backs do
    // not. The address check comes last, so it logs only when everything else allows the cloud.
    return choice_ == TranscriptionEngineChoice::cloud && hasKey_ && hasKey_() &&
           lastOutcome_.kind() != LastCloudOutcome::Kind::fellBackKeyRejected && !addressProblemForCloud();
}

std::optional<kit::CloudAddressProblem> CloudAvailability::addressProblem() const {
    auto base = kit::GroqWire::apiBase(defaults_);
    // apiBase holds either a usable base or the reason it cannot be used; only the reason is
    // returned.
    if (base) return std::nullopt;
    return base.error();
}

std::optional<kit::CloudAddressProblem> CloudAvailability::addressProblemForCloud() const {
    const auto problem = addressProblem();
    // Logged only when the problem differs from the last one told, so the same problem seen by
    // cardState and isCloudActive logs once; a cleared problem resets toldAddressProblem_, so its
    // return logs again.
    if (problem && problem != toldAddressProblem_) {
        platform::core::Log::event(platform::core::Emoji::warning,
                                   "The setting \"" + std::string(kit::GroqWire::apiBaseSetting) +
                                       "\" cannot be used (" + std::string(kit::reason(*problem)) +
                                       "): the cloud is off and dictations run on the local model");
    }
    toldAddressProblem_ = problem;
    return problem;
}

kit::CloudCardState CloudAvailability::cardState() const {
    const bool key = hasKey_ && hasKey_();
    // The address is checked, and possibly logged, only when the cloud is chosen and a key exists.
    const auto problem = choice_ == TranscriptionEngineChoice::cloud && key ? addressProblemForCloud() : std::nullopt;
    return kit::cloudCardState(key, maskedKey_ ? maskedKey_() : std::nullopt, validating_, choice_, lastOutcome_,
                               problem);
}

kit::StyleRowState CloudAvailability::styleRowState() const {
    if (applying_) return kit::StyleRowState::applying;
    if (softError_) return kit::StyleRowState::errorFallback;
    if (hasKey_ && hasKey_()) return kit::StyleRowState::enabled;
    return kit::StyleRowState::noKey;
}

void CloudAvailability::notify() {
    // An observer may add observers; those are called from the next change on.
    const std::size_t count = observers_.size();
    // Looping up to the count taken first stays valid when an observer appends; copying each
    // observer keeps it alive even if push_back reallocates during its call.
    for (std::size_t i = 0; i < count; ++i) {
        auto observer = observers_[i];
        if (observer) observer();
    }
}

}  // namespace zeduv
