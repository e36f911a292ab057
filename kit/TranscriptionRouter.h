#pragma once
// Decides, for one finished recording, which engine transcribes it: the speech gate first,
// then the local engine under the local choice, or under the cloud choice a race of the
// cloud engine against the local engine (local after a head start, or at once when the cloud
// attempt has failed; the first success wins). Recordings too long for the cloud go local.
//
// transcribe() blocks until the outcome is known: call it from a background thread. The
// race's two attempts run on threads of their own (see RaceScheduler); the router returns
// as soon as the first success is known and never waits for the losing attempt.
#include "kit/RaceScheduler.h"
#include "kit/TranscriptionAttempt.h"
#include "kit/TranscriptionEngine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class TranscriptionRouter {
public:
    // True when the samples hold voice; answers true whenever it cannot decide. Blocking.
    using SpeechGate = std::function<bool(const AudioSamples&)>;
    using Result = platform::core::Expected<TranscriptionOutcome, TranscriptionError>;

    static constexpr double defaultLocalHeadStartSeconds = 1.5;
    // How often the local side checks for a failed cloud attempt during its head start.
    static constexpr std::chrono::milliseconds headStartPoll{50};

    TranscriptionRouter(std::shared_ptr<TranscriptionEngine> cloud, std::shared_ptr<TranscriptionEngine> local,
                        SpeechGate speechGate, double cloudLengthLimitSeconds, double sampleRate,
                        double localHeadStartSeconds,
                        std::shared_ptr<RaceScheduler> scheduler = RaceScheduler::system());

    // The transcript and the engine that produced it, or the local engine's error.
    // localModelName fills the model of the local attributions. Under the cloud choice, a race
    // the cloud did not win whose local text is empty fails with noTextWithoutTheCloud(): the
    // recording is kept, never taken for silence.
    Result transcribe(const AudioSamples& audioBuffer, const std::string& language, const Vocabulary& vocabulary,
                      TranscriptionEngineChoice choice, const std::string& localModelName) const;

    static TranscriptionError noTextWithoutTheCloud();

    // One race: the winning attempt, or nullopt when both attempts failed.
    std::optional<TranscriptionAttempt> race(const AudioSamples& audioBuffer, const std::string& language,
                                             const Vocabulary& vocabulary) const;

private:
    std::shared_ptr<TranscriptionEngine> cloud_;
    std::shared_ptr<TranscriptionEngine> local_;
    SpeechGate speechGate_;
    double cloudLengthLimitSeconds_;
    double sampleRate_;
    double localHeadStartSeconds_;
    std::shared_ptr<RaceScheduler> scheduler_;
};

}  // namespace kit
