/*
 * Loads a byte-level BPE model from its JSON and turns a word's bytes into token ids. `fromJson`
 * fills four tables: token to id, id to token, merge rank and result keyed by the id pair, and
 * each byte's id. `encodeWord` serves short words from a cache guarded by a shared mutex. Words
 * missing from the cache go through `merge`, which joins neighbouring symbols in rank order.
 * Copying or moving a model carries only the tables; the cache starts empty.
 */
#include "platform/tokenizer/BytePairEncoding.h"

#include "platform/tokenizer/ByteLevel.h"

#include <mutex>
#include <queue>

namespace platform::tokenizer {

using platform::core::Expected;
using platform::core::Json;
using platform::core::unexpected;

namespace {

// A merge is written "left right" (older files) or ["left", "right"] (newer ones).
std::optional<std::pair<std::string, std::string>> parseMerge(const Json& entry) {
    // The string form splits at the first space and needs text on both sides. "a b c" gives "a"
    // and "b c".
    if (entry.is_string()) {
        const auto& text = entry.get_ref<const std::string&>();
        auto space = text.find(' ');
        if (space == std::string::npos || space == 0 || space + 1 >= text.size()) return std::nullopt;
        return std::pair{text.substr(0, space), text.substr(space + 1)};
    }
    if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string()) {
        return std::pair{entry[0].get<std::string>(), entry[1].get<std::string>()};
    }
    return std::nullopt;
}

}  // namespace

Expected<BytePairEncoding, TokenizerError> BytePairEncoding::fromJson(const Json& model) {
    if (!model.is_object()) return unexpected(TokenizerError::malformedFile("The tokenizer model is not an object"));
    // A model with no "type" field is taken as BPE.
    auto type = model.value("type", std::string("BPE"));
    if (type != "BPE") {
        return unexpected(TokenizerError{TokenizerError::Kind::unsupported, "Unsupported tokenizer model type: " + type});
    }
    auto vocabIt = model.find("vocab");
    auto mergesIt = model.find("merges");
    if (vocabIt == model.end() || !vocabIt->is_object()) return unexpected(TokenizerError::malformedFile("The tokenizer model has no vocabulary"));
    if (mergesIt == model.end() || !mergesIt->is_array()) return unexpected(TokenizerError::malformedFile("The tokenizer model has no merges"));
    if (model.contains("continuing_subword_prefix") && model["continuing_subword_prefix"].is_string() &&
        !model["continuing_subword_prefix"].get_ref<const std::string&>().empty()) {
        return unexpected(TokenizerError{TokenizerError::Kind::unsupported, "Subword prefixes are not supported"});
    }

    BytePairEncoding bpe;
    bpe.vocab_.reserve(vocabIt->size());
    for (auto it = vocabIt->begin(); it != vocabIt->end(); ++it) {
        if (!it.value().is_number_integer()) return unexpected(TokenizerError::malformedFile("Vocabulary entry without an integer id: " + it.key()));
        auto id = it.value().get<std::int64_t>();
        if (id < 0 || id > 10'000'000) return unexpected(TokenizerError::malformedFile("Vocabulary id out of range: " + it.key()));
        bpe.vocab_[it.key()] = static_cast<TokenId>(id);
        // `idToToken_` grows to the highest id seen; ids nobody uses stay empty and read back as
        // null.
        if (bpe.idToToken_.size() <= static_cast<std::size_t>(id)) bpe.idToToken_.resize(static_cast<std::size_t>(id) + 1);
        bpe.idToToken_[static_cast<std::size_t>(id)] = it.key();
    }
    std::uint32_t rank = 0;
    bpe.merges_.reserve(mergesIt->size());
    // A merge's rank is its position in the list, and lower ranks are applied first. Both pieces
    // and their concatenation must already be in the vocabulary.
    for (const auto& entry : *mergesIt) {
        auto pair = parseMerge(entry);
        if (!pair) return unexpected(TokenizerError::malformedFile("Malformed merge at rank " + std::to_string(rank)));
        auto left = bpe.vocab_.find(pair->first);
        auto right = bpe.vocab_.find(pair->second);
        auto merged = bpe.vocab_.find(pair->first + pair->second);
        if (left == bpe.vocab_.end() || right == bpe.vocab_.end() || merged == bpe.vocab_.end()) {
            return unexpected(TokenizerError::malformedFile("Merge of pieces outside the vocabulary at rank " + std::to_string(rank)));
        }
        // The first listing of a pair keeps its rank.
        bpe.merges_.try_emplace(pairKey(left->second, right->second), Merge{rank, merged->second});
        ++rank;
    }
    // Bytes whose character is missing from the vocabulary keep no id, and `merge` drops them.
    for (int b = 0; b < 256; ++b) {
        auto it = bpe.vocab_.find(ByteLevel::charForByte(static_cast<std::uint8_t>(b)));
        if (it != bpe.vocab_.end()) bpe.byteIds_[static_cast<std::size_t>(b)] = it->second;
    }
    return bpe;
}

// The cache and its mutex are left out; the new model starts with an empty cache of its own.
BytePairEncoding::BytePairEncoding(const BytePairEncoding& other)
    : vocab_(other.vocab_), idToToken_(other.idToToken_), merges_(other.merges_), byteIds_(other.byteIds_) {}

BytePairEncoding::BytePairEncoding(BytePairEncoding&& other) noexcept
    : vocab_(std::move(other.vocab_)),
      idToToken_(std::move(other.idToToken_)),
      merges_(std::move(other.merges_)),
      byteIds_(other.byteIds_) {}

std::optional<TokenId> BytePairEncoding::tokenToId(std::string_view token) const {
    auto it = vocab_.find(std::string(token));
    if (it == vocab_.end()) return std::nullopt;
    return it->second;
}

const std::string* BytePairEncoding::idToToken(TokenId id) const {
    // Negative ids, ids past the end and unused ids all give null.
    if (id < 0 || static_cast<std::size_t>(id) >= idToToken_.size()) return nullptr;
    const auto& token = idToToken_[static_cast<std::size_t>(id)];
    return token ? &*token : nullptr;
}

void BytePairEncoding::encodeWord(std::string_view bytes, std::vector<TokenId>& out) const {
    if (bytes.empty()) return;
    // Only words up to `maxCachedWordBytes` are cached, so long runs do not fill the cache.
    const bool cacheable = bytes.size() <= maxCachedWordBytes;
    if (cacheable) {
        std::shared_lock lock(cacheMutex_);
        auto it = cache_.find(std::string(bytes));
        if (it != cache_.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            return;
        }
    }
    // The merge runs with no lock held. If another thread stores the same word meanwhile, the
    // `emplace` below leaves its entry alone.
    auto ids = merge(bytes);
    out.insert(out.end(), ids.begin(), ids.end());
    if (cacheable) {
        std::unique_lock lock(cacheMutex_);
        // When the cache is full it is cleared all at once rather than entry by entry.
        if (cache_.size() >= maxCachedWords) cache_.clear();
        cache_.emplace(std::string(bytes), std::move(ids));
    }
}

// Merges by rank with a heap over a linked list of symbols, so long words (text without
// spaces, long runs of one character) stay n log n.
std::vector<TokenId> BytePairEncoding::merge(std::string_view bytes) const {
    struct Symbol {
        TokenId id;
        int prev;
        int next;
        bool alive;
    };
    std::vector<Symbol> symbols;
    symbols.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto id = byteIds_[static_cast<unsigned char>(bytes[i])];
        // A byte the vocabulary lacks has no token; the model has no unknown token to give.
        if (!id) continue;
        int index = static_cast<int>(symbols.size());
        // `prev` of the first symbol is -1. Indexes follow only the kept bytes, so dropped bytes
        // leave no holes.
        symbols.push_back(Symbol{*id, index - 1, index + 1, true});
    }
    if (symbols.empty()) return {};
    symbols.back().next = -1;

    struct Candidate {
        std::uint32_t rank;
        int left;
        TokenId leftId;
        TokenId rightId;
        TokenId result;
        // With `std::greater` the heap pops the lowest rank first, and on a tie the leftmost pair.
        bool operator>(const Candidate& o) const { return rank != o.rank ? rank > o.rank : left > o.left; }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
    // Queues the pair that starts at `left`, if the merge table knows it.
    auto push = [&](int left) {
        if (left < 0) return;
        int right = symbols[static_cast<std::size_t>(left)].next;
        if (right < 0) return;
        TokenId a = symbols[static_cast<std::size_t>(left)].id, b = symbols[static_cast<std::size_t>(right)].id;
        auto it = merges_.find(pairKey(a, b));
        if (it != merges_.end()) heap.push(Candidate{it->second.rank, left, a, b, it->second.result});
    };
    for (int i = 0; i < static_cast<int>(symbols.size()); ++i) push(i);

    while (!heap.empty()) {
        Candidate c = heap.top();
        heap.pop();
        auto& left = symbols[static_cast<std::size_t>(c.left)];
        // Entries go stale when either side has since merged or died. They are skipped by checking
        // the recorded ids, not removed from the heap.
        if (!left.alive || left.id != c.leftId || left.next < 0) continue;
        auto& right = symbols[static_cast<std::size_t>(left.next)];
        if (!right.alive || right.id != c.rightId) continue;
        left.id = c.result;
        right.alive = false;
        left.next = right.next;
        if (right.next >= 0) symbols[static_cast<std::size_t>(right.next)].prev = c.left;
        // Only the two pairs touching the new symbol change. Example: "aab" with rank 0 "a a" and
        // rank 1 "aa b" merges to "aa", pushes "aa b" here, and ends as one id.
        push(left.prev);
        push(c.left);
    }
    std::vector<TokenId> ids;
    // Symbol 0 is never killed, since a merge only removes the right side, so the walk starts
    // there.
    for (int i = 0; i >= 0; i = symbols[static_cast<std::size_t>(i)].next) ids.push_back(symbols[static_cast<std::size_t>(i)].id);
    return ids;
}

}  // namespace platform::tokenizer
