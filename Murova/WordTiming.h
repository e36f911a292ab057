#pragma once
// One word inside a segment with its timing and probability.
#include "Murova/JsonCoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murova {

struct WordTiming {
    std::string word;
    std::vector<std::int64_t> tokens;
    float start = 0.0f;
    float end = 0.0f;
    float probability = 0.0f;

    float duration() const { return end - start; }

    // Texts compare by canonical equivalence, floats by value (+0 == -0, NaN equals nothing).
    bool operator==(const WordTiming& other) const;
};

void to_json(Json& json, const WordTiming& word);
void from_json(const Json& json, WordTiming& word);

namespace detail {
// Hash building blocks shared by the segment and word records.
void hashCombine(std::size_t& seed, std::size_t value);
void hashFloat(std::size_t& seed, float value);
void hashText(std::size_t& seed, const std::string& text);
bool textEqual(const std::string& a, const std::string& b);
}  // namespace detail

}  // namespace murova

template <>
struct std::hash<murova::WordTiming> {
    std::size_t operator()(const murova::WordTiming& word) const noexcept;
};
