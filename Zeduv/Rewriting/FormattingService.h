#pragma once
// Rewrites a finished transcript under the active AI style: checks the limits, calls the
// rewrite engine on a background thread and, for a style that must keep the spoken words,
// rejects a rewrite that shares too few words with the transcript.
//
// format() is called on the main thread and answers there. Every call reads the active
// style, the vocabulary and (in the engine) the key afresh; the style read at the start
// governs the whole call. The service itself does not refuse the none style: its callers
// do not call it while that style is active.
#include "kit/AIStyle.h"
#include "kit/FormattingEngine.h"
#include "platform/core/CancellationToken.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zeduv {

class AIStylesService;
class Vocabulary;

class FormattingService {
public:
    using Completion = std::function<void(kit::FormattingResult)>;

    static constexpr std::size_t maxTranscriptLength = 10000;  // user-perceived characters
    static constexpr std::size_t maxPromptLength = 5000;
    static constexpr double minimumWordOverlap = 0.2;

    // styles must outlive the service; the engine is shared with the calls in flight.
    FormattingService(AIStylesService& styles, std::shared_ptr<kit::FormattingEngine> engine,
                      const Vocabulary* vocabulary = nullptr);

    AIStylesService& stylesService() const { return styles_; }
    // The vocabulary store whose in-use words go with every rewrite (none: no words).
    void setVocabulary(const Vocabulary* vocabulary) { vocabulary_ = vocabulary; }

    // The transcript, exactly as given, rewritten under the active style. The completion
    // runs once, on the main thread: the rewrite, or a FormattingCloudError (server for a
    // transcript over 10000 characters, an empty rewrite or one the word guard rejects;
    // promptTooLong for a prompt over 5000 characters; the engine's error otherwise).
    void format(std::string text, Completion completion,
                platform::core::CancellationToken token = platform::core::CancellationToken::none());

    // The share of the transcript's distinct words (lower-cased, split at U+0020 only,
    // punctuation kept) that the output also has; 0 when the transcript has no words.
    static double wordOverlap(std::string_view transcript, std::string_view output);
    // What the service makes of the engine's answer for a style: an empty (blank) rewrite
    // fails with server; with allowRewrite false, so does one under the overlap threshold
    // (with a console line); otherwise the rewrite as the engine gave it.
    static kit::FormattingResult accept(kit::FormattingResult engineResult, const std::string& transcript,
                                        bool allowRewrite);

private:
    AIStylesService& styles_;
    std::shared_ptr<kit::FormattingEngine> engine_;
    const Vocabulary* vocabulary_ = nullptr;
};

}  // namespace zeduv
