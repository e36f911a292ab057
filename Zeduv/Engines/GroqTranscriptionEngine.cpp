/*
 * Sends one recording to the cloud service and turns the answer into text. transcribe() reads the
 * key and encodes the WAV once, then loops, building a fresh request for each attempt, until it
 * gets a success, a final error or a cancel; kit::GroqRetry decides whether a failed status earns
 * a pause and another try. Each cloud failure goes through fail(), which reports it to onOutcome_.
 * lastRequestAt_, guarded by lock_, is stamped before every send, so warmSession() skips its
 * request when one went out recently.
 */
#include "Zeduv/Engines/GroqTranscriptionEngine.h"

#include "kit/GroqRetry.h"
#include "kit/GroqWire.h"
#include "kit/SegmentFilter.h"
#include "kit/WAVWriter.h"
#include "platform/core/Dispatch.h"

namespace zeduv {

using kit::CloudTranscriptionError;

GroqTranscriptionEngine::GroqTranscriptionEngine(KeyProvider key, std::shared_ptr<platform::core::HttpSession> session,
                                                 std::shared_ptr<const kit::HallucinationFilter> hallucinationFilter,
                                                 kit::ConfidenceThresholds thresholds, OutcomeHandler onOutcome)
    : key_(std::move(key)),
      session_(std::move(session)),
      hallucinationFilter_(std::move(hallucinationFilter)),
      thresholds_(thresholds),
      onOutcome_(std::move(onOutcome)) {}

// The code carries the enum's integer value, so cloudError() can turn it back; the message is the
// enum's text form.
kit::TranscriptionError GroqTranscriptionEngine::toTranscriptionError(CloudTranscriptionError error) {
    return {errorDomain, static_cast<int>(error), std::string(kit::toString(error))};
}

std::optional<CloudTranscriptionError> GroqTranscriptionEngine::cloudError(const kit::TranscriptionError& error) {
    if (error.domain != errorDomain) return std::nullopt;
    // Codes from 0 up to unusableAddress's value convert back; a code outside that range or a
    // foreign domain gives nullopt.
    if (error.code < 0 || error.code > static_cast<int>(CloudTranscriptionError::unusableAddress)) return std::nullopt;
    return static_cast<CloudTranscriptionError>(error.code);
}

// Every cloud failure of transcribe() returns through here, so the handler hears of it once before
// the error is returned.
kit::TranscriptionResult GroqTranscriptionEngine::fail(CloudTranscriptionError error) const {
    if (onOutcome_) onOutcome_(error);
    return platform::core::unexpected(toTranscriptionError(error));
}

// The clock is read outside the lock; only the assignment is guarded, since several calls may
// stamp at once.
void GroqTranscriptionEngine::stampRequest() {
    const auto at = now_();
    std::lock_guard guard(lock_);
    lastRequestAt_ = at;
}

void GroqTranscriptionEngine::warmSession(const platform::core::CancellationToken& token) {
    const kit::CloudKey key = key_ ? key_() : kit::CloudKey();
    if (!key.isPresent()) return;
    {
        const auto now = now_();
        std::lock_guard guard(lock_);
        // With the last stamp 90 s ago, since is 90 s and nothing is sent; at 130 s a request goes
        // out. A negative gap, from a wall clock set back, does not count as recent, so a request
        // is sent.
        if (lastRequestAt_) {
            const auto since = now - *lastRequestAt_;
            if (since >= std::chrono::system_clock::duration::zero() && since <= warmUpInterval) return;
        }
    }
    auto request = kit::GroqWire::modelsRequest(key.text());
    if (!request) return;  // no usable address: nothing is sent
    // Stamping before the send means a warm-up or transcription started after this point already
    // sees the stamp.
    stampRequest();
    (void)session_->send(*request, token);  // only the open connection matters
}

std::string GroqTranscriptionEngine::filtered(const kit::CloudTranscript& transcript) const {
    // With thresholds off the service's text is returned as is; otherwise the shared filter's
    // matcher, or an empty matcher when there is no filter, feeds the segment filter.
    if (!thresholds_.enabled) return transcript.text;
    kit::SegmentFilter filter(hallucinationFilter_ ? hallucinationFilter_->matcher() : kit::HallucinationMatcher({}),
                              thresholds_);
    // Per-segment filtering needs segments; an answer with none falls back to filtering the whole
    // text.
    if (transcript.segments && !transcript.segments->empty()) return filter.filter(*transcript.segments);
    return filter.filter(transcript.text);
}

kit::TranscriptionResult GroqTranscriptionEngine::transcribe(const kit::AudioSamples& audioBuffer,
                                                             const std::string& language,
                                                             const kit::Vocabulary& vocabulary,
                                                             const platform::core::CancellationToken& token) {
    // A missing provider counts as an absent key and ends with keyRejected.
    const kit::CloudKey key = key_ ? key_() : kit::CloudKey();
    switch (key.status()) {
    case kit::CloudKey::Status::present: break;
    case kit::CloudKey::Status::locked: return fail(CloudTranscriptionError::keyringLocked);
    case kit::CloudKey::Status::absent:
    case kit::CloudKey::Status::malformed: return fail(CloudTranscriptionError::keyRejected);
    }

    auto wav = kit::WAVWriter::encodePCM16(audioBuffer);
    if (!wav) return fail(CloudTranscriptionError::clipTooLong);  // beyond what a WAV file can hold
    // The clock starts after encoding, so the elapsed time handed to the retry rule covers only
    // attempts and pauses.
    const auto start = std::chrono::steady_clock::now();

    // Terms are joined with promptSeparator: {"alpha", "beta"} gives "alpha, beta"; an empty
    // vocabulary gives an empty prompt.
    std::string prompt;
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        if (i > 0) prompt += promptSeparator;
        prompt += vocabulary[i];
    }

    // Each attempt gets a new boundary and request; the loop ends only by returning.
    for (int attempt = 1;; ++attempt) {
        const auto boundary = kit::GroqWire::makeBoundary();
        auto request = kit::GroqWire::transcriptionRequest(key.text(), *wav, language, prompt, boundary);
        if (!request) return fail(CloudTranscriptionError::unusableAddress);
        stampRequest();
        auto answer = session_->send(*request, token);
        if (!answer) {
            // The losing side of a race is cancelled: that is not a failure of the cloud.
            if (answer.error().kind == platform::core::HttpError::Kind::cancelled || token.isCancelled())
                return platform::core::unexpected(kit::TranscriptionError::cancelled());
            // Any other transport failure is reported as offline.
            return fail(CloudTranscriptionError::offline);
        }

        const int status = answer->status;
        const auto mapped = kit::GroqWire::mapStatus(status);
        // mapStatus gives no error for a status it treats as success; only then is the body
        // decoded.
        if (!mapped) {
            auto transcript = kit::GroqWire::decodeTranscript(answer->body);
            if (!transcript) return fail(CloudTranscriptionError::badResponse);
            if (onOutcome_) onOutcome_(std::nullopt);
            return filtered(*transcript);
        }

        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The retry-after header is passed as given; no wait means no more tries, and the mapped
        // error becomes the outcome.
        const auto wait = kit::GroqRetry::pause(status, attempt, elapsed, answer->headers.value("retry-after"));
        if (!wait) return fail(*mapped);
        // A pause cut short by the token ends the call as cancelled, with no outcome reported.
        if (!platform::core::Dispatch::sleepFor(*wait, token))
            return platform::core::unexpected(kit::TranscriptionError::cancelled());
    }
}

}  // namespace zeduv
