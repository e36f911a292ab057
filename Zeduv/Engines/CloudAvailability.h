#pragma once
// How the cloud stands for the user: the engine choice, whether a key is stored (and its
// masked form), a running key check, how the last cloud attempt ended, and a running or
// failed style rewrite. Decides whether the cloud engine is really used and gives the
// display states of the cloud card and the style rows. Every operation notifies the
// observers once, after the change. Main thread only; no lock.
//
// The cloud's address is the setting "cloudAPIBaseURL" in the same store as the choice; one
// that cannot be used keeps the cloud off (it is never replaced by another address), and the
// console says so once, the first time the cloud choice meets it (again only for another reason).
#include "kit/CloudAddressProblem.h"
#include "kit/CloudCardState.h"
#include "kit/CloudTranscriptionError.h"
#include "kit/EngineAttribution.h"
#include "kit/LastCloudOutcome.h"
#include "kit/StyleRowState.h"
#include "kit/TranscriptionEngineChoice.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class CloudAvailability {
public:
    // Where the choice is stored, as "local" or "cloud".
    static constexpr const char* choiceKey = "transcriptionEngine";

    // hasKey and maskedKey are asked anew every time (the application gives the key
    // store's hasKey and masked).
    CloudAvailability(std::function<bool()> hasKey, std::function<std::optional<std::string>()> maskedKey,
                      platform::core::Defaults& defaults);

    kit::TranscriptionEngineChoice choice() const { return choice_; }
    bool validating() const { return validating_; }
    const kit::LastCloudOutcome& lastOutcome() const { return lastOutcome_; }
    bool applying() const { return applying_; }
    bool softError() const { return softError_; }

    void setChoice(kit::TranscriptionEngineChoice choice);
    // The outcome of one cloud call (none: success). A rejected key and a rate limit are
    // recorded; other errors leave the last outcome alone.
    void noteCloudOutcome(std::optional<kit::CloudTranscriptionError> error);
    // The engine that produced a finished dictation.
    void recordOutcome(const kit::EngineAttribution& attribution);
    // A key was stored, deleted or thrown away: forget the last outcome and any check.
    void keyChanged();
    void setValidating(bool flag);
    void setApplying(bool flag);
    void setSoftError(bool flag);
    // Observers live as long as this object; capture owners weakly.
    void addObserver(std::function<void()> observer);

    // The cloud is chosen, a key is stored, the key has not been rejected and the address
    // can be used.
    bool isCloudActive() const;
    // Why the setting "cloudAPIBaseURL" cannot be used now; none when it can (or is unset).
    std::optional<kit::CloudAddressProblem> addressProblem() const;
    kit::CloudCardState cardState() const;
    // applying, else errorFallback after a failed rewrite, else enabled with a key, else noKey.
    kit::StyleRowState styleRowState() const;
    // A cloud key is stored now.
    bool hasStoredKey() const { return hasKey_ && hasKey_(); }

private:
    void notify();
    // addressProblem, told on the console the first time it stands in the way of the cloud.
    std::optional<kit::CloudAddressProblem> addressProblemForCloud() const;

    std::function<bool()> hasKey_;
    std::function<std::optional<std::string>()> maskedKey_;
    platform::core::Defaults& defaults_;
    bool validating_ = false;
    kit::LastCloudOutcome lastOutcome_;
    bool applying_ = false;
    bool softError_ = false;
    std::vector<std::function<void()>> observers_;
    kit::TranscriptionEngineChoice choice_ = kit::TranscriptionEngineChoice::local;
    // The address's problem the console last told; cleared once the address can be used again.
    mutable std::optional<kit::CloudAddressProblem> toldAddressProblem_;
};

}  // namespace zeduv
