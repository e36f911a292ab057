/*
 * Turns a transcript and a style prompt into one chat request, sends it through the shared HTTP
 * session and reads the reply back as plain text. format() checks the key, builds the request
 * once, then loops: a send with no answer ends the call; a status that maps to no error is decoded
 * and cleaned; a mapped error either ends the call or, after the pause the retry rule allows,
 * sends the same request again.
 */
#include "Zeduv/Rewriting/GroqFormattingEngine.h"

#include "kit/GroqRetry.h"
#include "kit/GroqWire.h"
#include "kit/Typography.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"

namespace zeduv {

using kit::FormattingCloudError;
using platform::core::unexpected;

namespace {
constexpr std::string_view openTag = "<transcript>";
constexpr std::string_view closeTag = "</transcript>";
}  // namespace

GroqFormattingEngine::GroqFormattingEngine(KeyProvider key, std::shared_ptr<platform::core::HttpSession> session)
    : key_(std::move(key)),
      session_(std::move(session)),
      sleep_([](std::chrono::milliseconds pause, const auto& token) {
          return platform::core::Dispatch::sleepFor(pause, token);
      }) {}

std::string GroqFormattingEngine::vocabularyBlock(const std::vector<std::string>& words) {
    if (words.empty()) return {};
    std::string block =
        "\n\nThe speaker keeps a personal word list. These spellings are deliberate, not mistakes. Whenever one of "
        "these words appears in the transcript, reproduce it exactly as written here and never \"correct\" it to a "
        "more standard spelling: ";
    // Words keep their order and a separator goes before every word but the first, so the words
    // "a" and "b" end the block as "a, b.".
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) block += ", ";
        block += words[i];
    }
    block += ".";
    return block;
}

std::string GroqFormattingEngine::systemMessage(std::string_view prompt, const std::vector<std::string>& words) {
    std::string message(prompt);
    message += vocabularyBlock(words);
    message += guardText;
    return message;
}

// Example: "\n<transcript> Hi </transcript>" trims to the tagged text, loses both tags, then trims
// to "Hi"; the first trim lets tags wrapped in white space still match.
std::string GroqFormattingEngine::stripTranscriptTags(std::string_view text) {
    std::string s = platform::core::Text::trimmed(text);
    if (s.starts_with(openTag)) s.erase(0, openTag.size());
    if (s.ends_with(closeTag)) s.erase(s.size() - closeTag.size());
    return platform::core::Text::trimmed(s);
}

kit::FormattingResult GroqFormattingEngine::format(const std::string& text, const std::string& prompt,
                                                   const std::vector<std::string>& vocabulary,
                                                   const platform::core::CancellationToken& token) {
    // With no provider set, a default-constructed CloudKey is used and its status picks the
    // failure. The key is read on every call, so a newly stored key applies to the next rewrite.
    const kit::CloudKey key = key_ ? key_() : kit::CloudKey();
    switch (key.status()) {
    case kit::CloudKey::Status::present: break;
    case kit::CloudKey::Status::locked: return unexpected(FormattingCloudError::keyringLocked);
    case kit::CloudKey::Status::absent:
    case kit::CloudKey::Status::malformed: return unexpected(FormattingCloudError::keyRejected);
    }

    // Built once: both attempts send the same bytes.
    auto addressed = kit::GroqWire::chatRequest(key.text(), systemMessage(prompt, vocabulary), text);
    if (!addressed) return unexpected(FormattingCloudError::unusableAddress);
    auto request = std::move(*addressed);
    request.stallTimeout = requestTimeout;
    request.totalTimeout = requestTimeout;
    // Taken before the first send, so the retry rule sees all the time spent so far, including the
    // wait for the first reply.
    const auto start = std::chrono::steady_clock::now();

    for (int attempt = 1;; ++attempt) {
        auto answer = session_->send(request, token);
        // Any failure to get an answer counts as offline and is never retried, unlike a status
        // error.
        if (!answer) return unexpected(FormattingCloudError::offline);

        const int status = answer->status;
        const auto mapped = kit::GroqWire::mapFormattingStatus(status);
        // No mapped error means the status counts as success; a body whose content cannot be
        // decoded still fails as server.
        if (!mapped) {
            auto content = kit::GroqWire::decodeChatContent(answer->body);
            if (!content) return unexpected(FormattingCloudError::server);
            return kit::Typography::normalizeTypography(stripTranscriptTags(*content));
        }
        // On the final attempt the mapped error is returned at once, with no pause.
        if (attempt >= kit::GroqRetry::maxAttempts) return unexpected(*mapped);
        // Seconds since the start as a fraction, e.g. 1.25 after 1250 ms, passed to the rule with
        // the attempt and any retry-after header.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto pause = kit::GroqRetry::pause(status, attempt, elapsed, answer->headers.value("retry-after"));
        // When the rule gives no pause, the mapped error ends the call without another attempt.
        if (!pause) return unexpected(*mapped);
        (void)sleep_(*pause, token);  // a cancelled wait goes straight on to the second attempt
    }
}

}  // namespace zeduv
