#pragma once
// How the last cloud attempt ended, as the interface reports it.
#include <string>

namespace kit {

class LastCloudOutcome {
public:
    enum class Kind {
        none,                   // nothing known since start or since the key changed
        succeeded,              // the last cloud attempt gave text
        fellBackDegraded,       // the local engine's text was used although the cloud was chosen
        fellBackKeyRejected,    // the service rejected the key (or none was stored)
        fellBackProviderLimit,  // the service's rate limit was hit
        fellBackKeyringLocked,  // the keyring was locked: the key could not be read, nothing was sent
    };

    LastCloudOutcome() = default;
    static LastCloudOutcome none() { return {}; }
    static LastCloudOutcome succeeded() { return LastCloudOutcome(Kind::succeeded, {}); }
    static LastCloudOutcome fellBackDegraded(std::string model) { return LastCloudOutcome(Kind::fellBackDegraded, std::move(model)); }
    static LastCloudOutcome fellBackKeyRejected() { return LastCloudOutcome(Kind::fellBackKeyRejected, {}); }
    static LastCloudOutcome fellBackProviderLimit() { return LastCloudOutcome(Kind::fellBackProviderLimit, {}); }
    static LastCloudOutcome fellBackKeyringLocked() { return LastCloudOutcome(Kind::fellBackKeyringLocked, {}); }

    Kind kind() const { return kind_; }
    // The local model's display name (fellBackDegraded only; empty otherwise).
    const std::string& model() const { return model_; }

    friend bool operator==(const LastCloudOutcome&, const LastCloudOutcome&) = default;

private:
    LastCloudOutcome(Kind kind, std::string model) : kind_(kind), model_(std::move(model)) {}
    Kind kind_ = Kind::none;
    std::string model_;
};

}  // namespace kit
