/*
 * Forwards a recording to the shared TranscriptionService and returns only the transcript's text,
 * passing the service's errors through unchanged.
 */
#include "Zeduv/Engines/LocalTranscriptionEngine.h"

namespace zeduv {

LocalTranscriptionEngine::LocalTranscriptionEngine(std::shared_ptr<TranscriptionService> service)
    : service_(std::move(service)) {}

kit::TranscriptionResult LocalTranscriptionEngine::transcribe(const kit::AudioSamples& audioBuffer,
                                                              const std::string& language, const kit::Vocabulary&,
                                                              const platform::core::CancellationToken& token) {
    auto transcript = service_->transcribe(audioBuffer, language.empty() ? "auto" : language, token);
    if (!transcript) return platform::core::unexpected(transcript.error());
    // The callback sees a transcript that lost windows before its text is returned; without a
    // callback the text is returned all the same.
    if (transcript->incomplete() && onIncompleteTranscript_) onIncompleteTranscript_(*transcript);
    return transcript->text;
}

}  // namespace zeduv
