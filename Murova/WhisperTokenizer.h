#pragma once
// The recognizer's view of the tokenizer: text to Whisper token ids and back, the ids of
// the special tokens decoding needs, the language tokens, and the split of a token sequence
// into words for word timestamps.
#include "Murova/ModelVariant.h"
#include "Murova/WhisperError.h"

#include "platform/core/Expected.h"
#include "platform/tokenizer/Tokenizer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace murova {

struct SpecialTokens {
    int endToken = 50257;
    int englishToken = 50259;
    int noSpeechToken = 50362;
    int noTimestampsToken = 50363;
    int specialTokenBegin = 50257;
    int startOfPreviousToken = 50361;
    int startOfTranscriptToken = 50258;
    int timeTokenBegin = 50364;
    int transcribeToken = 50359;
    int translateToken = 50358;
    int whitespaceToken = 220;

    bool operator==(const SpecialTokens&) const = default;
};

struct WordTokens {
    std::vector<std::string> words;
    std::vector<std::vector<int>> wordTokens;
};

class WhisperTokenizer {
public:
    virtual ~WhisperTokenizer() = default;
    virtual std::vector<int> encode(const std::string& text) const = 0;
    virtual std::string decode(const std::vector<int>& tokens) const = 0;
    virtual std::optional<int> convertTokenToId(const std::string& token) const = 0;
    virtual std::optional<std::string> convertIdToToken(int id) const = 0;
    virtual const SpecialTokens& specialTokens() const = 0;
    virtual const std::set<int>& allLanguageTokens() const = 0;
    virtual WordTokens splitToWordTokens(const std::vector<int>& tokenIds) const = 0;
};

// The one implementation, over the tokenizer library. Immutable after construction and
// safe to use from several decoding tasks at once.
class WhisperTokenizerWrapper : public WhisperTokenizer {
public:
    WhisperTokenizerWrapper(std::shared_ptr<const platform::tokenizer::Tokenizer> tokenizer,
                            std::optional<std::filesystem::path> at);

    // Encodes with the tokens the tokenizer's template adds around a text; decodes with
    // special tokens written out. Timestamp ids that a vocabulary lacks (the English-only
    // files carry none) convert to and from their "<|1.00|>" texts.
    std::vector<int> encode(const std::string& text) const override;
    std::string decode(const std::vector<int>& tokens) const override;
    std::optional<int> convertTokenToId(const std::string& token) const override;
    std::optional<std::string> convertIdToToken(int id) const override;
    const SpecialTokens& specialTokens() const override { return specialTokens_; }
    const std::set<int>& allLanguageTokens() const override { return allLanguageTokens_; }
    WordTokens splitToWordTokens(const std::vector<int>& tokenIds) const override;

    const std::shared_ptr<const platform::tokenizer::Tokenizer>& tokenizer() const { return tokenizer_; }
    const std::optional<std::filesystem::path>& tokenizerFolder() const { return tokenizerFolder_; }

    // Special-token ids of a tokenizer: looked up by text; the ones a vocabulary lacks are
    // computed from the ones it has (the task tokens and timestamps follow the translate
    // token in a fixed order), and only a vocabulary without any of them gets the fixed ids.
    static SpecialTokens resolveSpecialTokens(const platform::tokenizer::Tokenizer& tokenizer);

    // The language of a text by its script, for the word split: "zh", "ja", "th", "lo",
    // "my", "ko", ... or empty when the text is mostly in a script without a language here.
    static std::string dominantLanguage(const std::string& text);

private:
    WordTokens splitTokensOnUnicode(const std::vector<int>& tokens) const;
    WordTokens splitTokensOnSpaces(const std::vector<int>& tokens) const;
    std::optional<std::string> computedTimestampText(int id) const;

    std::shared_ptr<const platform::tokenizer::Tokenizer> tokenizer_;
    std::optional<std::filesystem::path> tokenizerFolder_;
    SpecialTokens specialTokens_;
    std::set<int> allLanguageTokens_;
};

// Loads the tokenizer of a model size: from the first local folder that holds a usable
// "tokenizer.json" (the hub's local copy of the size's tokenizer repository, then
// `tokenizerFolder`, then each additional path), else from the hub. A failure of the hub
// build is a WhisperError of kind tokenizerUnavailable with the hub's or the library's text.
platform::core::Expected<std::shared_ptr<WhisperTokenizer>, WhisperError> loadTokenizer(
    ModelVariant variant, const std::optional<std::filesystem::path>& tokenizerFolder, bool useBackgroundSession = false);

}  // namespace murova

namespace murova::ModelUtilities {

// "openai/whisper-tiny", ..., "openai/whisper-large-v3".
std::string tokenizerNameForVariant(ModelVariant variant);

platform::core::Expected<std::shared_ptr<WhisperTokenizer>, WhisperError> loadTokenizer(
    ModelVariant variant, const std::optional<std::filesystem::path>& tokenizerFolder,
    const std::vector<std::filesystem::path>& additionalSearchPaths, bool useBackgroundSession = false);

}  // namespace murova::ModelUtilities
