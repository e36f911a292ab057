#pragma once
// The on-device engine: the local transcription service behind the engine interface. The
// vocabulary argument is not used: the service prompts with its own vocabulary.
#include "Zeduv/Engines/TranscriptionService.h"
#include "kit/TranscriptionEngine.h"

#include <functional>
#include <memory>

namespace zeduv {

class LocalTranscriptionEngine : public kit::TranscriptionEngine {
public:
    explicit LocalTranscriptionEngine(std::shared_ptr<TranscriptionService> service);

    // Blocks; any thread but the main one. An empty language means "auto".
    kit::TranscriptionResult transcribe(const kit::AudioSamples& audioBuffer, const std::string& language,
                                        const kit::Vocabulary& vocabulary,
                                        const platform::core::CancellationToken& token) override;

    // Called (on the transcribing thread) with a transcript that lost windows, before it is
    // returned, so that the dictation can be marked incomplete.
    void setOnIncompleteTranscript(std::function<void(const LocalTranscript&)> callback) {
        onIncompleteTranscript_ = std::move(callback);
    }

    const std::shared_ptr<TranscriptionService>& service() const { return service_; }

private:
    std::shared_ptr<TranscriptionService> service_;
    std::function<void(const LocalTranscript&)> onIncompleteTranscript_;
};

}  // namespace zeduv
