#pragma once
// The interface every transcription engine implements (the cloud engine and the local
// engine), with the types that travel with it.
//
// transcribe() blocks its calling thread until the text is known; callers run it on a
// background thread (a pool task or a detached thread), never on the main thread.
// Implementations may be called from any thread and from several threads at once. The
// token is cooperative: an engine should stop early when it is cancelled and then fail
// with TranscriptionError::cancelled() (or any error: a cancelled call's result is ignored).
#include "kit/EngineAttribution.h"
#include "kit/TranscriptionEngineChoice.h"
#include "kit/TranscriptionOutcome.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <string>
#include <vector>

namespace kit {

// 32-bit float samples, mono, 16000 Hz.
using AudioSamples = std::vector<float>;
using Vocabulary = std::vector<std::string>;

// An engine's failure. domain names the engine family ("cloud", "local", "cancelled");
// code is the engine's own error kind within it (the cloud engine puts its
// CloudTranscriptionError case here); message is a short English description for the
// console (never a secret, never shown to the user as is).
struct TranscriptionError {
    std::string domain;
    int code = 0;
    std::string message;

    static TranscriptionError cancelled() { return {"cancelled", 0, "cancelled"}; }
    bool isCancelled() const { return domain == "cancelled"; }
    // "<domain> <code>: <message>", for log lines.
    std::string description() const;
    friend bool operator==(const TranscriptionError&, const TranscriptionError&) = default;
};

using TranscriptionResult = platform::core::Expected<std::string, TranscriptionError>;

class TranscriptionEngine {
public:
    virtual ~TranscriptionEngine() = default;
    // The transcript of the samples in the language ("ru"; empty or "auto" lets the engine
    // detect it), with the vocabulary words given to the engine as a prompt.
    virtual TranscriptionResult transcribe(const AudioSamples& audioBuffer, const std::string& language,
                                           const Vocabulary& vocabulary,
                                           const platform::core::CancellationToken& token) = 0;
};

}  // namespace kit
