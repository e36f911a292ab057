/*
 * Gives WordTiming its equality, hashing and JSON form, and supplies the hash helpers that other
 * records use. Equality and hashing agree: text is compared and hashed in NFC form, so canonically
 * equivalent spellings match. Floats hash by their bit pattern after -0 is folded into +0,
 * matching == where the two are equal. Decoding fills a fresh value and assigns it to the target
 * only after every member has been read.
 */
#include "Murova/WordTiming.h"

#include "platform/core/Text.h"

#include <bit>
#include <functional>

namespace murova {

namespace detail {

void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hashFloat(std::size_t& seed, float value) {
    if (value == 0.0f) value = 0.0f;  // -0 hashes as +0
    hashCombine(seed, std::hash<std::uint32_t>{}(std::bit_cast<std::uint32_t>(value)));
}

void hashText(std::size_t& seed, const std::string& text) {
    hashCombine(seed, std::hash<std::string>{}(platform::core::Text::nfc(text)));
}

// The plain byte comparison comes first, so identical strings skip normalization.
bool textEqual(const std::string& a, const std::string& b) {
    return a == b || platform::core::Text::nfc(a) == platform::core::Text::nfc(b);
}

}  // namespace detail

bool WordTiming::operator==(const WordTiming& other) const {
    return detail::textEqual(word, other.word) && tokens == other.tokens && start == other.start &&
           end == other.end && probability == other.probability;
}

void to_json(Json& json, const WordTiming& w) {
    json = Json::object();
    json["word"] = w.word;
    json["tokens"] = w.tokens;
    json["start"] = coding::fromFloat(w.start);
    json["end"] = coding::fromFloat(w.end);
    json["probability"] = coding::fromFloat(w.probability);
}

void from_json(const Json& json, WordTiming& w) {
    using namespace coding;
    requireObject(json, "Dictionary");
    WordTiming d;
    d.word = toString(member(json, "word"), "word");
    d.tokens = toInt64List(member(json, "tokens"), "tokens");
    d.start = toFloat(member(json, "start"), "start");
    d.end = toFloat(member(json, "end"), "end");
    d.probability = toFloat(member(json, "probability"), "probability");
    w = std::move(d);
}

}  // namespace murova

std::size_t std::hash<murova::WordTiming>::operator()(const murova::WordTiming& w) const noexcept {
    using namespace murova::detail;
    std::size_t seed = 0;
    hashText(seed, w.word);
    // The count goes in before the tokens, so the list's length is part of the hash.
    hashCombine(seed, w.tokens.size());
    for (auto t : w.tokens) hashCombine(seed, std::hash<std::int64_t>{}(t));
    hashFloat(seed, w.start);
    hashFloat(seed, w.end);
    hashFloat(seed, w.probability);
    return seed;
}
