#pragma once
// A byte-level BPE tokenizer built from the Hugging Face files "tokenizer.json" (the
// tokenizer data) and "tokenizer_config.json" (its configuration). Added and special
// tokens written in a text are recognised as such; decoding writes them out. All
// operations are const and safe to call from several threads at once.
#include "platform/core/Expected.h"
#include "platform/core/Json.h"
#include "platform/tokenizer/BytePairEncoding.h"
#include "platform/tokenizer/PreTokenizer.h"
#include "platform/tokenizer/TokenizerError.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::tokenizer {

struct AddedToken {
    TokenId id = 0;
    std::string content;
    bool special = false;
};

class Tokenizer {
public:
    // Builds the tokenizer from its data and its configuration (null when absent). With
    // `strict`, any part of the files this library does not implement (another model type,
    // normalizer, pre-tokenizer, decoder or post-processor, an unknown tokenizer class)
    // fails the build; without it such parts are left out. A field of the wrong type fails
    // the build as malformed; nothing is thrown.
    static platform::core::Expected<std::shared_ptr<const Tokenizer>, TokenizerError> build(
        const platform::core::Json& configuration, const platform::core::Json& data, bool strict = true);

    // The ids of `text`. With `addSpecialTokens`, the tokens that the tokenizer's template
    // puts around a text are added (for Whisper: start of transcript, no timestamps, text,
    // end of text).
    std::vector<TokenId> encode(std::string_view text, bool addSpecialTokens = true) const;
    // The text of `ids`, special tokens written out unless skipped. Ids the tokenizer does
    // not know are left out; broken UTF-8 sequences become U+FFFD.
    std::string decode(std::span<const TokenId> ids, bool skipSpecialTokens = false) const;

    std::optional<TokenId> tokenToId(std::string_view token) const;
    std::optional<std::string> idToToken(TokenId id) const;

    bool isSpecial(TokenId id) const;
    const std::vector<AddedToken>& addedTokens() const { return added_; }
    // One more than the largest id the tokenizer knows.
    std::size_t vocabularySize() const;
    // "tokenizer_class" of the configuration, when given.
    const std::string& tokenizerClass() const { return tokenizerClass_; }

    Tokenizer(BytePairEncoding model, PreTokenizer preTokenizer);

private:
    static platform::core::Expected<std::shared_ptr<const Tokenizer>, TokenizerError> buildFromJson(
        const platform::core::Json& configuration, const platform::core::Json& data, bool strict);
    void encodeText(std::string_view text, std::vector<TokenId>& out) const;
    std::optional<std::size_t> addedTokenAt(std::string_view text, std::size_t pos) const;

    BytePairEncoding model_;
    PreTokenizer preTokenizer_;
    std::vector<AddedToken> added_;
    std::unordered_map<std::string, std::size_t> addedByContent_;
    std::unordered_map<TokenId, std::size_t> addedById_;
    // Added tokens grouped by their first byte, longest first.
    std::vector<std::vector<std::size_t>> addedByFirstByte_;
    std::vector<TokenId> prefix_;
    std::vector<TokenId> suffix_;
    std::string tokenizerClass_;
};

// The files of a local tokenizer folder.
namespace TokenizerFiles {
inline constexpr const char* dataName = "tokenizer.json";
inline constexpr const char* configurationName = "tokenizer_config.json";

// "tokenizer_config.json" of the folder; nullopt when the folder has none, an error when
// it cannot be read or parsed.
platform::core::Expected<std::optional<platform::core::Json>, TokenizerError> readConfiguration(
    const std::filesystem::path& folder);
// "tokenizer.json" of the folder; an error when it is missing, unreadable or not JSON.
platform::core::Expected<platform::core::Json, TokenizerError> readData(const std::filesystem::path& folder);
// Both files and the build; a missing configuration is allowed here.
platform::core::Expected<std::shared_ptr<const Tokenizer>, TokenizerError> load(const std::filesystem::path& folder,
                                                                                bool strict = true);
}  // namespace TokenizerFiles

}  // namespace platform::tokenizer
