#pragma once
// The recognizer's error kinds, each carrying the message chosen where the failure happens.
#include <string>

namespace murova {

class WhisperError {
public:
    enum class Kind {
        tokenizerUnavailable,
        modelsUnavailable,
        prefillFailed,
        audioProcessingFailed,
        decodingLogitsFailed,
        segmentingFailed,
        loadAudioFailed,
        prepareDecoderInputsFailed,
        transcriptionFailed,
        decodingFailed,
        microphoneUnavailable,
        initializationError,
    };

    WhisperError() = default;
    WhisperError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    // Defaults only where one message is the usual one.
    static WhisperError tokenizerUnavailable(std::string message = "Tokenizer is unavailable");
    static WhisperError modelsUnavailable(std::string message = "Models are unavailable");
    static WhisperError prefillFailed(std::string message);
    static WhisperError audioProcessingFailed(std::string message);
    static WhisperError decodingLogitsFailed(std::string message = "Unable to decode logits");
    static WhisperError segmentingFailed(std::string message);
    static WhisperError loadAudioFailed(std::string message);
    static WhisperError prepareDecoderInputsFailed(std::string message);
    static WhisperError transcriptionFailed(std::string message);
    static WhisperError decodingFailed(std::string message = "Decoding failed");
    static WhisperError microphoneUnavailable(std::string message);
    static WhisperError initializationError(std::string message);

    Kind kind() const { return kind_; }
    // The message without logging it.
    const std::string& message() const { return message_; }
    // The localized description: the message. Every read also writes the message to the
    // shared logger at error level.
    std::string errorDescription() const;
    // "decodingFailed(\"Decoding failed\")", for logs.
    std::string description() const;

    static const char* kindName(Kind kind);

    bool operator==(const WhisperError&) const = default;

private:
    Kind kind_ = Kind::transcriptionFailed;
    std::string message_;
};

}  // namespace murova
