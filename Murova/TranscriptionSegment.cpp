/*
 * Compares, encodes, decodes and hashes transcription segments. Encoding writes every field under
 * its own key, passing floats and the per-token maps through the coding helpers, and writes words
 * only when the segment has them. Decoding reads the same keys back into a fresh segment and
 * requires all of them except words. The hash folds in every field that operator== compares, in
 * declaration order.
 */
#include "Murova/TranscriptionSegment.h"

#include <functional>

namespace murova {

// Every field takes part; text goes through detail::textEqual rather than byte equality, and the
// float fields compare with ==, so a NaN in any of them makes a segment unequal to itself.
bool TranscriptionSegment::operator==(const TranscriptionSegment& o) const {
    return id == o.id && seek == o.seek && start == o.start && end == o.end && detail::textEqual(text, o.text) &&
           tokens == o.tokens && tokenLogProbs == o.tokenLogProbs && temperature == o.temperature &&
           avgLogprob == o.avgLogprob && compressionRatio == o.compressionRatio && noSpeechProb == o.noSpeechProb &&
           words == o.words;
}

void to_json(Json& json, const TranscriptionSegment& s) {
    json = Json::object();
    json["id"] = s.id;
    json["seek"] = s.seek;
    json["start"] = coding::fromFloat(s.start);
    json["end"] = coding::fromFloat(s.end);
    json["text"] = s.text;
    json["tokens"] = s.tokens;
    // Each per-token map becomes one array element through coding::fromIntFloatMap, so the outer
    // order of tokenLogProbs is kept.
    Json logProbs = Json::array();
    for (const auto& map : s.tokenLogProbs) logProbs.push_back(coding::fromIntFloatMap(map));
    json["tokenLogProbs"] = std::move(logProbs);
    json["temperature"] = coding::fromFloat(s.temperature);
    json["avgLogprob"] = coding::fromFloat(s.avgLogprob);
    json["compressionRatio"] = coding::fromFloat(s.compressionRatio);
    json["noSpeechProb"] = coding::fromFloat(s.noSpeechProb);
    // An absent words list writes no key at all, while an empty list writes an empty array, so the
    // two stay apart in the output.
    if (s.words) {
        Json words = Json::array();
        for (const auto& w : *s.words) {
            Json word;
            to_json(word, w);
            words.push_back(std::move(word));
        }
        json["words"] = std::move(words);
    }
}

void from_json(const Json& json, TranscriptionSegment& s) {
    using namespace coding;
    requireObject(json, "Dictionary");
    // Fields are decoded into a local segment that is moved into s only after the last one, so s
    // never holds a mix of old and new fields.
    TranscriptionSegment d;
    d.id = toInt64(member(json, "id"), "id");
    d.seek = toInt64(member(json, "seek"), "seek");
    d.start = toFloat(member(json, "start"), "start");
    d.end = toFloat(member(json, "end"), "end");
    d.text = toString(member(json, "text"), "text");
    d.tokens = toInt64List(member(json, "tokens"), "tokens");
    const Json& logProbs = member(json, "tokenLogProbs");
    // A tokenLogProbs value that is not an array is reported as a type mismatch on that key before
    // any element is read.
    if (!logProbs.is_array()) {
        fail(CodingError::Kind::typeMismatch, "tokenLogProbs", "Expected to decode Array but found another value instead.");
    }
    // atIndex is given each element's position and the key along with the decoding step for that
    // element.
    for (std::size_t i = 0; i < logProbs.size(); ++i) {
        d.tokenLogProbs.push_back(atIndex(i, "tokenLogProbs", [&] { return toInt64FloatMap(logProbs[i], ""); }));
    }
    d.temperature = toFloat(member(json, "temperature"), "temperature");
    d.avgLogprob = toFloat(member(json, "avgLogprob"), "avgLogprob");
    d.compressionRatio = toFloat(member(json, "compressionRatio"), "compressionRatio");
    d.noSpeechProb = toFloat(member(json, "noSpeechProb"), "noSpeechProb");
    if (const Json* words = optionalMember(json, "words")) {
        if (!words->is_array()) {
            fail(CodingError::Kind::typeMismatch, "words", "Expected to decode Array but found another value instead.");
        }
        std::vector<WordTiming> list;
        for (std::size_t i = 0; i < words->size(); ++i) {
            list.push_back(atIndex(i, "words", [&] {
                WordTiming w;
                from_json((*words)[i], w);
                return w;
            }));
        }
        d.words = std::move(list);
    }
    s = std::move(d);
}

}  // namespace murova

std::size_t std::hash<murova::TranscriptionSegment>::operator()(const murova::TranscriptionSegment& s) const noexcept {
    using namespace murova::detail;
    std::size_t seed = 0;
    hashCombine(seed, std::hash<std::int64_t>{}(s.id));
    hashCombine(seed, std::hash<std::int64_t>{}(s.seek));
    hashFloat(seed, s.start);
    hashFloat(seed, s.end);
    hashText(seed, s.text);
    // Each list's length is mixed in before its elements, so the same values split differently
    // between lists feed different input to the hash.
    hashCombine(seed, s.tokens.size());
    for (auto t : s.tokens) hashCombine(seed, std::hash<std::int64_t>{}(t));
    hashCombine(seed, s.tokenLogProbs.size());
    for (const auto& map : s.tokenLogProbs) {
        // Order-independent: a sum of per-entry hashes.
        std::size_t mapHash = 0;
        for (const auto& [id, value] : map) {
            std::size_t entry = std::hash<std::int64_t>{}(id);
            hashFloat(entry, value);
            mapHash += entry;
        }
        hashCombine(seed, mapHash);
    }
    hashFloat(seed, s.temperature);
    hashFloat(seed, s.avgLogprob);
    hashFloat(seed, s.compressionRatio);
    hashFloat(seed, s.noSpeechProb);
    // The tags 0 and 1 keep an absent words list apart from an empty one, matching the distinction
    // operator== makes between the two.
    if (!s.words) {
        hashCombine(seed, 0);
    } else {
        hashCombine(seed, 1);
        hashCombine(seed, s.words->size());
        for (const auto& w : *s.words) hashCombine(seed, std::hash<murova::WordTiming>{}(w));
    }
    return seed;
}
