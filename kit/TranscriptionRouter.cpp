/*
 * Chooses the engine for one dictation and returns its transcript with an attribution. Audio the
 * speech gate rejects returns empty text without running any engine. A local choice, or audio at
 * or over the cloud length limit, runs only the local engine. Otherwise race() starts both engines
 * through the scheduler; the local one waits for a head start that ends early if the cloud fails.
 * The first success settles a shared TranscriptionRace, and a blank local answer without a cloud
 * transcript becomes an error.
 */
#include "kit/TranscriptionRouter.h"

#include "kit/CloudFailureFlag.h"
#include "kit/TranscriptionRace.h"
#include "platform/core/Logging.h"

#include <algorithm>
#include <cctype>

namespace kit {

using platform::core::CancellationToken;
namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;

namespace {
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
}  // namespace

TranscriptionRouter::TranscriptionRouter(std::shared_ptr<TranscriptionEngine> cloud,
                                         std::shared_ptr<TranscriptionEngine> local, SpeechGate speechGate,
                                         double cloudLengthLimitSeconds, double sampleRate,
                                         double localHeadStartSeconds, std::shared_ptr<RaceScheduler> scheduler)
    : cloud_(std::move(cloud)),
      local_(std::move(local)),
      speechGate_(std::move(speechGate)),
      cloudLengthLimitSeconds_(cloudLengthLimitSeconds),
      sampleRate_(sampleRate),
      localHeadStartSeconds_(localHeadStartSeconds),
      scheduler_(scheduler ? std::move(scheduler) : RaceScheduler::system()) {}

TranscriptionRouter::Result TranscriptionRouter::transcribe(const AudioSamples& audioBuffer,
                                                            const std::string& language,
                                                            const Vocabulary& vocabulary,
                                                            TranscriptionEngineChoice choice,
                                                            const std::string& localModelName) const {
    const bool cloudChoice = choice == TranscriptionEngineChoice::cloud;
    // With no gate set, all audio goes on to transcription. The attribution follows the user's
    // choice even though no engine ran.
    if (speechGate_ && !speechGate_(audioBuffer)) {
        Log::event(Emoji::speechGate, "Speech gate: no voice activity, skipping transcription");
        return TranscriptionOutcome("", cloudChoice ? EngineAttribution::cloud()
                                                    : EngineAttribution::local(localModelName));
    }

    auto runLocal = [&](EngineAttribution attribution) -> Result {
        // This direct local run gets a token that is never cancelled, so it always runs to its
        // end.
        auto text = local_->transcribe(audioBuffer, language, vocabulary, CancellationToken::none());
        if (!text) return platform::core::unexpected(text.error());
        return TranscriptionOutcome(std::move(text).value(), std::move(attribution));
    };

    if (!cloudChoice) return runLocal(EngineAttribution::local(localModelName));

    // Example: 480000 samples at 16000 Hz last 30 s. With a limit of 30 the comparison below
    // holds, so the cloud is skipped and the answer is attributed as cloud-failed local.
    const double duration = static_cast<double>(audioBuffer.size()) / sampleRate_;
    if (cloudLengthLimitSeconds_ <= duration) return runLocal(EngineAttribution::cloudFailedLocal(localModelName));

    auto winner = race(audioBuffer, language, vocabulary);
    // A cloud winner's text is returned as it is, with no blank check. If the local side won, its
    // text is reused; with no winner at all, the local engine runs again.
    if (winner && winner->kind == TranscriptionAttempt::Kind::cloud)
        return TranscriptionOutcome(std::move(winner->text), EngineAttribution::cloud());
    // Both attempts failed: the local engine runs once more and its answer stands.
    Result local = winner && winner->kind == TranscriptionAttempt::Kind::local
                       ? Result(TranscriptionOutcome(std::move(winner->text),
                                                     EngineAttribution::cloudFailedLocal(localModelName)))
                       : runLocal(EngineAttribution::cloudFailedLocal(localModelName));
    // The cloud gave no text here (it failed, or was outrun): a local engine that heard nothing
    // is no proof that nothing was said, so the dictation failed rather than held no speech.
    if (local && isBlank(local->text)) return platform::core::unexpected(noTextWithoutTheCloud());
    return local;
}

TranscriptionError TranscriptionRouter::noTextWithoutTheCloud() {
    return {"race", 1, "the cloud gave no transcript and the local engine heard no speech"};
}

std::optional<TranscriptionAttempt> TranscriptionRouter::race(const AudioSamples& audioBuffer,
                                                              const std::string& language,
                                                              const Vocabulary& vocabulary) const {
    // The race and the failure flag are held by shared pointers, so tasks that outlive this call
    // still reach valid state.
    auto theRace = std::make_shared<TranscriptionRace>();
    auto flag = std::make_shared<CloudFailureFlag>();
    // The losing attempt may outlive this call: both sides own what they use.
    auto samples = std::make_shared<const AudioSamples>(audioBuffer);
    CancellationToken cloudToken;
    CancellationToken localToken;
    // The winner stops the other side at once, before its own task ends.
    auto settle = [theRace, cloudToken, localToken](TranscriptionAttempt attempt) {
        // Only the first settle has an effect, so a later success from the other side changes
        // nothing. Both tokens are cancelled whichever side wins.
        theRace->settle(std::move(attempt));
        cloudToken.cancel();
        localToken.cancel();
    };

    scheduler_->start([engine = cloud_, samples, language, vocabulary, theRace, flag, settle, token = cloudToken] {
        auto text = engine->transcribe(*samples, language, vocabulary, token);
        if (text) {
            settle(TranscriptionAttempt::cloud(std::move(text).value()));
            return;
        }
        flag->raise();  // the flag's lock is released before the race's lock is taken
        // The flag is raised first, so the local side can end its head start early, and then this
        // side is counted as failed.
        theRace->attemptFailed();
    });

    // A negative head start is clamped to zero and converted to the scheduler clock's duration.
    const auto headStart = std::chrono::duration_cast<RaceScheduler::Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, localHeadStartSeconds_)));
    scheduler_->start([engine = local_, scheduler = scheduler_, headStart, samples, language, vocabulary, theRace,
                       flag, settle, token = localToken] {
        // The wait polls every headStartPoll until the deadline. It stops early when the cloud has
        // raised the failure flag, or when this side was cancelled because the cloud already won.
        const auto deadline = scheduler->now() + headStart;
        while (scheduler->now() < deadline) {
            if (flag->isRaised() || token.isCancelled()) break;
            scheduler->sleepFor(headStartPoll, token);
        }
        // A cancelled local side still reports failure, so the pending count reaches zero in every
        // path.
        if (token.isCancelled()) {
            theRace->attemptFailed();
            return;
        }
        auto text = engine->transcribe(*samples, language, vocabulary, token);
        if (text)
            settle(TranscriptionAttempt::local(std::move(text).value()));
        else
            theRace->attemptFailed();
    });

    // This blocks until the race is settled. The cancels that follow stop any side still running,
    // including when neither side succeeded.
    auto winner = theRace->value();
    cloudToken.cancel();
    localToken.cancel();
    return winner;
}

}  // namespace kit
