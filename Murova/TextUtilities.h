#pragma once
// The recognizer's measure of repetition: how well a window's tokens (or a text) compress.
#include <cstdint>
#include <span>
#include <string_view>

namespace murova {
class WhisperTokenizer;
}

namespace murova::TextUtilities {

// Uncompressed over compressed size of the ids written as little-endian 32-bit integers,
// compressed as a raw DEFLATE stream at level 5. Failures give +infinity.
float compressionRatio(std::span<const int> tokens);
// An id outside the 32-bit range cannot be written and gives +infinity.
float compressionRatio(std::span<const std::int64_t> tokens);
// The same over the text's UTF-8 bytes; empty text gives +infinity.
float compressionRatio(std::string_view text);

// Repetition of decoded text: the ratio of the tokens' text, special tokens (timestamps
// among them) left out and outer white space trimmed, the measure the compression-ratio
// threshold is set for. Tokens without text repeat nothing and measure 0.
float textCompressionRatio(const WhisperTokenizer& tokenizer, std::span<const int> tokens);

}  // namespace murova::TextUtilities

namespace murova {

float compressionRatio(std::span<const int> tokens);
float compressionRatio(std::span<const std::int64_t> tokens);
float compressionRatio(std::string_view text);

}  // namespace murova
