#pragma once
// The byte-level alphabet of GPT-2 style tokenizers: every byte maps to one printable
// character, so that any byte string becomes a string of vocabulary characters.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::tokenizer::ByteLevel {

// The UTF-8 text of the character that stands for `byte`.
const std::string& charForByte(std::uint8_t byte);
// Maps every byte of `bytes` to its character.
std::string encode(std::string_view bytes);
// Maps each character of a byte-level token back to its byte. Characters outside the
// alphabet are kept as their own UTF-8 bytes.
std::string decode(std::string_view token);
// Decodes UTF-8 with every maximal invalid subsequence replaced by one U+FFFD.
std::string lossyUtf8(std::string_view bytes);

}  // namespace platform::tokenizer::ByteLevel
