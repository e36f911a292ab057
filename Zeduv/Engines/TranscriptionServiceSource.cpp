/*
 * Adapts the shared TranscriptionService to the LocalModelSource interface. Each query reads the
 * service's state or current model at the moment it is called. transcribe forwards to the
 * service's blocking transcription and keeps only the text, so the window counts are dropped.
 */
#include "Zeduv/Engines/TranscriptionServiceSource.h"

#include "kit/ModelInfo.h"

namespace zeduv {

TranscriptionServiceSource::TranscriptionServiceSource(std::shared_ptr<TranscriptionService> service)
    : service_(std::move(service)) {}

bool TranscriptionServiceSource::hasRecognizer() const { return service_->hasRecognizer(); }

// A load is reported only while the state is loading, pairing the model being loaded with its
// progress; ready, idle and error states all give none.
std::optional<LocalModelSource::Loading> TranscriptionServiceSource::loading() const {
    const auto& state = service_->state();
    if (!state.isLoading()) return std::nullopt;
    return Loading{state.model(), state.progress()};
}

std::string TranscriptionServiceSource::modelLabel() const { return displayName(service_->currentModel()); }

std::string TranscriptionServiceSource::displayName(const std::string& model) {
    // A name with no catalogue row is shown as it stands rather than failing.
    auto row = kit::ModelInfo::named(model);
    return row ? row->displayName : model;
}

kit::TranscriptionResult TranscriptionServiceSource::transcribe(const kit::AudioSamples& samples,
                                                                 const std::string& language) {
    // Blocks the calling thread; the service expects this from any thread but the main one.
    auto transcript = service_->transcribe(samples, language);
    if (!transcript) return platform::core::unexpected(transcript.error());
    return std::move(transcript->text);
}

}  // namespace zeduv
