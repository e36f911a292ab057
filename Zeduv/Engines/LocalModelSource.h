#pragma once
// What a dictation asks of the local transcription service: whether a model is ready to
// record for (the readiness gate), the model's name as the user sees it, and an on-device
// transcription when no other road is set. The application hands the coordinator one over
// its TranscriptionService; tests use a stand-in.
#include "kit/TranscriptionEngine.h"

#include <optional>
#include <string>

namespace zeduv {

class LocalModelSource {
public:
    // A model being downloaded or loaded: its name and the download's progress (0 to 1).
    struct Loading {
        std::string model;
        std::optional<double> progress;
    };

    virtual ~LocalModelSource() = default;
    // A recognizer is loaded (main thread).
    virtual bool hasRecognizer() const = 0;
    // The model being loaded, if one is (main thread).
    virtual std::optional<Loading> loading() const = 0;
    // The current model's display name, or its identifier when the catalogue has no row
    // for it (main thread).
    virtual std::string modelLabel() const = 0;
    // The transcript of the samples in the language. Blocks: any thread but the main one.
    virtual kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language) = 0;
};

}  // namespace zeduv
