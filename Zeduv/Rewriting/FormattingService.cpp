/*
 * Sends a transcript through the formatting engine with the active style's prompt and delivers the
 * result on the main thread. format checks the transcript and prompt lengths on the calling thread
 * and takes the style and vocabulary there. It then hands copies to a detached thread for the
 * network call. When the engine answers, accept runs on the main thread. It turns blank output
 * into a server error. When the style does not allow rewriting, it also rejects output that shares
 * too few words with the transcript.
 */
#include "Zeduv/Rewriting/FormattingService.h"

#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/core/Text.h"

#include <cmath>
#include <set>

namespace zeduv {

namespace Text = platform::core::Text;
using kit::FormattingCloudError;
using platform::core::Dispatch::detached;
using platform::core::Dispatch::main;
using platform::core::unexpected;

namespace {

// Splits only on single spaces after lowercasing, skipping the empty pieces that repeated spaces
// produce. "Hello  world." gives {"hello", "world."}, so punctuation stays part of a word. The <=
// bound lets the last piece be read.
std::set<std::string> wordSet(std::string_view text) {
    const std::string lower = Text::lowercased(text);
    std::set<std::string> words;
    std::size_t start = 0;
    while (start <= lower.size()) {
        std::size_t end = lower.find(' ', start);
        if (end == std::string::npos) end = lower.size();
        if (end > start) words.insert(lower.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

FormattingService::FormattingService(AIStylesService& styles, std::shared_ptr<kit::FormattingEngine> engine,
                                     const Vocabulary* vocabulary)
    : styles_(styles), engine_(std::move(engine)), vocabulary_(vocabulary) {}

// Counts distinct transcript words that appear in the output, divided by the number of distinct
// transcript words. For transcript "a b c d" and output "a b x", the result is 2/4 = 0.5. An empty
// transcript gives 0.
double FormattingService::wordOverlap(std::string_view transcript, std::string_view output) {
    const auto in = wordSet(transcript);
    if (in.empty()) return 0.0;
    const auto out = wordSet(output);
    std::size_t shared = 0;
    for (const auto& w : out) shared += in.count(w);
    return static_cast<double>(shared) / static_cast<double>(in.size());
}

kit::FormattingResult FormattingService::accept(kit::FormattingResult engineResult, const std::string& transcript,
                                                bool allowRewrite) {
    if (!engineResult) return engineResult;
    if (Text::trimmed(*engineResult).empty()) return unexpected(FormattingCloudError::server);
    if (allowRewrite) return engineResult;
    const double ratio = wordOverlap(transcript, *engineResult);
    if (ratio >= minimumWordOverlap) return engineResult;
    // Truncated, not rounded, for the log: 0.499 prints as 49%.
    const auto percent = static_cast<long long>(std::trunc(ratio * 100.0));
    platform::core::Log::event(platform::core::Emoji::warning,
                               "Formatting rejected (" + std::to_string(percent) + "% word overlap)");
    return unexpected(FormattingCloudError::server);
}

void FormattingService::format(std::string text, Completion completion, platform::core::CancellationToken token) {
    // The completion is moved into the main-thread task, so finish may run at most once, and each
    // early return below happens right after it.
    auto finish = [&completion](kit::FormattingResult result) {
        main().async([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    };
    // Both limits are checked before any thread starts. An over-long transcript reports server,
    // while an over-long prompt reports promptTooLong.
    if (Text::graphemeCount(text) > maxTranscriptLength) return finish(unexpected(FormattingCloudError::server));
    const kit::AIStyle style = styles_.activeStyle();
    if (Text::graphemeCount(style.prompt) > maxPromptLength)
        return finish(unexpected(FormattingCloudError::promptTooLong));
    std::vector<std::string> words = vocabulary_ ? vocabulary_->wordsInUse() : std::vector<std::string>{};

    // The rewrite waits on the network for up to its time limit: a thread of its own, so that
    // rewrites never hold the shared pool the chunk pump and the detector run on.
    detached([engine = engine_, text = std::move(text), prompt = style.prompt, words = std::move(words),
                        allowRewrite = style.allowRewrite, token, completion = std::move(completion)]() mutable {
        // Runs on the detached thread; only copies captured above are used there, so later style
        // or vocabulary changes do not affect this call.
        auto rewritten = engine->format(text, prompt, words, token);
        main().async([rewritten = std::move(rewritten), text = std::move(text), allowRewrite,
                      completion = std::move(completion)]() mutable {
            auto result = accept(std::move(rewritten), text, allowRewrite);
            if (completion) completion(std::move(result));
        });
    });
}

}  // namespace zeduv
