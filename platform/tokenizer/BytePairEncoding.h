#pragma once
// The byte-pair-encoding model: a vocabulary of byte-level pieces and the ranked merges
// that build them. Encoding a word merges, again and again, the adjacent pair with the
// best (lowest) rank. Words already seen come from a cache shared by all threads.
#include "platform/core/Json.h"
#include "platform/core/Expected.h"
#include "platform/tokenizer/TokenizerError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::tokenizer {

using TokenId = int;

class BytePairEncoding {
public:
    // Builds the model from the "model" object of tokenizer.json.
    static platform::core::Expected<BytePairEncoding, TokenizerError> fromJson(const platform::core::Json& model);

    BytePairEncoding(const BytePairEncoding& other);
    BytePairEncoding(BytePairEncoding&& other) noexcept;
    BytePairEncoding& operator=(const BytePairEncoding&) = delete;

    // Appends the ids of one pre-tokenized word, given as raw bytes, to `out`.
    void encodeWord(std::string_view bytes, std::vector<TokenId>& out) const;

    std::optional<TokenId> tokenToId(std::string_view token) const;
    const std::string* idToToken(TokenId id) const;
    // One more than the largest id of the vocabulary.
    std::size_t size() const { return idToToken_.size(); }

    // Words longer than this are encoded without caching them.
    static constexpr std::size_t maxCachedWordBytes = 256;
    // The cache is emptied when it holds this many words.
    static constexpr std::size_t maxCachedWords = 200000;

private:
    BytePairEncoding() = default;
    std::vector<TokenId> merge(std::string_view bytes) const;

    struct Merge {
        std::uint32_t rank;
        TokenId result;
    };
    static std::uint64_t pairKey(TokenId a, TokenId b) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    }

    std::unordered_map<std::string, TokenId> vocab_;
    std::vector<std::optional<std::string>> idToToken_;
    std::unordered_map<std::uint64_t, Merge> merges_;
    std::array<std::optional<TokenId>, 256> byteIds_{};

    mutable std::shared_mutex cacheMutex_;
    mutable std::unordered_map<std::string, std::vector<TokenId>> cache_;
};

}  // namespace platform::tokenizer
