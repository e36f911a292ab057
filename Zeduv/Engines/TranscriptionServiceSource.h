#pragma once
// The local transcription service as the recording coordinator sees it: the readiness gate
// over its state and recognizer, the catalogue's display name of its model, and its
// transcription.
#include "Zeduv/Engines/LocalModelSource.h"
#include "Zeduv/Engines/TranscriptionService.h"

#include <memory>

namespace zeduv {

class TranscriptionServiceSource : public LocalModelSource {
public:
    explicit TranscriptionServiceSource(std::shared_ptr<TranscriptionService> service);

    bool hasRecognizer() const override;
    std::optional<Loading> loading() const override;
    std::string modelLabel() const override;
    kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language) override;

    // The catalogue's display name of a model, or the name itself when it has no row.
    static std::string displayName(const std::string& model);

private:
    std::shared_ptr<TranscriptionService> service_;
};

}  // namespace zeduv
