#pragma once
// The cloud transcription engine: uploads a recording as a 16-bit WAV file with the user's
// key, retries once when the service is rate-limited or failing, filters the answer's
// segments and returns the text. Every finished call reports its outcome once to onOutcome
// (none for success, else the error kind). A cancelled call is not a failure: it ends with
// TranscriptionError::cancelled() and reports no outcome.
//
// warmSession() sends a cheap authenticated request when nothing was sent for 120 s, so that
// the connection is open by the time a recording ends.
//
// Both calls block: run them on background threads. Several calls may run at once.
#include "kit/CloudKey.h"
#include "kit/CloudTranscript.h"
#include "kit/CloudTranscriptionError.h"
#include "kit/ConfidenceThresholds.h"
#include "kit/HallucinationFilter.h"
#include "kit/TranscriptionEngine.h"
#include "platform/core/Expected.h"
#include "platform/core/Http.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zeduv {

class GroqTranscriptionEngine : public kit::TranscriptionEngine {
public:
    // The stored key as the keyring gives it; called once per call, from any thread. A locked
    // keyring ends the call with keyringLocked, a missing or malformed key with keyRejected;
    // neither sends anything. Nor does a setting "cloudAPIBaseURL" that cannot be used: the
    // call ends with unusableAddress and the warm-up does nothing.
    using KeyProvider = std::function<kit::CloudKey()>;
    // Called from the calling thread; the application moves it to the main thread.
    using OutcomeHandler = std::function<void(std::optional<kit::CloudTranscriptionError>)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds warmUpInterval{120};
    static constexpr const char* promptSeparator = ", ";
    // TranscriptionError::domain of this engine's failures; code is the CloudTranscriptionError.
    static constexpr const char* errorDomain = "cloud";

    // The session and the hallucination filter are shared with the rest of the process (the
    // cloud session, the local service's filter); the engine keeps them alive, so a request
    // still running while the application quits finds them in place.
    GroqTranscriptionEngine(KeyProvider key, std::shared_ptr<platform::core::HttpSession> session,
                            std::shared_ptr<const kit::HallucinationFilter> hallucinationFilter,
                            kit::ConfidenceThresholds thresholds, OutcomeHandler onOutcome);

    kit::TranscriptionResult transcribe(const kit::AudioSamples& audioBuffer, const std::string& language,
                                        const kit::Vocabulary& vocabulary,
                                        const platform::core::CancellationToken& token) override;
    void warmSession(const platform::core::CancellationToken& token = platform::core::CancellationToken::none());

    // The typed form of a failure (nullopt for a cancelled call or another engine's error).
    static std::optional<kit::CloudTranscriptionError> cloudError(const kit::TranscriptionError& error);
    static kit::TranscriptionError toTranscriptionError(kit::CloudTranscriptionError error);

    // Tests: the clock that stamps requests for the warm-up rule.
    void setWallClock(WallClock clock) { now_ = std::move(clock); }

private:
    kit::TranscriptionResult fail(kit::CloudTranscriptionError error) const;
    std::string filtered(const kit::CloudTranscript& transcript) const;
    void stampRequest();

    KeyProvider key_;
    std::shared_ptr<platform::core::HttpSession> session_;
    std::shared_ptr<const kit::HallucinationFilter> hallucinationFilter_;
    kit::ConfidenceThresholds thresholds_;
    OutcomeHandler onOutcome_;
    std::mutex lock_;
    std::optional<std::chrono::system_clock::time_point> lastRequestAt_;
    WallClock now_ = [] { return std::chrono::system_clock::now(); };
};

}  // namespace zeduv
